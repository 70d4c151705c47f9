#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qs
{
// An in-editor modal card over the whole editor: a title, an optional message, an optional one-line text
// field with a note under it, and one or two buttons. It fades in and out and reports the user's
// confirmation through a callback that runs after the dialog has started closing. It never deletes itself.
// While it is open it holds its window's keyboard: its text field (or the dialog) keeps asking for the
// focus until it has it and again whenever the window gets the focus back. The dialog is modal only while
// its own window has the focus, and then for that window only, so a key typed there reaches nothing behind
// it, while other windows of the process (another editor's, with a dialog of its own) stay free and the
// framework never hands the focus back to this window when another window's menu or dialog closes.
class Dialog : public juce::Component, private juce::Timer
{
public:
    struct Verdict
    {
        juce::String note, confirmText;
        bool canConfirm = true;
    };

    struct Options
    {
        juce::String title, message, text;
        juce::String confirmText = "OK";
        juce::String cancelText = "Cancel"; // empty: no cancel button
        bool hasTextField = false;
        bool destructive = false;
        // Opened from a menu of the same window that has just closed: the window is getting the focus
        // back, so for a short while the dialog asks for it even before the window has it.
        bool afterMenu = false;
        std::function<Verdict(const juce::String&)> validate;
        std::function<void(const juce::String&)> onConfirm;
    };

    // Names typed into the field stop at this many characters and UTF-8 bytes.
    static constexpr int maxTextCharacters = 64, maxTextBytes = 224;

    Dialog(Options options, juce::Typeface::Ptr typeface);
    ~Dialog() override;

    void confirm(); // when confirming is allowed
    void cancel();

    bool isClosing() const noexcept { return closing; }
    bool canConfirm() const noexcept { return confirmAllowed; }
    const juce::String& getNote() const noexcept { return note; }
    const juce::String& getConfirmText() const noexcept { return confirmText; }
    juce::String getShownTitle() const;
    juce::TextEditor* getTextField() noexcept { return options.hasTextField ? &field : nullptr; }
    // What should have the keyboard focus while the dialog is open: the text field, or the dialog.
    juce::Component& getFocusTarget() noexcept;
    const Options& getOptions() const noexcept { return options; }

    juce::Rectangle<float> getCardBounds() const noexcept { return card; }
    juce::Rectangle<float> getConfirmBounds() const noexcept { return confirmButton; }
    juce::Rectangle<float> getCancelBounds() const noexcept { return cancelButton; } // empty without one

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    bool keyStateChanged(bool isKeyDown) override;
    void parentHierarchyChanged() override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    bool canModalEventBeSentToComponent(const juce::Component* target) override;
    void inputAttemptWhenModal() override;

private:
    // The one-line field. Return and Escape act only without modifiers and are consumed either way (the
    // framework's text editor takes Shift+Escape for Escape).
    class NameField : public juce::TextEditor
    {
    public:
        explicit NameField(Dialog& d) : owner(d) {}
        bool keyPressed(const juce::KeyPress&) override;
        bool keyStateChanged(bool isKeyDown) override;

    private:
        Dialog& owner;
    };

    bool handleConfirmOrCancelKey(const juce::KeyPress&);
    bool shouldBeModal() const;
    void updateModalState();
    void keepFocus();
    void timerCallback() override;
    void validate();
    void layOut();
    void finish(bool confirming);
    int buttonAt(juce::Point<float>) const;
    void setHovered(int index);

    Options options;
    juce::Typeface::Ptr typeface;
    NameField field{*this};
    juce::String note, confirmText;
    bool confirmAllowed = true;
    int hovered = 0, pressed = 0;
    float opacity = 0.0f;
    bool closing = false, focusPending = true;
    // Ticks left in which the focus is asked for even while the window does not have it (after a menu of
    // the window, which is getting the focus back); otherwise only a focused window is asked.
    int focusAskTicks = 0;

    juce::TextLayout messageLayout;
    float messageHeight = 0.0f;
    juce::Rectangle<float> card, confirmButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Dialog)
};
} // namespace qs
