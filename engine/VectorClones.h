#pragma once

// Hot loops are built twice, for the x86-64 baseline and for AVX2 with FMA (x86-64-v3), and the program
// picks one by the processor it runs on. Only with GCC or Clang on x86-64; sanitizer builds keep the
// baseline only.
//
// Such a function is declared BOOMCURL_VECTOR_CLONES and called through BOOMCURL_VECTOR_CALL(name)(...).
// The function is inlined into two callers of its own, one compiled for each target, and the call picks
// between them by a flag set once at start-up (the same on every target: Windows modules have no ifunc,
// and one flag lets the plain versions be forced at run time). Hand-written paths for the x86-64-v3
// instructions pick by vector::takeV3() the same way, so one switch covers every hot loop.
//
// The plain versions are the oracles the fast ones are tested against: BOOMCURL_PLAIN_PATHS=1 in the
// environment makes a process start on them, and forcePlain() switches them in a running one.
#include <atomic>

namespace boomcurl::vector
{
// Whether this build has the two versions at all, and whether calls through BOOMCURL_VECTOR_CALL take the
// x86-64-v3 one now.
bool builtWithClones() noexcept;
bool usesX86_64_v3() noexcept;

// Whether the processor has the x86-64-v3 instructions (whatever is forced).
bool processorHasX86_64_v3() noexcept;

// True sends every later call onto the baseline versions, false back to the processor's choice. For
// tests and comparisons: flip it only while no audio runs through the engine.
void forcePlain(bool plain) noexcept;

namespace detail
{
bool startsOnX86_64_v3() noexcept; // the processor has them and BOOMCURL_PLAIN_PATHS is not "1"
inline std::atomic<bool> v3{startsOnX86_64_v3()};
} // namespace detail

// Whether hot loops take their x86-64-v3 versions: one relaxed load, cheap enough for every block.
inline bool takeV3() noexcept
{
    return detail::v3.load(std::memory_order_relaxed);
}

// Puts back, when it goes, the choice in force when it was made, whatever forcePlain did meanwhile (the
// environment may have forced the plain versions for the whole run). For tests and benchmarks.
class KeepChoice
{
public:
    KeepChoice() noexcept = default;
    KeepChoice(const KeepChoice&) = delete;
    KeepChoice& operator=(const KeepChoice&) = delete;
    ~KeepChoice() { forcePlain(!wasV3); }

private:
    const bool wasV3 = takeV3();
};
} // namespace boomcurl::vector

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(BOOMCURL_NO_CLONES)
#define BOOMCURL_HAS_VECTOR_CLONES 1
#include <utility>

namespace boomcurl::vector
{
template <auto function>
struct Clones
{
    template <typename... Args>
    __attribute__((target("arch=x86-64-v3"))) static auto v3(Args&&... args) noexcept
    {
        return function(std::forward<Args>(args)...);
    }
    template <typename... Args>
    static auto baseline(Args&&... args) noexcept
    {
        return function(std::forward<Args>(args)...);
    }
    template <typename... Args>
    auto operator()(Args&&... args) const noexcept
    {
        return takeV3() ? v3(std::forward<Args>(args)...) : baseline(std::forward<Args>(args)...);
    }
};
} // namespace boomcurl::vector

// For a hand-written x86-64-v3 path (intrinsics from <immintrin.h>), called only when takeV3() is true.
#define BOOMCURL_X86_64_V3 __attribute__((target("arch=x86-64-v3")))
#define BOOMCURL_VECTOR_CLONES __attribute__((always_inline)) inline
#define BOOMCURL_VECTOR_CALL(function) (::boomcurl::vector::Clones<function>{})
#else
#define BOOMCURL_VECTOR_CLONES
#define BOOMCURL_VECTOR_CALL(function) function
#endif
