#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedCount is alive. The test binary
// replaces the global operator new to do this; nothing else in it changes.
namespace alloc
{
class ScopedCount
{
public:
    ScopedCount();
    ~ScopedCount();
    std::size_t allocations() const;

private:
    std::size_t start;
};
} // namespace alloc
