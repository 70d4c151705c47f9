// The hot loops' x86-64-v3 versions are the ones taken wherever the processor has the instructions, on
// every target (the loader's choice on Linux, the start-up flag on Windows).
#include "engine/VectorClones.h"

#include <gtest/gtest.h>

#include <iostream>

TEST(VectorClones, TheX86_64_v3VersionsAreTakenWhereTheProcessorHasThem)
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    ASSERT_TRUE(boomcurl::vector::builtWithClones());
    __builtin_cpu_init();
    const bool processorHasThem = __builtin_cpu_supports("x86-64-v3") != 0;
    if (!processorHasThem)
    {
        std::cout << "this processor lacks x86-64-v3 (AVX2, FMA, BMI1/2, F16C, LZCNT, MOVBE): the baseline "
                     "versions must be the ones taken"
                  << std::endl;
        RecordProperty("vector_path", "baseline: the processor lacks x86-64-v3");
    }
    else
        RecordProperty("vector_path", "x86-64-v3");
    EXPECT_EQ(boomcurl::vector::usesX86_64_v3(), processorHasThem);
#else
    std::cout << "built with the x86-64 baseline only (sanitizer build, or not GCC/Clang on x86-64)"
              << std::endl;
    RecordProperty("vector_path", "baseline only: built without the x86-64-v3 versions");
    EXPECT_FALSE(boomcurl::vector::builtWithClones());
    EXPECT_FALSE(boomcurl::vector::usesX86_64_v3());
#endif
}
