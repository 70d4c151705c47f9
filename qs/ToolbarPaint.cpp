// The toolbar's painting: the strip, the logo, the buttons with their vector icons, the name and A/B.
#include "qs/TextFit.h"
#include "qs/Toolbar.h"

#include <cmath>

namespace qs
{
namespace
{
const juce::Colour stripFill(0xffececef), iconColour(0xff3a3a3c), disabledIcon(0xffb4b4b9),
    nameColour(0xff1d1d1f), suffixColour(0xff8e8e93), chevronColour(0xff6e6e73);
// The cast selects the overload that takes alpha from 0 to 255; 0x29 is 41, about 16 per cent
// black.
const juce::Colour hairline = juce::Colours::black.withAlpha((juce::uint8)0x29);

// Icons are designed in a 16-unit square; each is drawn into a square of the given size.
juce::AffineTransform designToSquare(juce::Rectangle<float> square)
{
    // Scaling has to come before the move, or the square's position would be scaled too. For a
    // 14-unit square at (100, 8), the design's centre (8, 8) becomes (107, 15).
    return juce::AffineTransform::scale(square.getWidth() / 16.0f).translated(square.getX(), square.getY());
}

juce::Rectangle<float> squareIn(juce::Rectangle<float> button, float size)
{
    return juce::Rectangle<float>(size, size).withCentre(button.getCentre());
}

void strokeIcon(juce::Graphics& g, const juce::Path& design, juce::Rectangle<float> square, float designWidth,
                juce::Colour colour)
{
    g.setColour(colour);
    // The transform is applied to the path's points before they are stroked, so it doesn't scale
    // the line width; that is done by hand. A design width of 1.5 in a 14-unit square gives
    // 1.3125.
    g.strokePath(design,
                 juce::PathStrokeType(designWidth * square.getWidth() / 16.0f, juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded),
                 designToSquare(square));
}

// Needs at least one point, since the first is read unconditionally. The line is left open.
juce::Path polyline(std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    auto it = points.begin();
    p.startNewSubPath(*it);
    for (++it; it != points.end(); ++it)
        p.lineTo(*it);
    return p;
}

juce::Path mirrored(const juce::Path& design)
{
    auto p = design;
    // Flips x within the 16-unit square, so x becomes 16 - x: 10.2 turns into 5.8.
    p.applyTransform(juce::AffineTransform::scale(-1.0f, 1.0f).translated(16.0f, 0.0f));
    return p;
}

struct Icons
{
    juce::Path undo, redo, previous, next, nameChevron, copy, save;

