// The built VST3 bundle loaded through the framework's VST3 hosting, as a DAW loads it.
#include "host/HostedPlugin.h"

#include <cstdlib>

namespace
{
using Vst3Host = hosted::Vst3Fixture;
} // namespace

TEST_F(Vst3Host, DescriptionFromTheFactory)
{
    const auto& d = *found[0];
    EXPECT_EQ(d.name, "BoomCurl");
    EXPECT_EQ(d.manufacturerName, "quillon sonic");
    EXPECT_EQ(d.category, "Fx|Distortion");
    EXPECT_EQ(d.version, "1.1.0");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST_F(Vst3Host, ParametersProgramsAndLayouts)
{
    auto plugin = hosted::create(format, *found[0]);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "BoomCurl");

    const auto names = hosted::parameterNames(*plugin);
    ASSERT_GE(names.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(names[i], hosted::expectedNames[i]);
    EXPECT_FALSE(plugin->getParameters()[11]->isAutomatable()); // Phase
    EXPECT_TRUE(plugin->getParameters()[0]->isAutomatable());
    EXPECT_EQ(plugin->getBypassParameter(), plugin->getParameters()[12]);
    EXPECT_EQ(plugin->getParameters()[2]->getText(0.0f, 64), "Off");
    EXPECT_DOUBLE_EQ(plugin->getTailLengthSeconds(), 0.25);

    ASSERT_EQ(plugin->getNumPrograms(), 2);
    EXPECT_EQ(plugin->getProgramName(0), "Full Reset");
    EXPECT_EQ(plugin->getProgramName(1), "Original");
    // The framework's wrapper applies a host program change inside the host's own parameter callback and
    // does not echo the resulting values back to the host, so read them through a saved state.
    plugin->setCurrentProgram(1);
    EXPECT_EQ(plugin->getCurrentProgram(), 1);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    auto reader = hosted::create(format, *found[0]);
    reader->setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_NEAR(reader->getParameters()[0]->getValue(), 0.8f, 1e-4); // Wavefold 80 %
    EXPECT_NEAR(reader->getParameters()[2]->getValue(), 0.5f, 1e-4); // Squash 50 %

    using Set = juce::AudioChannelSet;
    for (const auto& [in, out, ok] :
         {std::tuple{Set::mono(), Set::mono(), true}, std::tuple{Set::stereo(), Set::stereo(), true},
          std::tuple{Set::mono(), Set::stereo(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(in);
        layout.outputBuses.add(out);
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), ok)
            << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST_F(Vst3Host, StateRoundTripAndAudio)
{
    auto source = hosted::create(format, *found[0]);
    ASSERT_NE(source, nullptr);
    source->getParameters()[0]->setValueNotifyingHost(0.25f); // Wavefold 25 %
    source->getParameters()[4]->setValueNotifyingHost(1.0f);  // Bipolar
    juce::MemoryBlock state;
    source->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto copy = hosted::create(format, *found[0]);
    ASSERT_NE(copy, nullptr);
    copy->setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_NEAR(copy->getParameters()[0]->getValue(), 0.25f, 1e-4);
    EXPECT_EQ(copy->getParameters()[4]->getValue(), 1.0f);
    EXPECT_EQ(source->getParameters()[0]->getValue(), 0.25f) << "instances must be independent";

    copy->prepareToPlay(48000.0, 256);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(
        100);                                              // the latency arrives as a restart message
    EXPECT_EQ(copy->getLatencySamples(), 5120 + 67);       // linear phase at 48 kHz
    copy->getParameters()[8]->setValueNotifyingHost(0.0f); // Mix 0 %
    const auto input = hosted::noise(2, 12000, 7);
    hosted::expectDelayedInput(input, hosted::process(*copy, input, 256), 5120 + 67, 2000);
    copy->releaseResources();
}

// "Original" through the VST3 sounds as the renderer's: the folded path, not only the dry one, reaches the
// host unchanged.
TEST_F(Vst3Host, OriginalProgramSoundsAsTheRenderer)
{
    auto plugin = hosted::create(format, *found[0]);
    ASSERT_NE(plugin, nullptr);
    hosted::expectOriginalSoundsAsTheRenderer(*plugin, 48000.0);
}

#if !BOOMCURL_READS_INSTALLED_MODULE
// The Linux host tests load the build tree's module whatever the environment names: an installed copy
// is for the Windows installer's run alone.
TEST(Vst3Module, BuildTreesWhateverTheEnvironmentNames)
{
    const char* names[] = {"BOOMCURL_INSTALLED_VST3_MODULE", "BOOMCURL_VST3_MODULE"};
    for (const auto* name : names)
        ::setenv(name, "/usr/lib/vst3/BoomCurl.vst3", 1);
    const auto loaded = hosted::vst3Module();
    for (const auto* name : names)
        ::unsetenv(name);
    EXPECT_EQ(loaded, juce::String(BOOMCURL_VST3_BUNDLE));
}
#endif
