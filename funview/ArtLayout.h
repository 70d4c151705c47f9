#pragma once

// The panel's art table: pixel sizes, sheet layouts and anchors of every picture the panel draws, shared
// by the art generator, its checks and the panel. Positions are in panel units (900 x 500, y down); the art
// has two pixels per unit, and frame positions are kept in half units (that is, pixels).

#include <array>
#include <cmath>
#include <cstdint>

namespace bchw::layout
{
constexpr int pixelsPerUnit = 2;
constexpr int backgroundWidth = 1800, backgroundHeight = 1000;

// ---- Knobs: the bodies are part of the background; a sheet per knob holds only the moving pointer mark.
struct KnobArt
{
    const char* id;
    float cx, cy; // centre, units
    bool large;
    int frameWidth, frameHeight; // pixels
};

constexpr std::array<KnobArt, 7> knobs{{
    {"drive", 92.0f, 140.0f, true, 42, 43},
    {"squash", 92.0f, 248.0f, true, 42, 42},
    {"split", 92.0f, 356.0f, true, 42, 43},
    {"tone", 818.0f, 136.0f, false, 30, 30},
    {"sub", 818.0f, 218.0f, false, 30, 29},
    {"mix", 818.0f, 300.0f, false, 30, 29},
    {"output", 818.0f, 382.0f, false, 30, 30},
}};

constexpr int pointerFrames = 256, pointerColumns = 16;
// The travel: 270 degrees clockwise from the lower left (angles in radians, y down).
constexpr double travelStart = 2.3561945, travelSpan = 4.712389;
// Where the pointer mark's centre sits from the knob's centre, units.
constexpr double pointerRadiusLarge = 24.0, pointerRadiusSmall = 13.5;
// Knob body radii (the printed scales start at 43.8 and 28.4).
constexpr double bodyRadiusLarge = 37.0, bodyRadiusSmall = 23.0;

inline double pointerAngle(int frame)
{
    return travelStart + travelSpan * frame / (double)(pointerFrames - 1);
}

struct FramePosition
{
    std::int16_t x, y; // top left, half units
};

// Frame i's top left: the frame centred (to the nearest pixel) on the mark's centre at its angle.
inline FramePosition pointerFramePosition(const KnobArt& k, int frame)
{
    const double r = k.large ? pointerRadiusLarge : pointerRadiusSmall;
    const double a = pointerAngle(frame);
    const double mx = (k.cx + r * std::cos(a)) * pixelsPerUnit, my = (k.cy + r * std::sin(a)) * pixelsPerUnit;
    return {(std::int16_t)std::lround(mx - k.frameWidth / 2.0),
            (std::int16_t)std::lround(my - k.frameHeight / 2.0)};
}

// ---- The lever: 61 frames of 82 x 62 in 8 columns; frame k has its top left at (659, 382.5 - 5k) and
// is made for a handle centre at y = 398 - 5k; its shadow (86 x 67) has its top left at (656.5, y - 16.5).
constexpr int leverFrames = 61, leverColumns = 8, leverFrameWidth = 82, leverFrameHeight = 62;
constexpr float leverLeft = 659.0f, leverHandleX = 679.5f;
inline float leverHandleY(int frame)
{
    return 398.0f - 5.0f * (float)frame;
}
constexpr int leverShadowWidth = 86, leverShadowHeight = 67;
constexpr float leverShadowLeft = 656.5f, leverShadowAbove = 16.5f;
constexpr float leverSlotTop = 82.0f, leverSlotBottom = 414.0f;

// ---- The patch cable, four parts.
struct CablePart
{
    const char* name;
    int width, height; // pixels
    float x, y;        // top left, units
};
constexpr std::array<CablePart, 4> cableParts{{
    {"cable-plug", 34, 66, 865.5f, 26.0f},
    {"cable-cord", 31, 893, 871.0f, 53.5f},
    {"cable-shadow", 83, 963, 858.5f, 18.5f},
    {"cable-loose", 64, 324, 860.0f, 24.0f},
}};
constexpr float socketX = 874.0f, socketY = 34.0f;

// ---- The disc, centred on the platter.
constexpr int discSize = 736;
constexpr float discCentreX = 450.0f, discCentreY = 248.0f;

// ---- Other places the background prepares for (drawn over by the panel's code).
constexpr float lampX = 826.0f, lampY = 34.0f;
struct Box
{
    float x, y, w, h;
};
constexpr Box modeToggle{360.0f, 462.0f, 180.0f, 30.0f}, phaseToggle{20.0f, 420.0f, 220.0f, 30.0f};
constexpr Box softClipButton{802.0f, 6.0f, 48.0f, 38.0f};
// The dark window behind the meter's dots (centres from (600, 462) to (784.9, 483)).
constexpr Box meterWindow{593.0f, 455.0f, 199.0f, 35.0f};
} // namespace bchw::layout
