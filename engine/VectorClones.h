#pragma once

// Hot loops are built twice, for the x86-64 baseline and for AVX2 with FMA (x86-64-v3), and the program
// picks one when it loads. Only with GCC or Clang on x86-64; sanitizer builds keep the baseline, because
// the load-time resolvers run before a sanitizer's runtime is ready.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(BOOMCURL_NO_CLONES)
#define BOOMCURL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define BOOMCURL_VECTOR_CLONES
#endif
