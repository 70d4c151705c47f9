#pragma once

// The real editor of a real processor in a window of its own on the X display, in front and focused (on
// Linux the framework closes a popup menu at once while no window of the process is active), with a
// temporary home whose documents folder holds the presets folder. Helpers to reach the toolbar, its menus
// and its dialog through real pointer and key events.
#include "support/Messages.h"
#include "support/TempHome.h"
#include "support/XInput.h"
#include "support/XServer.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

class ToolbarWindow : public ::testing::Test
{
protected:
    TempHome home;
    std::unique_ptr<BoomCurlAudioProcessor> processor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor;

    void SetUp() override
    {
        ASSERT_TRUE(xServerAnswers()) << "no X server at DISPLAY: windows must be real";
        ASSERT_TRUE(xinput::available());
        processor = std::make_unique<BoomCurlAudioProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        deliverPendingMessages();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(processor->createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition(40, 40);
        editor->setVisible(true);
        ASSERT_TRUE(xinput::waitUntilViewable(*editor));
        editor->toFront(true);
        ASSERT_TRUE(xinput::waitFor(
            [this]
            {
                return juce::Process::isForegroundProcess() && editor->getPeer() != nullptr &&
                       editor->getPeer()->isFocused();
            }));
        xinput::moveTo({1500, 1100}); // away from the window
        xinput::settle(60);
    }

    qs::Session& session() { return processor->getSession(); }
    qs::Toolbar& toolbar() { return editor->getToolbar(); }
    juce::Point<float> centreOf(int button) { return toolbar().getButtonBounds(button).getCentre(); }

    void hover(int button)
    {
        xinput::moveTo(toolbar(), centreOf(button));
        xinput::settle();
    }
    void press(int button)
    {
        hover(button);
        xinput::button(1, true);
        xinput::settle();
    }
    void release()
    {
        xinput::button(1, false);
        xinput::settle();
    }
    void click(int button)
    {
        press(button);
        release();
    }

    // The open menu windows, the newest last (the drop shadows' windows have no children; an editor's
    // window holds the editor or is the editor).
    static std::vector<juce::Component*> menuWindows()
    {
        const auto holdsEditor = [](juce::Component* c)
        {
            if (dynamic_cast<juce::AudioProcessorEditor*>(c) != nullptr)
                return true;
            for (auto* child : c->getChildren())
                if (dynamic_cast<juce::AudioProcessorEditor*>(child) != nullptr)
                    return true;
            return false;
        };
        std::vector<juce::Component*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i);
                c != nullptr && c->isVisible() && c->getNumChildComponents() > 0 && !holdsEditor(c))
                found.push_back(c);
        return found;
    }
    static bool menuShowing() { return !menuWindows().empty(); }

    // Clicks the menu item at the given position in the menu (headers and separators count).
    void clickMenuItem(int position, int menuIndex = 0)
    {
        ASSERT_TRUE(xinput::waitFor([&] { return (int)menuWindows().size() > menuIndex; }));
        auto* window = menuWindows()[(size_t)menuIndex];
        ASSERT_LT(position, window->getNumChildComponents());
        auto* item = window->getChildComponent(position);
        xinput::moveTo(*item, item->getLocalBounds().getCentre().toFloat());
        // A release within a quarter of a second of a menu's opening is not taken for a choice.
        xinput::settle(300);
        xinput::button(1, true);
        xinput::button(1, false);
        xinput::settle(60);
    }

    void chooseFromMenu(int button, int position)
    {
        click(button);
        ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
        clickMenuItem(position);
        ASSERT_TRUE(xinput::waitFor([this] { return !toolbar().isMenuOpen(); }));
    }

    qs::Dialog* openDialog()
    {
        auto* d = toolbar().getDialog();
        return d != nullptr && d->isVisible() && !d->isClosing() ? d : nullptr;
    }
    bool waitForDialog()
    {
        // Focus moves on to the text field with the dialog's first tick.
        return xinput::waitFor(
            [this]
            {
                auto* d = openDialog();
                return d != nullptr &&
                       (d->getTextField() != nullptr ? d->getTextField()->hasKeyboardFocus(false)
                                                     : d->hasKeyboardFocus(false));
            });
    }

    void typeText(const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            const auto c = *p;
            const bool upper = juce::CharacterFunctions::isUpperCase(c);
            const char name[2] = {(char)juce::CharacterFunctions::toLowerCase(c), 0};
            if (upper)
                xinput::key("Shift_L", true);
            xinput::tapKey(c == ' ' ? "space" : name);
            if (upper)
                xinput::key("Shift_L", false);
        }
        xinput::settle();
    }
    void selectAllAndErase()
    {
        xinput::key("Control_L", true);
        xinput::tapKey("a");
        xinput::key("Control_L", false);
        xinput::tapKey("BackSpace");
        xinput::settle();
    }

    // The toolbar's pixels at the given scale (its own drawing, nothing over it).
    juce::Image snapshot(float scale)
    {
        return toolbar().createComponentSnapshot(toolbar().getLocalBounds(), true, scale);
    }
    static int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y).getARGB() == argb ? 1 : 0;
        return n;
    }

    void turnParameter(const char* id, float normalised)
    {
        auto* param = processor->getParameters()[0];
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->paramID == id)
                param = p;
        param->beginChangeGesture();
        param->setValueNotifyingHost(normalised);
        param->endChangeGesture();
        deliverPendingMessages();
    }
    float valueOf(const char* id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->paramID == id)
                return ranged->getValue();
        return -1.0f;
    }
    juce::String parameterName(const char* id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->paramID == id)
                return ranged->getName(40);
        return {};
    }
};
