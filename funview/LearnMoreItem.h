#pragma once

#include "funview/HelpTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bclearn
{
// A menu item that explains: its (term, text) pairs as wrapped paragraphs, each term in a darker colour
// followed by " — ", each text in a lighter one. It cannot be chosen, so clicking it leaves the menu open.
class LearnMoreItem : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr juce::uint32 termColourArgb = 0xff1e1e1e;
    static constexpr juce::uint32 textColourArgb = 0xff5c5c5c;
    static constexpr float layoutWidth = 236.0f, lineSpacing = 2.0f, fontScale = 0.88f;
    static constexpr int idealWidth = 260;
    static const juce::String separator; // between a term and its text

    // menuFont is the popup menus' font; the item writes at 0.88 of its height.
    explicit LearnMoreItem(HelpPairs pairs, const juce::Font& menuFont);
    explicit LearnMoreItem(HelpPairs pairs);

    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void paint(juce::Graphics&) override;

    const HelpPairs& getPairs() const noexcept { return pairs; }
    const juce::Font& getFont() const noexcept { return font; }
    const juce::AttributedString& getText() const noexcept { return text; }
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    // Where paint draws the layout.
    juce::Rectangle<float> getLayoutArea() const noexcept;

private:
    HelpPairs pairs;
    juce::Font font;
    juce::AttributedString text;
    juce::TextLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LearnMoreItem)
};
} // namespace bclearn
