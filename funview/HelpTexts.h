#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace bclearn
{
// One paragraph of a help menu: a term (may be empty) and the text that explains it.
struct HelpPair
{
    juce::String term, text;
};
using HelpPairs = std::vector<HelpPair>;

// The sentence about a panel control, by its control id (0 the lever, 1..7 the knobs); empty for any
// other id.
juce::String helpSentence(int controlId);

// The panel's parts that explain their settings instead of offering a reset.
enum class ExplainedPart
{
    cable,
    modeToggle,
    softClipToggle,
    phaseToggle
};

struct Explanation
{
    juce::String title;
    HelpPairs pairs;
};

Explanation explanationOf(ExplainedPart part);
} // namespace bclearn
