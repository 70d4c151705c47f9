/*
 * Paints a flat strip with an optional logo at the left and the session's display name, asked for
 * afresh at each paint.
 */
#include "qs/Toolbar.h"

namespace qs
{
Toolbar::Toolbar(Session& s, Options o) : session(s), options(std::move(o))
{
    // JUCE doesn't draw what lies behind an opaque component, so paint must keep filling the whole
    // area.
    setOpaque(true);
}

void Toolbar::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfff0f1f3));
    auto area = getLocalBounds().toFloat().reduced(10.0f, 6.0f);
    if (options.logo.isValid())
        g.drawImage(options.logo, area.removeFromLeft(48.0f),
                    juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid |
                        juce::RectanglePlacement::onlyReduceInSize);
    g.setColour(juce::Colour(0xff18181a));
    g.setFont(options.typeface != nullptr ? juce::Font(options.typeface).withHeight(15.0f)
                                          : juce::Font(15.0f));
    g.drawText(session.getDisplayName(), area, juce::Justification::centred);
}
} // namespace qs
