// Where the plug-in keeps things on Windows: presets in the documents folder, the editor's settings in the
// application-data folder, deleted presets in the Recycle Bin (the framework's). Run under Wine with both
// folders in a temporary home of the test prefix, and Wine's Recycle Bin where wine-run.sh puts it.
#include "plugin/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/EditorSettings.h"

#include <gtest/gtest.h>

namespace
{
juce::File special(juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation(type);
}
} // namespace

TEST(WindowsPlaces, PresetsInTheDocumentsFolderAndSettingsInApplicationData)
{
    const TempHome home;
    const auto documents = special(juce::File::userDocumentsDirectory);
    const auto appData = special(juce::File::userApplicationDataDirectory);
    ASSERT_EQ(documents, home.getFolder().getChildFile("Documents"));
    ASSERT_EQ(appData, home.getFolder().getChildFile("AppData"));

    BoomCurlAudioProcessor processor;
    EXPECT_EQ(processor.getSession().getPresetsFolder(),
              documents.getChildFile("Quillon Sonic").getChildFile("BoomCurl").getChildFile("Presets"));
    EXPECT_EQ(bcui::EditorSettings::settingsFile(),
              appData.getChildFile("BoomCurl").getChildFile("BoomCurl.settings"));

    bcui::EditorSettings::writeScale(1.5f);
    EXPECT_TRUE(appData.getChildFile("BoomCurl").getChildFile("BoomCurl.settings").existsAsFile());
    EXPECT_EQ(bcui::EditorSettings::readScale(), 1.5f);
}

TEST(WindowsPlaces, DeletedPresetGoesToTheRecycleBin)
{
    const TempHome home;
    const auto binPath = juce::SystemStats::getEnvironmentVariable("BOOMCURL_WINE_RECYCLE_BIN", {});
    ASSERT_TRUE(juce::File::isAbsolutePath(binPath)) << "wine-run.sh names Wine's Recycle Bin";
    const juce::File bin(binPath);
    const auto name = "Recycled " + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());

    BoomCurlAudioProcessor processor;
    auto& session = processor.getSession();
    ASSERT_EQ(session.saveAsNew(name), "");
    const auto file = session.getCurrentPreset().file;
    ASSERT_TRUE(file.existsAsFile());
    ASSERT_EQ(session.deleteCurrent(), "");
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(bin.getChildFile(name + ".qspreset").existsAsFile()) << "not in " << bin.getFullPathName();
}
