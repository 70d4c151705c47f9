/*
 * Draws and measures the editor's popup menus and answers the framework's requests for typefaces.
 * The framework first asks for ideal sizes, then prepares the menu's window, then has the
 * background and each row painted. Measuring and painting must therefore agree: both take their
 * font from getPopupMenuFont, and the insets used in painting have to fit within the allowance in
 * menuWidthForText. Window opacity, window flags and the background's corners all follow
 * desktopShowsSeeThroughWindows, so that they cannot contradict each other.
 */
#include "ui/LookAndFeel.h"

#include "ui/Fonts.h"
#include "ui/SeeThroughWindows.h"
#include "ui/SharedVisuals.h"

#include <cmath>

namespace bcui
{
namespace
{
const juce::Colour menuFill(0xfff9f9f9), menuOutline(0xffe5e5e5), separatorColour(0xffd7d7d7),
    highlightFill(0xfff0f0f0), enabledText(0xff000000), disabledText(0xff9f9f9f), tickColour(0xff3a3a3c),
    arrowColour(0xff8e8e93);

// Draws an open line through the points, with rounded joints and ends that reach half the
// thickness beyond them. At least one point is required, since the first is read unchecked.
void strokeMark(juce::Graphics& g, std::initializer_list<juce::Point<float>> points, juce::Colour colour,
                float thickness)
{
    juce::Path p;
    auto it = points.begin();
    p.startNewSubPath(*it);
    for (++it; it != points.end(); ++it)
        p.lineTo(*it);
    g.setColour(colour);
    g.strokePath(
        p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

LookAndFeel::LookAndFeel() : juce::LookAndFeel_V4()
{
    // The outline takes the fill's colour, so a bubble shows no separate border.
    setColour(juce::BubbleComponent::backgroundColourId, textColour());
    setColour(juce::BubbleComponent::outlineColourId, textColour());
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xfffcfcfc));
    // The framework treats a menu as opaque when this colour is opaque. Keeping it transparent
    // lets what lies behind show at the rounded corners; the visible fill is painted with the
    // background.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
    // The painting methods here use the constants above, not these ids, so a changed menu colour
    // has to be changed in both places.
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(0xff9f9f9f));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xfff0f0f0));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff000000));
}

namespace
{
// A menu opened inside a component is drawn over it like any other; one in a window of its own shows its
// rounded corners only where the desktop shows see-through windows.
bool menuWindowIsOpaque(const juce::PopupMenu::Options& options)
{
    return options.getParentComponent() == nullptr && !desktopShowsSeeThroughWindows();
}
} // namespace

void LookAndFeel::preparePopupMenuWindow(juce::Component& window)
{
    // The framework judges a menu's window by its own query, which on some desktops promises see-through
    // windows that come out black; the menu's drawing below follows the same decision as its window.
    if (window.isOnDesktop())
        window.setOpaque(!desktopShowsSeeThroughWindows());
}

