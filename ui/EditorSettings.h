#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace bcui
{
// The editor's one setting, the interface scale, kept per user in the framework's XML properties file
// "BoomCurl.settings". On Linux the file lives in $XDG_CONFIG_HOME/BoomCurl (~/.config/BoomCurl when the
// variable is unset or not an absolute path) rather than in a "BoomCurl" folder directly in the home.
namespace EditorSettings
{
inline constexpr float scales[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
inline constexpr const char* scaleKey = "uiScale";

juce::PropertiesFile::Options options();
juce::File settingsFile();

// The nearest of the five scales within 0.01 of the stored value; 1.0 when none is (or the file cannot
// be read).
float readScale();
// Stores the scale at once. Failures are silent: the open editor uses the new scale all the same.
void writeScale(float scale);

// The scale a stored or typed value means: one of the five within 0.01, else 1.0.
float snapScale(double value);
// The editor's size at a scale: 900·s rounded to nearest (halves to even) by 530·s rounded down.
juce::Point<int> editorSize(float scale);
} // namespace EditorSettings
} // namespace bcui
