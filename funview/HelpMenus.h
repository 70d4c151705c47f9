#pragma once

#include "funview/HelpTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace bclearn
{
// Result ids of the help menus.
enum HelpMenuItem
{
    resetToDefaultItem = 1, // parameter help menus
    learnMoreItem = 2,      // the explanation block (never chosen)
    reflectionsItem = 1,    // the disc menu
    spinItem = 2
};

// A help menu: a header with the title; with a reset, "Reset to default" under a separator; with pairs, a
// "Learn more" header over the explanation block.
juce::PopupMenu buildHelpMenu(const juce::String& title, bool withReset, HelpPairs pairs);

// The disc's menu: its two display options, ticked while on.
juce::PopupMenu buildDiscMenu(bool reflectionsOn, bool spinOn);

// The narrowest the menu may be so that no ticked item's text is cut by its tick (the look-and-feel's
// item size leaves no room for the tick column).
int minimumMenuWidth(const juce::PopupMenu& menu);

// Sets the parameter to its default inside a change gesture of its own. False (and nothing done) without
// a parameter.
bool resetToDefault(juce::RangedAudioParameter* parameter);

// Wraps a menu's result handler so that it runs only while the component still exists.
std::function<void(int)> whileAlive(juce::Component& component, std::function<void(int)> handler);

// Shows the menu asynchronously at the mouse, drawn by the plug-in's look-and-feel (an instance shared by
// the process that stays alive while any of these menus is open) at the component's scale. The handler
// gets the result only while the component still exists.
void showAtMouse(juce::PopupMenu menu, juce::Component& component, std::function<void(int)> handler);

// The popup menu window the framework has open and showing (its windows are named "menu"), or null.
juce::Component* openMenuWindow();
} // namespace bclearn
