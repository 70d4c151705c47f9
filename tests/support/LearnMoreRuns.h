#pragma once

// What an explanation item's layout shows in each colour, for the help menu tests.
#include "funview/LearnMoreItem.h"

#include <utility>
#include <vector>

namespace testsupport
{
// The layout's glyph runs read back as text, consecutive runs of one colour joined and trimmed: what the
// reader sees in each colour, in order.
inline std::vector<std::pair<juce::Colour, juce::String>> colouredPieces(const bclearn::LearnMoreItem& item)
{
    std::vector<std::pair<juce::Colour, juce::String>> pieces;
    const auto all = item.getText().getText();
    const auto& layout = item.getLayout();
    for (int l = 0; l < layout.getNumLines(); ++l)
        for (auto* run : layout.getLine(l).runs)
        {
            const auto text = all.substring(run->stringRange.getStart(), run->stringRange.getEnd());
            if (!pieces.empty() && pieces.back().first == run->colour)
                pieces.back().second += text;
            else
                pieces.emplace_back(run->colour, text);
        }
    for (auto& piece : pieces)
        piece.second = piece.second.trim();
    return pieces;
}
} // namespace testsupport
