/*
 * Keeps the process-wide generation number; the atomic compare-exchange raises it from 0 to 1
 * once, whichever thread calls first.
 */
#include "ui/SharedVisuals.h"

#include <atomic>

namespace bcui
{
namespace
{
std::atomic<std::uint32_t> generation{0};
}

std::uint32_t colourGeneration() noexcept
{
    return generation.load(std::memory_order_acquire);
}

void setUpSharedColours() noexcept
{
    std::uint32_t expected = 0;
    generation.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}
} // namespace bcui