int LookAndFeel::getMenuWindowFlags()
{
    // A shadow is a ring of see-through windows around the menu's own.
    return desktopShowsSeeThroughWindows() ? juce::LookAndFeel_V4::getMenuWindowFlags() : 0;
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options& options)
{
    // An opaque window must have every pixel painted, corners included.
    if (menuWindowIsOpaque(options))
        g.fillAll(menuFill); // the corners outside the rounded fill (the framework fills them white)
    // The half-pixel inset puts the one-pixel outline exactly on the edge pixels: at width 100 the
    // path runs from 0.5 to 99.5 and its stroke from 0 to 100.
    const juce::Rectangle<float> r(0.5f, 0.5f, std::max(0.0f, (float)width - 1.0f),
                                   std::max(0.0f, (float)height - 1.0f));
    g.setColour(menuFill);
    g.fillRoundedRectangle(r, 7.0f);
    g.setColour(menuOutline);
    g.drawRoundedRectangle(r, 7.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isHighlighted, const juce::PopupMenu::Item& item,
                                               const juce::PopupMenu::Options&)
{
    const float x = (float)area.getX(), y = (float)area.getY(), w = (float)area.getWidth();
    const int h = area.getHeight();
    // Halved as an integer: a height of 28 gives 14, and the separator's 9 gives 4, which puts its
    // line from 3.5 to 4.5.
    const float halfH = (float)(h / 2);

    if (item.isSeparator)
    {
        g.setColour(separatorColour);
        g.fillRect(juce::Rectangle<float>(x + 10.0f, y + halfH - 0.5f, w - 20.0f, 1.0f));
        return;
    }

    if (isHighlighted && item.isEnabled)
    {
        g.setColour(highlightFill);
        g.fillRoundedRectangle(x + 4.0f, y + 2.0f, std::max(0.0f, w - 8.0f), std::max(0.0f, (float)h - 4.0f),
                               4.0f);
    }

    const bool hasSubMenu = item.subMenu != nullptr;
    // Reserved once, even for an item with both marks. A ticked item 151 wide leaves 151 - 26 - 18
    // = 107 for text, which ends at 121, clear of the tick starting near 127. Longer text ends in
    // an ellipsis.
    const int reserved = item.isTicked || hasSubMenu ? menuMarkColumn : 0;
    g.setFont(getPopupMenuFont());
    g.setColour(item.isEnabled ? enabledText : disabledText);
    g.drawText(
        item.text,
        juce::Rectangle<int>(area.getX() + 14, area.getY(), std::max(0, area.getWidth() - 26 - reserved), h),
        juce::Justification::centredLeft, true);

    // Top of a 10-high box centred on the row, in which both marks are laid out; in a 28-high row
    // it spans 9 to 19.
    const float gy = y + halfH - 5.0f;
    if (item.isTicked)
    {
        const float gx = x + w - 24.0f;
        strokeMark(g, {{gx + 0.5f, gy + 5.4f}, {gx + 3.8f, gy + 8.6f}, {gx + 9.7f, gy + 1.4f}}, tickColour,
                   1.6f);
    }
    if (hasSubMenu)
    {
        const float ax = x + w - 19.0f;
        strokeMark(g, {{ax - 1.8f, gy + 1.5f}, {ax + 2.2f, gy + 5.0f}, {ax - 1.8f, gy + 8.5f}}, arrowColour,
                   1.5f);
    }
}

void LookAndFeel::drawPopupMenuSectionHeaderWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        const juce::String& sectionName,
                                                        const juce::PopupMenu::Options&)
{
    g.setFont(getPopupMenuFont());
    g.setColour(disabledText);
    g.drawText(sectionName,
               juce::Rectangle<int>(area.getX() + 10, area.getY(), std::max(0, area.getWidth() - 18),
                                    area.getHeight()),
               juce::Justification::centredLeft, true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return menuFont();
}

// Text 120.3 wide gives 121 + 30 = 151, of which an unmarked item can use 125. Rounding up keeps a
// fraction of a pixel from cutting the text. Text up to 112 wide gets the minimum of 142.
int LookAndFeel::menuWidthForText(float textWidth) noexcept
{
    return std::max(142, (int)std::ceil(textWidth) + 30);
}

// The unnamed argument is the standard item height, which is ignored: rows keep their fixed
// heights whatever the menu asks for. A separator's width of 50 is below the 142 minimum for text,
// so it cannot widen a menu that has text items.
void LookAndFeel::getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int,
                                                       int& idealWidth, int& idealHeight,
                                                       const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealHeight = 28;
    idealWidth = menuWidthForText(getPopupMenuFont().getStringWidthFloat(text));
}

void LookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions(const juce::String& text, int& idealWidth,
                                                                int& idealHeight,
                                                                const juce::PopupMenu::Options&)
{
    idealHeight = 26;
    idealWidth = menuWidthForText(getPopupMenuFont().getStringWidthFloat(text));
}

int LookAndFeel::getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&)
{
    return 4;
}

// Each call makes a new shadower, owned by the caller, because a shadower follows a single
// component. The shadow is black at 41/255, about 16 percent, and falls 3 pixels downwards.
std::unique_ptr<juce::DropShadower> LookAndFeel::createDropShadowerForComponent(juce::Component&)
{
    return std::make_unique<juce::DropShadower>(juce::DropShadow(juce::Colour(0x29000000), 12, {0, 3}));
}

// Only an exact embedded family and style is answered here: "Inter" in "Medium" gets the embedded
// face, while "Inter" in "Bold" goes on to the framework, as does any font whose embedded face
// could not be created.
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (auto t = EmbeddedFonts::find(font.getTypefaceName(), font.getTypefaceStyle()))
        return t;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

void addSectionHeader(juce::PopupMenu& menu, const juce::String& title)
{
    qs::addMenuSectionHeader(menu, title);
}
} // namespace bcui
