// Every seed and every input the fuzzers ever found trouble with, run through the fuzz targets' own checks
// in the normal test suite.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdint>

// Replays stored input files through the three fuzz targets, one test per target. The targets
// share one live processor per process, so an input starts from whatever state the earlier ones
// left.
extern "C" int fuzzStateBlock(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzSessionTree(const std::uint8_t* data, std::size_t size);
extern "C" int fuzzPresetFile(const std::uint8_t* data, std::size_t size);

namespace
{
void runAll(const char* target, int (*fn)(const std::uint8_t*, std::size_t))
{
    int count = 0;
    for (const char* set : {"corpus", "regressions"})
    {
        const auto dir = juce::File(BOOMCURL_FUZZ_DIR).getChildFile(set).getChildFile(target);
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false))
        {
            if (f.getFileName().startsWithChar('.'))
                continue;
            juce::MemoryBlock data;
            ASSERT_TRUE(f.loadFileAsData(data));
            SCOPED_TRACE(f.getFullPathName().toStdString());
            // The targets trap when a check fails, which ends the whole process here rather than
            // returning a nonzero value.
            EXPECT_EQ(fn(static_cast<const std::uint8_t*>(data.getData()), data.getSize()), 0);
            ++count;
        }
    }
    // A missing folder simply yields no files, so without this the test would pass having run
    // nothing. The count spans both sets, so one may be empty.
    EXPECT_GT(count, 0) << "no inputs for " << target;
}
} // namespace

TEST(FuzzInputs, StateBlock)
{
    runAll("state", fuzzStateBlock);
}
TEST(FuzzInputs, SessionTree)
{
    runAll("session", fuzzSessionTree);
}
TEST(FuzzInputs, PresetFile)
{
    runAll("preset", fuzzPresetFile);
}
