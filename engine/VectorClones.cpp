#include "engine/VectorClones.h"

namespace boomcurl::vector
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
bool builtWithClones() noexcept
{
    return true;
}

#if defined(_WIN32)
bool usesX86_64_v3() noexcept
{
    return hasX86_64_v3;
}
#else
namespace
{
// Two versions the loader picks between by the processor, as it does for BOOMCURL_VECTOR_CLONES functions.
__attribute__((target("default"))) bool x86_64_v3Version() noexcept
{
    return false;
}

__attribute__((target("arch=x86-64-v3"))) bool x86_64_v3Version() noexcept
{
    return true;
}
} // namespace

bool usesX86_64_v3() noexcept
{
    return x86_64_v3Version();
}
#endif
#else
bool builtWithClones() noexcept
{
    return false;
}

bool usesX86_64_v3() noexcept
{
    return false;
}
#endif
} // namespace boomcurl::vector
