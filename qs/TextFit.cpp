#include "qs/TextFit.h"

namespace qs
{
juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height)
{
    return typeface != nullptr ? juce::Font(typeface).withHeight(height) : juce::Font(height);
}

juce::String fitWithEllipsis(const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat(text) <= maxWidth)
        return text;
    const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
    // The width of a leading part grows with its length: search for the longest one that fits.
    int lo = 0, hi = text.length();
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (font.getStringWidthFloat(text.substring(0, mid) + ellipsis) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.substring(0, lo).trimEnd() + ellipsis;
}
} // namespace qs
