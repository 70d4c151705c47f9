#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bcui
{
// The typefaces embedded in the plug-in: the panel's "Inter Display" SemiBold and the toolbar's "Inter"
// Medium. Each is decoded once per process, on first use (thread-safe), and shared from then on.
class EmbeddedFonts
{
public:
    static juce::Typeface::Ptr panelTypeface();
    static juce::Typeface::Ptr toolbarTypeface();

    // The embedded typeface registered under this family and style (the framework's font matching does not
    // see fonts loaded from memory, so the look-and-feel asks here first), or null.
    static juce::Typeface::Ptr find(const juce::String& family, const juce::String& style);
};

// A font of the given height in the panel typeface; "Inter" bold at that height if the embedded typeface
// cannot be created.
juce::Font panelFont(float height);

// The popup menus' font at 17: the system's "Segoe UI" Regular where the system has that family, else the
// embedded toolbar typeface.
juce::Font menuFont();
} // namespace bcui