    Icons()
    {
        // The arrow head, then the shaft. Arc angles run clockwise from the top, so the half
        // circle starts at (9.6, 6.0), where the shaft ends, and stops at (9.6, 13.2), where the
        // last line takes over.
        undo = polyline({{5.2f, 3.2f}, {2.4f, 6.0f}, {5.2f, 8.8f}});
        undo.startNewSubPath(2.8f, 6.0f);
        undo.lineTo(9.6f, 6.0f);
        undo.addCentredArc(9.6f, 9.6f, 3.6f, 3.6f, 0.0f, 0.0f, juce::MathConstants<float>::pi);
        undo.lineTo(7.0f, 13.2f);
        // Copies the path as it is now, so undo has to be complete first.
        redo = mirrored(undo);

        previous = polyline({{10.2f, 3.0f}, {5.2f, 8.0f}, {10.2f, 13.0f}});
        next = mirrored(previous);
        nameChevron = polyline({{3.0f, 6.0f}, {8.0f, 11.0f}, {13.0f, 6.0f}});

        // The front sheet is a full rounded square; of the one behind it only the top and left
        // edges are drawn, as an open line that stops short of the front sheet.
        copy.addRoundedRectangle(5.2f, 5.2f, 8.6f, 8.6f, 1.8f);
        copy.startNewSubPath(10.8f, 3.6f);
        copy.lineTo(4.8f, 3.6f);
        copy.quadraticTo(3.6f, 3.6f, 3.6f, 4.8f);
        copy.lineTo(3.6f, 10.8f);

        save.startNewSubPath(3.4f, 2.2f);
        save.lineTo(10.6f, 2.2f);
        save.lineTo(13.8f, 5.4f);
        save.lineTo(13.8f, 12.6f);
        save.quadraticTo(13.8f, 13.8f, 12.6f, 13.8f);
        save.lineTo(3.4f, 13.8f);
        save.quadraticTo(2.2f, 13.8f, 2.2f, 12.6f);
        save.lineTo(2.2f, 3.4f);
        save.quadraticTo(2.2f, 2.2f, 3.4f, 2.2f);
        save.closeSubPath();
        // The slot's line is open at the top, where the outline closes it visually; the rectangle
        // after it is the label at the bottom.
        save.addPath(polyline({{5.0f, 2.4f}, {5.0f, 5.4f}, {10.0f, 5.4f}, {10.0f, 2.4f}}));
        save.addRoundedRectangle(4.8f, 8.6f, 6.4f, 5.0f, 0.6f);
    }
};

const Icons& icons()
{
    // Built on first use and then shared by every toolbar in the process, so the paths must stay
    // unchanged.
    static const Icons shared;
    return shared;
}
} // namespace

juce::Font Toolbar::nameFont() const
{
    return fontOf(options.typeface, 12.5f);
}

juce::String Toolbar::editedSuffix() const
{
    // Reads the state stored in seen, not the session. The leading space belongs to the suffix, so
    // its measured width includes the gap after the name.
    return seen.edited ? juce::String::fromUTF8(" \xe2\x80\x94 Edited") : juce::String();
}

juce::String Toolbar::getShownName() const
{
    const auto font = nameFont();
    // The 13 is the chevron's 8 plus the 5 before it, as in getShownNameBounds. That leaves 223
    // for the text: with a suffix 50 wide, the name gets 173 before it is shortened.
    const float room = 252.0f - 16.0f - 13.0f - font.getStringWidthFloat(editedSuffix());
    return fitWithEllipsis(seen.displayName, font, room);
}

juce::Rectangle<float> Toolbar::getShownNameBounds() const
{
    const auto font = nameFont();
    const float nameWidth = font.getStringWidthFloat(getShownName());
    // Name, suffix, gap and chevron are centred as one block, but only the name's part is
    // returned. With the button centred on 400, a name 100 wide and no suffix, the block is 113
    // and the name starts at 343.5.
    const float block = nameWidth + font.getStringWidthFloat(editedSuffix()) + 5.0f + 8.0f;
    const auto button = getButtonBounds(nameButton);
    return {button.getCentreX() - block / 2.0f, button.getY(), nameWidth, button.getHeight()};
}

void Toolbar::paintHover(juce::Graphics& g, int index, float hoverWeight, float pressWeight,
                         float corner) const
{
    // The two weights add up: with 0.06 and 0.05 and both levels at 1, the button is darkened by
    // 0.11.
    const float alpha = hoverLevel[(size_t)index] * hoverWeight + pressLevel[(size_t)index] * pressWeight;
    if (alpha <= 0.001f)
        return;
    g.setColour(juce::Colours::black.withAlpha(alpha));
    g.fillRoundedRectangle(getButtonBounds(index), corner);
}

void Toolbar::paintLogo(juce::Graphics& g)
{
    if (!options.logo.isValid())
        return;
    const float l = getLogoWidth();
    const float s = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The logo is resampled only when the display scale changes, not at each paint.
    if (s != scaledLogoScale || !scaledLogo.isValid())
    {
        const int targetWidth = std::max(1, juce::roundToInt(l * s));
        const int targetHeight = std::max(1, juce::roundToInt(15.0f * s));
        auto image = options.logo;
        // Halving in steps averages all the source pixels, where one large reduction could skip
        // some and look jagged. For a target of 200, a logo 1600 wide goes to 800, then 400, and
        // the final rescale does the rest. Each step makes a new image, so the one in options
        // stays as it was.
        while (targetWidth * 2 < image.getWidth() && image.getHeight() > 1)
            image = image.rescaled(image.getWidth() / 2, std::max(1, image.getHeight() / 2),
                                   juce::Graphics::highResamplingQuality);
        scaledLogo = image.rescaled(targetWidth, targetHeight, juce::Graphics::highResamplingQuality);
        scaledLogoScale = s;
    }
    // Images are drawn with the current opacity, which the translucent hairline colour set just
    // before in paint would otherwise lower.
    g.setOpacity(1.0f);
    g.drawImage(scaledLogo, {12.0f, 7.5f, l, 15.0f}, juce::RectanglePlacement::stretchToFit);
}

void Toolbar::paintName(juce::Graphics& g) const
{
    paintHover(g, nameButton, 0.05f, 0.04f, 5.0f);
    const auto font = nameFont();
    const auto suffix = editedSuffix();
    const auto shown = getShownName();
    const auto nameArea = getShownNameBounds();
    const float suffixWidth = font.getStringWidthFloat(suffix);
    g.setFont(font);
    g.setColour(nameColour);
    // No ellipsis is asked for here, because getShownName has already shortened the text to fit.
    g.drawText(shown, nameArea, juce::Justification::centredLeft, false);
    if (suffix.isNotEmpty())
    {
        g.setColour(suffixColour);
        g.drawText(suffix, nameArea.withX(nameArea.getRight()).withWidth(suffixWidth),
                   juce::Justification::centredLeft, false);
    }
    const auto button = getButtonBounds(nameButton);
    // Starts 5 after the text, which completes the block measured in getShownNameBounds; the
    // offsets in both places must agree.
    const juce::Rectangle<float> chevron(nameArea.getRight() + suffixWidth + 5.0f, button.getCentreY() - 3.0f,
                                         8.0f, 8.0f);
    strokeIcon(g, icons().nameChevron, chevron, 1.9f, chevronColour);
}

void Toolbar::paintSlots(juce::Graphics& g) const
{
    const auto a = getButtonBounds(slotAButton), b = getButtonBounds(slotBButton);
    g.setColour(juce::Colours::black.withAlpha(0.07f));
    g.fillRoundedRectangle(a.getUnion(b).expanded(2.0f), 6.0f);

    // The thumb slides between the slots: 0 lies on A, 1 on B. With A at 600 and B at 624, 0.5
    // puts it at 612.
    const auto thumbArea = a.withX(a.getX() + (b.getX() - a.getX()) * thumb);
    juce::Path shape;
    shape.addRoundedRectangle(thumbArea, 4.5f);
    // DropShadow takes its offset in whole units, so the half-unit drop is made by moving a copy
    // of the path. The shadow is drawn first and the white shape covers its middle.
    auto shadow = shape;
    shadow.applyTransform(juce::AffineTransform::translation(0.0f, 0.5f));
    juce::DropShadow(juce::Colours::black.withAlpha(0.22f), 2, {}).drawForPath(g, shadow);
    g.setColour(juce::Colours::white);
    g.fillPath(shape);
    g.setColour(juce::Colours::black.withAlpha(0.04f));
    g.strokePath(shape, juce::PathStrokeType(0.5f));

    g.setFont(fontOf(options.typeface, 11.5f));
    for (int index : {(int)slotAButton, (int)slotBButton})
    {
        // With thumb at 0.25, A is 0.75 active and B 0.25, so the letters change colour along with
        // the slide.
        const float towardsActive = index == slotAButton ? 1.0f - thumb : thumb;
        // Hover is mixed in first, so a fully active letter has the name's colour whether or not
        // it is hovered.
        const auto colour = juce::Colour(0xff6e6e73)
                                .interpolatedWith(iconColour, hoverLevel[(size_t)index] * 0.6f)
                                .interpolatedWith(nameColour, towardsActive);
        g.setColour(colour);
        g.drawText(index == slotAButton ? "A" : "B", getButtonBounds(index), juce::Justification::centred,
                   false);
    }
}

// Draws from the state stored in the toolbar, such as seen, thumb and the hover levels, and
// doesn't query the session. Backgrounds come before what lies on them.
void Toolbar::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    g.fillAll(stripFill);
    g.setColour(hairline);
    g.fillRect(juce::Rectangle<float>(0.0f, 29.5f, w, 0.5f));

