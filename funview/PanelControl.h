#pragma once

#include <array>

// One knob of the panel: which parameter it plays, where it sits and what it shows. The panel holds seven,
// three large ones on the left and four small ones on the right, in the order of panelControlTable.
struct PanelControl
{
    int id = 0; // 1..7: also the knob's flash slot and its help text
    const char* parameterId = "";
    float centreX = 0.0f, centreY = 0.0f;
    bool large = false;
    float shownValue = 0.0f; // normalised, as drawn (glides towards the parameter)
    bool pressed = false;
    double lastPressTime = -9.0;
};

struct PanelControlPlace
{
    int id;
    const char* parameterId;
    float centreX, centreY;
    bool large;
};

inline constexpr std::array<PanelControlPlace, 7> panelControlTable{{
    {1, "drive", 92.0f, 140.0f, true},
    {2, "squash", 92.0f, 248.0f, true},
    {3, "split", 92.0f, 356.0f, true},
    {4, "tone", 818.0f, 136.0f, false},
    {5, "sub", 818.0f, 218.0f, false},
    {6, "mix", 818.0f, 300.0f, false},
    {7, "output", 818.0f, 382.0f, false},
}};
