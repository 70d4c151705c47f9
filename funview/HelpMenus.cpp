/*
 * Builds the popup menus, shows them at the mouse and carries out the parameter reset.
 * buildHelpMenu and buildDiscMenu just fill a menu; showAtMouse measures a finished menu with
 * minimumMenuWidth, guards its handler with whileAlive and returns at once, so the choice arrives
 * later as a result id. Ids 1 and 2 occur in both kinds of menu, so a handler has to know which
 * menu it serves.
 */
#include "funview/HelpMenus.h"

#include "funview/LearnMoreItem.h"
#include "ui/Fonts.h"
#include "ui/LookAndFeel.h"

namespace bclearn
{
namespace
{
using SharedLookAndFeel = juce::SharedResourcePointer<bcui::LookAndFeel>;
} // namespace

juce::PopupMenu buildHelpMenu(const juce::String& title, bool withReset, HelpPairs pairs)
{
    juce::PopupMenu menu;
    bcui::addSectionHeader(menu, title);
    if (withReset)
    {
        menu.addSeparator();
        menu.addItem(resetToDefaultItem, "Reset to default", true, false);
    }
    if (!pairs.empty())
    {
        menu.addSeparator();
        bcui::addSectionHeader(menu, "Learn more");
        menu.addCustomItem(learnMoreItem, std::make_unique<LearnMoreItem>(std::move(pairs), bcui::menuFont()),
                           nullptr, "Learn more");
    }
    return menu;
}

juce::PopupMenu buildDiscMenu(bool reflectionsOn, bool spinOn)
{
    juce::PopupMenu menu;
    bcui::addSectionHeader(menu, "CD");
    menu.addSeparator();
    menu.addItem(reflectionsItem, "Sound bends the reflections", true, reflectionsOn);
    menu.addItem(spinItem, "Wavefold spins the disc", true, spinOn);
    return menu;
}

int minimumMenuWidth(const juce::PopupMenu& menu)
{
    const auto font = bcui::menuFont();
    int width = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // An item with a submenu reserves the mark column just as a ticked one does. With neither
        // in the menu the width stays 0, which sets no minimum.
        if (item.isTicked || item.subMenu != nullptr)
            width = std::max(width, bcui::LookAndFeel::menuWidthForText(font.getStringWidthFloat(item.text)) +
                                        bcui::LookAndFeel::menuMarkColumn);
    }
    return width;
}

bool resetToDefault(juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return false;
    parameter->beginChangeGesture();
    // Both calls use the normalised 0 to 1 range, so the default needs no conversion. The gesture
    // around it lets a host record the reset as one complete edit.
    parameter->setValueNotifyingHost(parameter->getDefaultValue());
    parameter->endChangeGesture();
    return true;
}

std::function<void(int)> whileAlive(juce::Component& component, std::function<void(int)> handler)
{
    // A SafePointer turns null when the component is deleted, where a plain reference would dangle
    // while the menu is open. An empty handler is skipped too.
    return [owner = juce::Component::SafePointer<juce::Component>(&component),
            handler = std::move(handler)](int result)
    {
        if (owner != nullptr && handler)
            handler(result);
    };
}

void showAtMouse(juce::PopupMenu menu, juce::Component& component, std::function<void(int)> handler)
{
    SharedLookAndFeel lookAndFeel;
    menu.setLookAndFeel(&lookAndFeel.get());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(&component)
                             .withMousePosition()
                             .withMinimumWidth(minimumMenuWidth(menu));
    // The callback keeps the look-and-feel alive until the menu has gone.
    menu.showMenuAsync(options, [lookAndFeel, handler = whileAlive(component, std::move(handler))](int result)
                       { handler(result); });
}

juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Goes from the last desktop window to the first, so the frontmost match wins when a submenu
    // is open as well.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}
} // namespace bclearn
