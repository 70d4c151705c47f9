// The save dialog holds the keyboard however its window got and lost the focus: opened from a real menu
// selection in an application's window with a button of its own (as the stand-alone app has), through the
// focus changes a window manager makes around a closing menu, a name typed without clicking is saved by
// Return, and no key reaches the application's button or the host. Only Escape without modifiers cancels.
#include "ToolbarWindow.h"

namespace
{
using Toolbar = qs::Toolbar;

// Positions in the menus: save menu header, Save, Save as new; preset menu header, Full Reset, Original.
constexpr int saveAsNewLine = 2, originalLine = 2;

// The editor as an application shows it: under a bar with a button that takes the keyboard focus when the
// window first gets it, as the stand-alone app's settings button does.
class AppWindow : public juce::Component
{
public:
    explicit AppWindow(juce::Component& editor)
    {
        settings.onClick = [this] { ++clicks; };
        addAndMakeVisible(settings);
        addAndMakeVisible(editor);
        editor.setTopLeftPosition(0, bar);
        setSize(editor.getWidth(), editor.getHeight() + bar);
        settings.setBounds(getWidth() - 100, 3, 90, bar - 6);
    }

    static constexpr int bar = 30;
    juce::TextButton settings{"Settings..."};
    int clicks = 0;
};
} // namespace

class DialogKeyboard : public ToolbarWindow
{
protected:
    std::unique_ptr<AppWindow> app;

    void SetUp() override
    {
        ToolbarWindow::SetUp();
        if (HasFatalFailure())
            return;
        editor->removeFromDesktop();
        app = std::make_unique<AppWindow>(*editor);
        app->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        app->setTopLeftPosition(40, 40);
        app->setVisible(true);
        ASSERT_TRUE(xinput::waitUntilViewable(*app));
        app->toFront(true);
        ASSERT_TRUE(xinput::waitFor([this] { return app->getPeer()->isFocused(); }));
        app->settings.grabKeyboardFocus();
        ASSERT_TRUE(app->settings.hasKeyboardFocus(false));
        xinput::moveTo({1500, 1100});
        xinput::settle(60);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        app.reset();
        ToolbarWindow::TearDown();
    }

    juce::ComponentPeer& peer() { return *app->getPeer(); }
};

class DialogKeyboardAfter : public DialogKeyboard, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DialogKeyboardAfter, ATypedNameIsSavedByReturn)
{
    const juce::String before = GetParam();
    if (before == "a menu closed with Escape")
    {
        click(Toolbar::saveButton);
        ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
        xinput::settle(300);
        xinput::tapKey("Escape");
        ASSERT_TRUE(xinput::waitFor([this] { return !toolbar().isMenuOpen() && !menuShowing(); }));
    }
    else if (before == "a preset chosen from the preset menu")
    {
        chooseFromMenu(Toolbar::nameButton, originalLine);
        ASSERT_EQ(session().getDisplayName(), "Original");
    }

    click(Toolbar::saveButton);
    ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    // A window manager takes the focus from the window around the menu, while the application's button
    // has it, and gives it back only after the dialog has asked for it: the window then hands the focus
    // to what had it when it left.
    peer().handleFocusLoss();
    clickMenuItem(saveAsNewLine);
    ASSERT_TRUE(xinput::waitFor([this] { return !toolbar().isMenuOpen(); }));
    ASSERT_TRUE(waitForDialog());
    peer().handleFocusGain();
    ASSERT_TRUE(app->settings.hasKeyboardFocus(false)) << "the late focus went elsewhere";

    // A key arriving before the dialog has the focus back goes into the field, not to the button.
    auto* field = openDialog()->getTextField();
    EXPECT_TRUE(peer().handleKeyPress(juce::KeyPress('q', {}, 'q')));
    EXPECT_TRUE(field->getText().endsWith("q"));
    EXPECT_TRUE(xinput::waitFor([&] { return field->hasKeyboardFocus(false); }));

    selectAllAndErase();
    typeText("Snare");
    xinput::tapKey("Return");
    EXPECT_TRUE(xinput::waitFor([this] { return session().getDisplayName() == "Snare"; }));
    EXPECT_TRUE(session().getPresetsFolder().getChildFile("Snare.qspreset").existsAsFile());
    deliverPendingMessages();
    EXPECT_EQ(app->clicks, 0) << "a key reached the application's button";
}

INSTANTIATE_TEST_SUITE_P(Sequences, DialogKeyboardAfter,
                         ::testing::Values("a fresh editor", "a menu closed with Escape",
                                           "a preset chosen from the preset menu"),
                         [](const auto& param)
                         {
                             auto name = juce::String(param.param)
                                             .retainCharacters(
                                                 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
                             return name.toStdString();
                         });

TEST_F(DialogKeyboard, KeysWithNothingFocusedStayInTheDialog)
{
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    auto* field = openDialog()->getTextField();
    const auto text = field->getText();
    // The window keeps the focus but no control in it has it: keys would go to the window's own component
    // and, unused, on to the host.
    peer().handleFocusLoss();
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE(peer().handleKeyPress(juce::KeyPress('z', {}, 'z')));
    EXPECT_EQ(field->getText(), text + "z");
    EXPECT_TRUE(peer().handleKeyPress(juce::KeyPress(juce::KeyPress::F5Key)));
    // A click on the application's own button behind the card is held too.
    xinput::click(app->settings, app->settings.getLocalBounds().getCentre().toFloat());
    deliverPendingMessages();
    EXPECT_EQ(app->clicks, 0);
    EXPECT_TRUE(xinput::waitFor([&] { return field->hasKeyboardFocus(false); }));
    EXPECT_FALSE(openDialog() == nullptr);
}

TEST_F(DialogKeyboard, OnlyEscapeWithoutModifiersCancelsAndOnlyReturnWithoutThemConfirms)
{
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    for (const auto& [modifier, key] : {std::pair<const char*, const char*>{"Shift_L", "Escape"},
                                        {"Control_L", "Escape"},
                                        {"Shift_L", "Return"},
                                        {"Control_L", "Return"}})
    {
        SCOPED_TRACE(juce::String(modifier) + "+" + key);
        xinput::key(modifier, true);
        xinput::tapKey(key);
        xinput::key(modifier, false);
        xinput::settle(60);
        EXPECT_FALSE(d->isClosing());
    }
    deliverPendingMessages();
    EXPECT_EQ(session().getDisplayName(), "Full Reset");
    EXPECT_EQ(app->clicks, 0);
    xinput::tapKey("Escape");
    EXPECT_TRUE(xinput::waitFor([&] { return d->isClosing(); }));
}
