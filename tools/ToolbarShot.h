#pragma once

#include "ui/PluginEditor.h"

// The toolbar states boomcurl-shot can show: a button hovered or pressed, a tip, a menu open, a dialog.
namespace toolbarshot
{
extern const char* const usage;

// Whether the text names a state.
bool isState(const juce::String& state);

// Brings the editor's toolbar into the state (the editor is on the desktop); an error sentence or empty.
juce::String stage(BoomCurlAudioProcessorEditor& editor, qs::Session& session, const juce::String& state);

// The editor's picture with any open pop-up menu windows drawn over it where they are on the screen.
juce::Image withMenus(BoomCurlAudioProcessorEditor& editor, juce::Image picture);
} // namespace toolbarshot
