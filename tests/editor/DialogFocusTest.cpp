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

    // Keys that nothing in the window used reach the application, as they would reach the host.
    bool keyPressed(const juce::KeyPress& key) override
    {
        keysSeen.add(key);
        return false;
    }
    bool keyStateChanged(bool isKeyDown) override
    {
        closeKeyStateSeen |=
            isKeyDown &&
            juce::KeyPress(juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0).isCurrentlyDown();
        return false;
    }

    static constexpr int bar = 30;
    juce::TextButton settings{"Settings..."};
    int clicks = 0;
    juce::Array<juce::KeyPress> keysSeen;
    bool closeKeyStateSeen = false;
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
    auto* field = d->getTextField();
    for (const auto& [modifier, key] : {std::pair<const char*, const char*>{"Shift_L", "Escape"},
                                        {"Control_L", "Escape"},
                                        {"Shift_L", "Return"},
                                        {"Control_L", "Return"}})
    {
        SCOPED_TRACE(juce::String(modifier) + "+" + key);
        xinput::key(modifier, true);
        xinput::tapKey(key);
        xinput::key(modifier, false);
        // A plain letter typed after it reaching the field shows the key before it was handled.
        const auto text = field->getText();
        xinput::tapKey("x");
        ASSERT_TRUE(xinput::waitFor([&] { return field->getText() == text + "x"; }));
        EXPECT_FALSE(d->isClosing());
    }
    deliverPendingMessages();
    EXPECT_EQ(session().getDisplayName(), "Full Reset");
    EXPECT_EQ(app->clicks, 0);
    xinput::tapKey("Escape");
    EXPECT_TRUE(xinput::waitFor([&] { return d->isClosing(); }));
}

TEST_F(DialogKeyboard, TheSystemsCloseWindowKeyPassesTheDialog)
{
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    auto* field = d->getTextField();
    const auto text = field->getText();
    xinput::tapKey("F5");
    xinput::tapKey("y");
    ASSERT_TRUE(xinput::waitFor([&] { return field->getText() == text + "y"; }));
    EXPECT_TRUE(app->keysSeen.isEmpty()) << "a key passed the dialog";

    // Alt+F4 (which closes the window on Windows) goes on, down and pressed. (A window manager would take
    // it before the window; the test's X server has none.)
    xinput::key("Alt_L", true);
    xinput::tapKey("F4");
    xinput::key("Alt_L", false);
    EXPECT_TRUE(xinput::waitFor(
        [&]
        {
            return app->keysSeen.contains(
                juce::KeyPress(juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0));
        }));
    EXPECT_TRUE(app->closeKeyStateSeen);
    EXPECT_EQ(field->getText(), text + "y");
    EXPECT_FALSE(d->isClosing());
}

// A second editor, of another instance, in a window of its own beside the first, as a host shows two.
class TwoEditors : public DialogKeyboard
{
protected:
    std::unique_ptr<BoomCurlAudioProcessor> otherProcessor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> other;

    void SetUp() override
    {
        DialogKeyboard::SetUp();
        if (HasFatalFailure())
            return;
        otherProcessor = std::make_unique<BoomCurlAudioProcessor>();
        other.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(otherProcessor->createEditor()));
        ASSERT_NE(other, nullptr);
        other->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        other->setTopLeftPosition(1920 - other->getWidth() - 20, 1200 - other->getHeight() - 20);
        other->setVisible(true);
        ASSERT_TRUE(xinput::waitUntilViewable(*other));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        other.reset();
        deliverPendingMessages();
        otherProcessor.reset();
        DialogKeyboard::TearDown();
    }

    // Gives the window the focus by a click on a place that takes nothing: the editor's lower left corner,
    // or over a dialog its card's top edge.
    static void focus(juce::Component& window)
    {
        auto* editor = dynamic_cast<BoomCurlAudioProcessorEditor*>(&window);
        if (editor == nullptr)
            for (auto* child : window.getChildren())
                if (auto* e = dynamic_cast<BoomCurlAudioProcessorEditor*>(child))
                    editor = e;
        ASSERT_NE(editor, nullptr);
        auto* d = editor->getToolbar().getDialog();
        if (d != nullptr && d->isVisible() && !d->isClosing())
            xinput::click(*d, {d->getCardBounds().getCentreX(), d->getCardBounds().getY() + 8.0f});
        else
            xinput::click(*editor, {4.0f, (float)editor->getHeight() - 4.0f});
        ASSERT_TRUE(xinput::waitFor([&] { return window.getPeer()->isFocused(); }));
    }

    void openOthersMenu(int button)
    {
        auto& bar = other->getToolbar();
        xinput::moveTo(bar, bar.getButtonBounds(button).getCentre());
        xinput::settle();
        xinput::button(1, true);
        xinput::settle();
        xinput::button(1, false);
        ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    }
};

