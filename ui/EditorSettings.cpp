/*
 * Keeps the interface scale in a per-user settings file and derives the editor's size from it.
 * Reading and writing each open the file anew through the same path and options, so no state is
 * held between calls. A scale read from the file passes through snapScale.
 */
#include "ui/EditorSettings.h"

#include <cmath>

namespace bcui::EditorSettings
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "BoomCurl";
    o.filenameSuffix = ".settings";
    o.folderName = "BoomCurl";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File settingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    const auto o = options();
    // Only an absolute path counts; an unset, empty or relative value falls back to .config in the
    // home directory.
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    const auto base =
        configHome.startsWithChar('/')
            ? juce::File(configHome)
            : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
    return base.getChildFile(o.folderName).getChildFile(o.applicationName + o.filenameSuffix);
#else
    return options().getDefaultFile();
#endif
}

float snapScale(double value)
{
    for (const auto s : scales)
        if (std::abs(value - (double)s) < 0.01)
            return s;
    return 1.0f;
}

float readScale()
{
    juce::PropertiesFile file(settingsFile(), options());
    // A missing entry reads as 1, and an edited one that is near no known scale becomes 1 too.
    return snapScale(file.getDoubleValue(scaleKey, 1.0));
}

void writeScale(float scale)
{
    juce::PropertiesFile file(settingsFile(), options());
    file.setValue(scaleKey, (double)scale);
    // Saves at once, without waiting for the 3-second delay set in the options.
    file.saveIfNeeded();
}

juce::Point<int> editorSize(float scale)
{
    // The height is rounded down: at 1.25 the size is 1125 by 662, from 662.5.
    return {(int)std::nearbyint(900.0 * (double)scale), (int)std::floor(530.0 * (double)scale)};
}
} // namespace bcui::EditorSettings
