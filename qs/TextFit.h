#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qs
{
// A font of the given height in the given typeface (the default sans-serif one when there is none).
juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height);

// The text as it fits into maxWidth: itself when it fits, else its longest leading part that fits with a
// trailing "…", trimmed at the end and followed by "…".
juce::String fitWithEllipsis(const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace qs
