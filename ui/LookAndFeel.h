#pragma once

#include "qs/MenuHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bcui
{
// The editor's look-and-feel: the framework's V4 look with light, rounded popup menus under a soft shadow,
// and a few colours. Everything the editor opens inherits it. Where the desktop cannot show see-through
// windows, a menu in a window of its own is drawn opaque, its corners in the menu's fill, and no shadow is
// cast.
class LookAndFeel : public juce::LookAndFeel_V4, public qs::MenuHeaderMetrics
{
public:
    LookAndFeel();

    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions(juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions(juce::Graphics&, const juce::Rectangle<int>& area,
                                               const juce::String& sectionName,
                                               const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator,
                                              int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;
    // Section headers measure themselves through this (see addSectionHeader).
    void getIdealPopupMenuSectionHeaderSizeWithOptions(const juce::String& text, int& idealWidth,
                                                       int& idealHeight,
                                                       const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&) override;
    // A menu in a window of its own is opaque, and casts no shadow, where the desktop cannot show see-through
    // windows.
    void preparePopupMenuWindow(juce::Component& window) override;
    int getMenuWindowFlags() override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    // Width of a menu item or header whose text measures textWidth in the menu font.
    static int menuWidthForText(float textWidth) noexcept;
    // Width kept free beside a ticked item's text (or one with a submenu) for its mark.
    static constexpr int menuMarkColumn = 18;
};

// Adds a section header that measures and draws itself through the menu's look-and-feel with the header
// size above (the framework's own header inflates the item size instead).
void addSectionHeader(juce::PopupMenu& menu, const juce::String& title);
} // namespace bcui