    paintLogo(g);

    g.setColour(hairline);
    // Both dividers are placed relative to the button on their right, so they move along with it.
    g.fillRect(juce::Rectangle<float>(getButtonBounds(undoButton).getX() - 9.5f, 8.0f, 0.5f, 14.0f));
    g.fillRect(juce::Rectangle<float>(getButtonBounds(saveButton).getX() - 6.5f, 8.0f, 0.5f, 14.0f));

    const auto& shapes = icons();
    for (int index : {(int)undoButton, (int)redoButton})
    {
        const bool enabled = index == undoButton ? seen.canUndo : seen.canRedo; // as of the last tick
        // A disabled button gets no highlight, even if its hover level hasn't faded yet.
        if (enabled)
            paintHover(g, index, 0.06f, 0.05f, 6.0f);
        strokeIcon(g, index == undoButton ? shapes.undo : shapes.redo,
                   squareIn(getButtonBounds(index), 14.0f), 1.5f, enabled ? iconColour : disabledIcon);
    }

    // One shared background for previous, name and next; it has to be painted before their
    // highlights and the name.
    g.setColour(juce::Colours::black.withAlpha(0.055f));
    g.fillRoundedRectangle(getButtonBounds(previousButton).getUnion(getButtonBounds(nextButton)), 6.0f);
    for (int index : {(int)previousButton, (int)nextButton})
    {
        paintHover(g, index, 0.06f, 0.05f, 6.0f);
        strokeIcon(g, index == previousButton ? shapes.previous : shapes.next,
                   squareIn(getButtonBounds(index), 11.0f), 1.7f, iconColour);
    }

    paintName(g);
    paintSlots(g);

    paintHover(g, copyButton, 0.06f, 0.05f, 6.0f);
    strokeIcon(g, shapes.copy, squareIn(getButtonBounds(copyButton), 14.0f), 1.35f, iconColour);

    paintHover(g, saveButton, 0.06f, 0.05f, 6.0f);
    // Placed 6 units in from the button's left edge, not centred as the other icons are.
    strokeIcon(g, shapes.save, {getButtonBounds(saveButton).getX() + 6.0f, 8.0f, 14.0f, 14.0f}, 1.35f,
               iconColour);

    paintHover(g, moreButton, 0.06f, 0.05f, 6.0f);
    const auto dots = squareIn(getButtonBounds(moreButton), 14.0f);
    g.setColour(iconColour);
    // Offsets are in the 16-unit design, and 0.875 is 14 / 16: the dots land at 2.8, 7 and 11.2
    // within the square. The diameter is already scaled, from 2.5.
    for (float offset : {3.2f, 8.0f, 12.8f})
    {
        const float d = 2.1875f;
        g.fillEllipse(
            juce::Rectangle<float>(d, d).withCentre({dots.getX() + offset * 0.875f, dots.getCentreY()}));
    }
}
} // namespace qs
