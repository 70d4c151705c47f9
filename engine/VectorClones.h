#pragma once

// Hot loops are built twice, for the x86-64 baseline and for AVX2 with FMA (x86-64-v3), and the program
// picks one by the processor it runs on. Only with GCC or Clang on x86-64; sanitizer builds keep the
// baseline, because the load-time resolvers run before a sanitizer's runtime is ready.
//
// Such a function is declared BOOMCURL_VECTOR_CLONES and called through BOOMCURL_VECTOR_CALL(name)(...).
// On ELF targets the compiler's target_clones makes both and the loader's ifunc picks one, and the call is
// an ordinary call. Windows modules have no ifunc: there the function is inlined into two callers of its
// own, one compiled for each target, and the call picks between them by a flag read once at start-up.
namespace boomcurl::vector
{
// Whether this build has the two versions at all, and whether calls through BOOMCURL_VECTOR_CALL take the
// x86-64-v3 one on this processor (chosen by the same mechanism as every other such call).
bool builtWithClones() noexcept;
bool usesX86_64_v3() noexcept;
} // namespace boomcurl::vector

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(BOOMCURL_NO_CLONES)
#define BOOMCURL_HAS_VECTOR_CLONES 1
#if defined(_WIN32)
#include <utility>

namespace boomcurl::vector
{
inline const bool hasX86_64_v3 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
}();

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
        return hasX86_64_v3 ? v3(std::forward<Args>(args)...) : baseline(std::forward<Args>(args)...);
    }
};
} // namespace boomcurl::vector

#define BOOMCURL_VECTOR_CLONES __attribute__((always_inline)) inline
#define BOOMCURL_VECTOR_CALL(function) (::boomcurl::vector::Clones<function>{})
#else
#define BOOMCURL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define BOOMCURL_VECTOR_CALL(function) function
#endif
#else
#define BOOMCURL_VECTOR_CLONES
#define BOOMCURL_VECTOR_CALL(function) function
#endif
