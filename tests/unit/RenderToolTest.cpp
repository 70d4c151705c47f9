// boomcurl-render run as a separate program, the way the demo and users run it.
#include "RenderToolFixture.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
// The latency a host is told by the processor prepared at `rate`, stereo or mono.
int reportedLatency(double rate, int channels)
{
    // The layout is set before prepareToPlay, so that the latency is worked out for the channel
    // count asked for. The block size of 512 differs from the 333 the renderer gets in the test
    // below, and the two latencies must still agree, so the latency may not depend on the block
    // size.
    BoomCurlAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
    processor.prepareToPlay(rate, 512);
    return processor.getLatencySamples();
}
} // namespace

// With mix at 0 the plug-in outputs its input delayed by exactly the reported latency, which the
// renderer removes; only the 5 ms fade-in at the start differs. Every rate is processed at its own rate:
// a wrong latency there would shift the whole output.
TEST_F(RenderTool, DryOutputEqualsInputPlusTail)
{
    struct Row
    {
        int channels;
        double rate;
        bool raw;
    };
    // A raw row keeps the latency as silence at the front of the output, the others have it cut
    // off, and both kinds are compared with the same sort of input.
    for (const auto& row :
         {Row{2, 48000.0, false}, Row{1, 48000.0, false}, Row{2, 48000.0, true}, Row{1, 96000.0, false},
          Row{2, 96000.0, true}, Row{2, 44100.0, false}, Row{1, 88200.0, false}, Row{2, 192000.0, false}})
    {
        const auto channels = row.channels;
        const auto raw = row.raw;
        SCOPED_TRACE("channels " + std::to_string(channels) + " rate " + std::to_string(row.rate) +
                     (raw ? " raw" : ""));
        // 10000 is no multiple of the block size 333: 30 blocks hold 9990 frames, so the input
        // ends 10 frames into the next block and a mistake at that edge would show.
        const int frames = 10000;
        const auto input = writeNoise(file("in.wav"), channels, frames, row.rate);
        std::vector<std::string> args = {path("in.wav"), path("out.wav"), "--json", "--block",
                                         "333",          "--set",         "mix=0"};
        if (raw)
            args.push_back("--raw");
        const auto result = render(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << "no progress line when stderr is no terminal: " << result.err;

        const auto json = juce::JSON::parse(juce::String(result.out));
        // The renderer's own figure. It is checked against the processor below, because the offset
        // of a raw file is built from it.
        const int latency = (int)json["latencySamples"];
        if (row.rate == 48000.0)
        {
            EXPECT_EQ(latency, 5120 + 67); // linear phase at 48 kHz: splitter plus oversampler
        }
        EXPECT_EQ(latency, reportedLatency(row.rate, channels));
        const int shift = raw ? latency : 0;
        // At 44100 Hz this is 220.5, which lround takes up to 221; at 48000 Hz it is 240. Frames
        // before this index are faded and can't be compared exactly.
        const int fadeIn = (int)std::lround(0.005 * row.rate);
        const int tail = (int)std::ceil(0.25 * row.rate);
        EXPECT_EQ((double)json["sampleRate"], row.rate);
        EXPECT_EQ((int)json["blockSize"], 333);
        EXPECT_EQ((int)json["channels"], channels);
        // At 48 kHz this gives 10000 + 12000 = 22000 frames, and 27187 when raw, with the 5187 of
        // latency added.
        const int written = frames + tail + shift; // plus the 0.25 s tail (and the latency when raw)
        EXPECT_EQ((int)json["frames"], written);
        EXPECT_EQ((int)json["nonFiniteSamples"], 0);
        // The loudest input sample may lie in the fade-in and come out quieter, so the peak is
        // compared with a tolerance and not exactly.
        EXPECT_NEAR((float)(double)json["peak"], input.getMagnitude(0, frames), 0.02f);

        auto reader = read(file("out.wav"));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ((int)reader->numChannels, channels);
        EXPECT_EQ(reader->sampleRate, row.rate);
        EXPECT_EQ(reader->bitsPerSample, 32u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        // The length must be right before the samples are read, since the buffer and the offsets
        // below are sized from `written`. A mismatch ends the test here.
        ASSERT_EQ(reader->lengthInSamples, written);
        juce::AudioBuffer<float> output(channels, written);
        reader->read(&output, 0, written, 0, true, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            // Raw output starts with silence as long as the latency. With a shift of 0 the range
            // is empty and its magnitude is 0, so the check holds by itself.
            EXPECT_EQ(output.getMagnitude(ch, 0, shift), 0.0f);
            // Exact equality is possible because input and output are both 32-bit float, with no
            // rounding in between. The assertion stops at the first difference, as a wrong shift
            // would otherwise report thousands of samples.
            for (int i = fadeIn; i < frames; ++i)
                ASSERT_EQ(output.getSample(ch, shift + i), input.getSample(ch, i)) << "sample " << i;
            EXPECT_EQ(output.getMagnitude(ch, shift + frames, tail), 0.0f);
        }
    }
}

TEST_F(RenderTool, ListParamsInOrder)
{
    // Each line starts with the parameter's id, followed by a tab. The text is trimmed so that a
    // final line break adds no empty line to the count, and the count is asserted first because
    // the loop uses it to index parameterIdsInOrder.
    const auto result = render({"--list-params"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    juce::StringArray lines;
    lines.addLines(juce::String(result.out).trim());
    ASSERT_EQ(lines.size(), boomcurl::numParameters);
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].upToFirstOccurrenceOf("\t", false, false),
                  boomcurl::parameterIdsInOrder[(size_t)i]);
}

TEST_F(RenderTool, StateIsSavedAndRestored)
{
    // The first run builds a state from a program and two overrides, the second only loads and
    // saves it again. The values are read from b.state, so they have passed through saving and
    // loading both.
    writeNoise(file("in.wav"), 2, 2000);
    auto result = render({path("in.wav"), path("a.wav"), "--program", "1", "--set", "amount=42.04", "--set",
                          "mode=Bipolar", "--save-state", path("a.state")});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    result = render(
        {path("in.wav"), path("b.wav"), "--load-state", path("a.state"), "--save-state", path("b.state")});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    juce::MemoryBlock block;
    ASSERT_TRUE(file("b.state").loadFileAsData(block));
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    const auto tree = juce::ValueTree::fromXml(*xml);
    // A missing id gives an invalid tree, whose property reads as 0. None of the three values
    // expected below is 0, so a lost parameter fails the test.
    const auto valueOf = [&](const char* id)
    { return (double)tree.getChildWithProperty("id", id).getProperty("value"); };
    // 42.04 lies 0.04 from the snapped value, far outside the tolerance, so an unsnapped value
    // would fail. It also shows that --set wins over the program, which has 80 here.
    EXPECT_NEAR(valueOf("amount"), 42.0, 1e-4); // snapped like a host
    EXPECT_EQ(valueOf("mode"), 1.0);
    EXPECT_NEAR(valueOf("tone"), 8800.0, 1e-3); // from the "Original" program
}

TEST_F(RenderTool, BadInputIsOneSentenceAndExitCodeTwo)
{
    // These four files are all that the folder may hold after each row; the count at the end of
    // the loop relies on it. A new input file here means raising that number.
    writeNoise(file("in.wav"), 2, 1000);
    writeNoise(file("three.wav"), 3, 1000);
    file("text.wav").replaceWithText("this is not audio");
    file("garbage.state").replaceWithText("not a state block");

    struct Row
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Each row pairs a command line with words its error must contain. A mode of 0.5 is refused
    // and not rounded to a choice, while an amount between two steps, like 42.04 above, is
    // snapped.
    const std::vector<Row> table = {
        {{path("missing.wav"), path("out.wav")}, "missing.wav"},
        {{path("text.wav"), path("out.wav")}, "not a WAV"},
        {{path("three.wav"), path("out.wav")}, "3 channels"},
        {{path("in.wav"), path("out.wav"), "--set", "volume=3"}, "volume"},
        {{path("in.wav"), path("out.wav"), "--set", "amount=150"}, "0 to 100"},
        {{path("in.wav"), path("out.wav"), "--set", "split=20"}, "50 to 200"},
        {{path("in.wav"), path("out.wav"), "--set", "mode=2"}, "0 to 1"},
        {{path("in.wav"), path("out.wav"), "--set", "mode=0.5"}, "0 to 1"},
        {{path("in.wav"), path("out.wav"), "--set", "drive=loud"}, "drive"},
        {{path("in.wav"), path("out.wav"), "--set", "amount"}, "ID=VALUE"},
        {{path("in.wav"), path("out.wav"), "--load-state", path("garbage.state")}, "not a BoomCurl state"},
        {{path("in.wav"), path("out.wav"), "--load-state", path("none.state")}, "none.state"},
        {{path("in.wav"), path("out.wav"), "--block", "0"}, "--block"},
        {{path("in.wav"), path("out.wav"), "--program", "one"}, "--program"},
        {{path("in.wav"), path("out.wav"), "--bogus"}, "--bogus"},
        {{path("in.wav")}, "one input and one output"},
        {{path("in.wav"), path("out.wav"), "--bits", "12"}, "--bits"},
        {{path("in.wav"), path("out.flac"), "--bits", "32f"}, "FLAC has no 32-bit float"},
        {{path("in.wav"), path("in.wav")}, "it is the input"},
        {{"--out-dir", dir.getFullPathName().toStdString()}, "at least one input"},
        {{"--out-dir", path("nowhere"), path("in.wav")}, "does not exist"},
        {{path("in.wav"), path("nowhere/out.wav")}, "folder does not exist"},
    };

    for (const auto& row : table)
    {
        std::string joined;
        for (const auto& a : row.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const auto result = render(row.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.mentions), std::string::npos) << result.err;
        // One line break means one line of error text, so usage help or a second message after the
        // first would fail.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(file("out.wav").exists());
        // The total also catches an out.flac or a temporary file, which the check for out.wav
        // alone would miss.
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles), 4) << "a file was left behind";
    }
}

