#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace bcui
{
// The two colours every editor in the process shares, and the generation number that tells components
// caching pictures drawn with them whether to redraw.
constexpr juce::uint32 textColourArgb = 0xff18181a;
constexpr juce::uint32 backgroundColourArgb = 0xfff0f1f3;

inline juce::Colour textColour() noexcept
{
    return juce::Colour(textColourArgb);
}
inline juce::Colour backgroundColour() noexcept
{
    return juce::Colour(backgroundColourArgb);
}

// 0 until the first editor of the process has set the shared colours up, 1 from then on.
std::uint32_t colourGeneration() noexcept;
// Called by every editor on construction; only the first call in the process raises the generation.
void setUpSharedColours() noexcept;
} // namespace bcui
