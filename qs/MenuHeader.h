#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qs
{
// A look-and-feel that sizes popup menu section headers itself implements this as well; the framework's
// look-and-feel has no such call and inflates the item size for its own headers.
struct MenuHeaderMetrics
{
    virtual ~MenuHeaderMetrics() = default;
    virtual void getIdealPopupMenuSectionHeaderSizeWithOptions(const juce::String& text, int& idealWidth,
                                                               int& idealHeight,
                                                               const juce::PopupMenu::Options&) = 0;
};

// Adds a section header that draws itself with the menu's look-and-feel and measures itself through
// MenuHeaderMetrics when the look-and-feel has it (else like an item). It carries an id of its own that is
// never returned, because the framework takes an item with id 0 for a mistake.
void addMenuSectionHeader(juce::PopupMenu& menu, const juce::String& title);
constexpr int menuSectionHeaderId = 0x7fff0000;
} // namespace qs
