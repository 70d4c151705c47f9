/*
 * Holds the wording of the help menus: one sentence per control id, and a title with term and text
 * pairs for the parts that have settings to explain.
 */
#include "funview/HelpTexts.h"

namespace bclearn
{
juce::String helpSentence(int controlId)
{
    // The position in this table is the control id, so a sentence inserted or moved here shifts
    // the help of every control after it.
    static const char* const sentences[] = {
        "How many folds the wavefold generates.",
        "How much input goes into the compression.",
        "How much the input gets compressed before the wavefold.",
        "Frequencies below the selected value won't be affected by the processing.",
        "Which frequencies get cut.",
        "Add or take out sub frequencies.",
        "How much of the processed sound gets mixed with the original sound.",
        "How much volume goes out of the plugin.",
    };
    if (controlId < 0 || controlId >= (int)std::size(sentences))
        return {};
    return juce::String::fromUTF8(sentences[controlId]);
}

Explanation explanationOf(ExplainedPart part)
{
    switch (part)
    {
    case ExplainedPart::cable:
        return {"Bypass", {{{}, "Unplug the cable to bypass the plugin. Plug it back in to activate it."}}};
    case ExplainedPart::modeToggle:
        return {"Unipolar / Bipolar",
                {{"Unipolar", "Wavefold variation A."}, {"Bipolar", "Wavefold variation B."}}};
    case ExplainedPart::softClipToggle:
        return {"Soft clip", {{{}, "Turns soft clipping on or off."}}};
    case ExplainedPart::phaseToggle:
        return {"Linear phase / Low latency",
                {{"Linear phase", "High-quality EQ (recommended for sound design and rendering)."},
                 {"Low latency", "Low-quality, low-latency EQ (not recommended for final rendering)."}}};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new part lacks its case.
    return {};
}
} // namespace bclearn