// The host states the fuzzers keep (seeds and the inputs that once broke something), loaded by the
// renderer: each either renders finite audio and saves a state with every value, or is refused in one
// sentence.
TEST_F(RenderTool, HostileStatesRenderFiniteOrAreRefused)
{
    writeNoise(file("in.wav"), 2, 4000);
    int rendered = 0;
    for (const char* set : {"corpus", "regressions"})
        for (const auto& state : juce::File(BOOMCURL_FUZZ_DIR)
                                     .getChildFile(set)
                                     .getChildFile("state")
                                     .findChildFiles(juce::File::findFiles, false, "*.bin"))
        {
            SCOPED_TRACE(state.getFileName().toStdString());
            const auto result =
                render({path("in.wav"), path("out.wav"), "--load-state",
                        state.getFullPathName().toStdString(), "--save-state", path("out.state"), "--json"});
            // Exit code 2 is accepted only with the message for an unreadable state. A crash or
            // another failure gives neither 2 nor 0 and fails at the assertion below.
            if (result.exitCode == 2)
            {
                EXPECT_NE(result.err.find("is not a BoomCurl state file."), std::string::npos) << result.err;
                continue;
            }
            ASSERT_EQ(result.exitCode, 0) << result.err;
            ++rendered;
            const auto json = juce::JSON::parse(juce::String(result.out));
            EXPECT_EQ((int)json["nonFiniteSamples"], 0);
            juce::MemoryBlock block;
            ASSERT_TRUE(file("out.state").loadFileAsData(block));
            const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
            ASSERT_NE(xml, nullptr);
            int params = 0;
            // A missing value attribute falls back to NaN and isn't counted. The total equals
            // numParameters only if the saved state has a finite value for as many parameters as
            // the plug-in has, even where the loaded state lacked some.
            for (auto* child : xml->getChildIterator())
                params += child->getTagName() == "PARAM" &&
                                  std::isfinite(child->getDoubleAttribute("value", std::nan("")))
                              ? 1
                              : 0;
            EXPECT_EQ(params, boomcurl::numParameters);
        }
    // Without this the test would pass if the folders were empty or if every state were refused.
    // At least nine states have to render.
    EXPECT_GT(rendered, 8);
}