TEST_F(TwoEditors, AMenuOfTheOtherEditorLeavesItTheFocus)
{
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    focus(*other);
    for (const auto& keys : {std::vector<const char*>{"Escape"}, {"Down", "Down", "Return"}})
    {
        SCOPED_TRACE(keys.back()); // the menu dismissed, or its 100 % chosen
        openOthersMenu(Toolbar::moreButton);
        xinput::settle(300);
        for (auto* key : keys)
        {
            xinput::tapKey(key);
            xinput::settle(60);
        }
        ASSERT_TRUE(xinput::waitFor([this] { return !menuShowing() && !other->getToolbar().isMenuOpen(); }));
        xinput::settle(200);
        EXPECT_TRUE(other->getPeer()->isFocused());
        EXPECT_FALSE(peer().isFocused()) << "the dialog's window took the focus";
    }
    EXPECT_FALSE(openDialog() == nullptr);
}

TEST_F(TwoEditors, EachDialogHoldsItsOwnWindow)
{
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    auto* field = openDialog()->getTextField();

    // The other editor opens a dialog of its own, the newer one.
    focus(*other);
    openOthersMenu(Toolbar::saveButton);
    clickMenuItem(saveAsNewLine);
    auto* otherDialog = other->getToolbar().getDialog();
    ASSERT_NE(otherDialog, nullptr);
    ASSERT_TRUE(xinput::waitFor([&] { return otherDialog->getTextField()->hasKeyboardFocus(false); }));

    // Back in the first window (a click on its dialog's card), with no control focused, a key stays in
    // its dialog, and a click on the application's button behind it is held.
    focus(*app);
    ASSERT_TRUE(xinput::waitFor([&] { return field->hasKeyboardFocus(false); }));
    const auto text = field->getText(), otherText = otherDialog->getTextField()->getText();
    peer().handleFocusLoss();
    EXPECT_TRUE(peer().handleKeyPress(juce::KeyPress('z', {}, 'z')));
    EXPECT_EQ(field->getText(), text + "z");
    EXPECT_TRUE(app->keysSeen.isEmpty());
    xinput::click(app->settings, app->settings.getLocalBounds().getCentre().toFloat());
    deliverPendingMessages();
    EXPECT_EQ(app->clicks, 0);

    // And the other window's dialog takes its own keys again.
    focus(*other);
    xinput::tapKey("w");
    EXPECT_TRUE(xinput::waitFor([&] { return otherDialog->getTextField()->getText() == otherText + "w"; }));
    EXPECT_EQ(field->getText(), text + "z");
}

// A dialog that opens while another window has the focus (a notice after a late result) never takes it;
// it has the focus once its own window gets it.
TEST_F(TwoEditors, ADialogOpenedElsewhereLeavesTheFocusWhereItIs)
{
    focus(*other);
    toolbar().showNotice("Late", "A result that arrived while the other window had the focus.");
    auto* notice = toolbar().getDialog();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(xinput::waitFor([&] { return notice->getAlpha() == 1.0f; }));
    xinput::settle(1500); // longer than a dialog opened after a menu asks without the window's focus
    EXPECT_TRUE(other->getPeer()->isFocused());
    EXPECT_FALSE(peer().isFocused()) << "the dialog took the focus";

    focus(*app);
    EXPECT_TRUE(xinput::waitFor([&] { return notice->hasKeyboardFocus(false); }));
    xinput::tapKey("Escape");
    EXPECT_TRUE(xinput::waitFor([&] { return notice->isClosing(); }));
}
