/*
 * Adds a disabled popup menu item whose custom component paints the title as a section header. The
 * component's name holds the title, and both painting and sizing read it from there.
 */
#include "qs/MenuHeader.h"

namespace qs
{
namespace
{
class SectionHeader : public juce::PopupMenu::CustomComponent
{
public:
    explicit SectionHeader(const juce::String& title) : juce::PopupMenu::CustomComponent(false)
    {
        setName(title);
        // Mouse events pass through the header, so it never takes a click itself.
        setInterceptsMouseClicks(false, false);
    }

    void paint(juce::Graphics& g) override
    {
        getLookAndFeel().drawPopupMenuSectionHeaderWithOptions(g, getLocalBounds(), getName(), options);
    }

    void getIdealSize(int& idealWidth, int& idealHeight) override
    {
        auto& lnf = getLookAndFeel();
        // Asked at each measurement, so the answer fits the look-and-feel in use then.
        if (auto* metrics = dynamic_cast<MenuHeaderMetrics*>(&lnf))
            metrics->getIdealPopupMenuSectionHeaderSizeWithOptions(getName(), idealWidth, idealHeight,
                                                                   options);
        else
            lnf.getIdealPopupMenuItemSizeWithOptions(getName(), false, -1, idealWidth, idealHeight, options);
    }

private:
    juce::PopupMenu::Options options;
};
} // namespace

void addMenuSectionHeader(juce::PopupMenu& menu, const juce::String& title)
{
    juce::PopupMenu::Item item(title);
    item.itemID = menuSectionHeaderId;
    item.isEnabled = false;
    // The item holds a reference-counted pointer, which takes ownership.
    item.customComponent = new SectionHeader(title);
    menu.addItem(std::move(item));
}
} // namespace qs
