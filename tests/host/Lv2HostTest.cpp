// The built LV2 bundle loaded through the framework's LV2 hosting by its URI.
#include "host/HostedPlugin.h"

TEST(Lv2Host, LoadsByUriAndProcesses)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File(BOOMCURL_LV2_BUNDLE);
    ASSERT_TRUE(bundle.isDirectory()) << bundle.getFullPathName();

    const auto uris = format.searchPathsForPlugins(
        juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
    ASSERT_TRUE(uris.contains(BOOMCURL_LV2_URI)) << uris.joinIntoString(", ");

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, BOOMCURL_LV2_URI);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "BoomCurl");

    auto plugin = hosted::create(format, *found[0], 44100.0, 512);
    ASSERT_NE(plugin, nullptr);
    // The parameters are control ports in the processor's order; the framework's host puts a bypass of its
    // own (the enable port) in front.
    auto names = hosted::parameterNames(*plugin);
    names.remove(0);
    EXPECT_EQ(names, hosted::expectedNames);

    plugin->prepareToPlay(44100.0, 512);
    for (auto* p : plugin->getParameters())
        if (p->getName(64) == "Mix")
            p->setValueNotifyingHost(0.0f);
    const auto input = hosted::noise(2, 12000, 3);
    hosted::expectDelayedInput(input, hosted::process(*plugin, input, 512), 4704 + 67, 2000);
    EXPECT_EQ(plugin->getLatencySamples(), 4704 + 67); // read from the latency port while running
    plugin->releaseResources();
}

// "Original" (the bundle's preset) through the LV2 sounds as the renderer's: the folded path, not only the
// dry one, reaches the host unchanged.
TEST(Lv2Host, OriginalProgramSoundsAsTheRenderer)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File(BOOMCURL_LV2_BUNDLE);
    format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false,
                                 false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, BOOMCURL_LV2_URI);
    ASSERT_EQ(found.size(), 1);
    auto plugin = hosted::create(format, *found[0], 44100.0, 512);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getNumPrograms(), 2);
    hosted::expectOriginalSoundsAsTheRenderer(*plugin, 44100.0);
}
