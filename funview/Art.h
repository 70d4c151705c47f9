#pragma once

#include "funview/ArtLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace bchw
{
// The panel's artwork, decoded from the pictures embedded in the plug-in. One instance serves every panel
// of the process: shared() hands out the instance that any panel still holds, or decodes a new one when the
// last holder has let it go. All pictures have two pixels per panel unit. A picture that cannot be decoded
// stays invalid (juce::Image::isValid() is false) and is skipped by whoever draws it.
class Art
{
public:
    // One knob's pointer sheet: 256 frames in 16 columns, and where each frame goes on the panel (the sheet
    // is invalid when its frame table is missing or malformed).
    struct KnobSheet
    {
        juce::Image sheet;
        int frameWidth = 0, frameHeight = 0;                                  // pixels
        std::array<layout::FramePosition, layout::pointerFrames> positions{}; // top lefts, half units

        // Frame i's pixels in the sheet (i clamped to 0..255).
        juce::Rectangle<int> frameSource(int frame) const noexcept;
        // Where frame i goes on the panel, in panel units.
        juce::Rectangle<float> framePlace(int frame) const noexcept;
        // Frame i as a picture of its own (sharing the sheet's pixels; invalid without a sheet), so that
        // drawing a frame allocates nothing.
        const juce::Image& frame(int frame) const noexcept;

        std::array<juce::Image, layout::pointerFrames> frames;
    };

    // Builds a new instance from the embedded pictures; prefer shared().
    Art();

    // The process's instance: the one a panel still holds, else a freshly decoded one.
    static std::shared_ptr<const Art> shared();

    juce::Image background;                                   // 1800 x 1000, opaque
    std::array<KnobSheet, layout::knobs.size()> knobs;        // in the panel's control order
    juce::Image lever;                                        // 61 frames of 82 x 62 in 8 columns
    juce::Image leverShadow;                                  // 86 x 67
    std::array<juce::Image, layout::cableParts.size()> cable; // in the order of layout::cableParts
    juce::Image disc;                                         // 736 x 736

    std::array<juce::Image, layout::leverFrames> leverFrames; // each sharing the lever sheet's pixels
    const juce::Image& leverFrame(int frame) const noexcept;

    // Lever frame k's pixels in the lever sheet (k clamped to 0..60).
    static juce::Rectangle<int> leverFrameSource(int frame) noexcept;
    // The lever shadow's place for a handle centre at y (panel units).
    static juce::Rectangle<float> leverShadowPlace(float handleY) noexcept;
    // A cable part's place on the panel.
    static juce::Rectangle<float> cablePlace(size_t part) noexcept;

    // Reads a knob's frame table: 256 pairs of little-endian 16-bit half units (1024 bytes). Anything of
    // another size is refused (false) and leaves the table untouched.
    static bool readFrameTable(const void* data, size_t size,
                               std::array<layout::FramePosition, layout::pointerFrames>& table) noexcept;
};
} // namespace bchw
