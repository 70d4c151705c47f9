#pragma once

#include "ui/PluginEditor.h"

#include <optional>

// The panel's right-click menus for the screenshot tool: where to click for each named control, and the
// editor's picture with the menu that click opens drawn over it where it opened.
namespace menushot
{
// "drive", "squash", ... "output", "amount" (the lever), "cable", "softclip", "mode", "phase", "disc".
juce::StringArray targetNames();
// A point of the panel (its own units) over the named control; none for an unknown name.
std::optional<juce::Point<float>> targetPoint(const juce::String& name);

// Puts the pointer over the point, right-clicks the panel there and returns the editor's picture with the
// menu and its shadow over it, on a canvas wide enough for both. An invalid image and a sentence for the
// user in `error` when no menu opened.
juce::Image shoot(BoomCurlAudioProcessorEditor& editor, juce::Point<float> panelPoint, juce::String& error);
} // namespace menushot
