/*
 * Decides whether hot loops take their x86-64-v3 versions, from the build, the processor and an
 * environment variable. The result initialises the shared flag detail::v3, which forcePlain() can
 * rewrite later.
 */
#include "engine/VectorClones.h"

#include <cstdlib>
#include <cstring>

namespace boomcurl::vector
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
bool builtWithClones() noexcept
{
    return true;
}

bool processorHasX86_64_v3() noexcept
{
    // This can run during static initialisation, so the processor data is filled in before the
    // query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3") != 0;
}
#else
bool builtWithClones() noexcept
{
    return false;
}

bool processorHasX86_64_v3() noexcept
{
    return false;
}
#endif

bool detail::startsOnX86_64_v3() noexcept
{
    const char* plain = std::getenv("BOOMCURL_PLAIN_PATHS");
    return builtWithClones() && processorHasX86_64_v3() &&
           !(plain != nullptr && std::strcmp(plain, "1") == 0);
}

bool usesX86_64_v3() noexcept
{
    return takeV3();
}

void forcePlain(bool plain) noexcept
{
    detail::v3.store(!plain && builtWithClones() && processorHasX86_64_v3(), std::memory_order_relaxed);
}
} // namespace boomcurl::vector
