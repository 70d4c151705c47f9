#include "qs/Dialog.h"

#include "qs/TextFit.h"

#include <cmath>

namespace qs
{
namespace
{
const juce::Colour cardFill(0xfff9f9f9), cardOutline(0xffe5e5e5), titleColour(0xff000000),
    messageColour(0xff6e6e73), noteColour(0xff8e8e93), textColour(0xff1d1d1f), fieldOutline(0xffd7d7d7),
    selectionColour(0x473d8ff2), confirmColour(0xff1d1d1f), destructiveColour(0xffd93b30);

constexpr float cardWidth = 300.0f, margin = 14.0f, textWidth = 272.0f;
constexpr int focusAskTicksWithoutWindowFocus = 60; // about a second at 16 ms

// What may still be typed: nothing that makes the text longer than the character or byte limit, and no
// control characters. A typed text replaces the selection, so the selection does not count.
class NameLengthFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto text = editor.getText();
        const auto selection = editor.getHighlightedRegion();
        const auto kept = text.substring(0, selection.getStart()) + text.substring(selection.getEnd());
        int characters = kept.length();
        int bytes = (int)kept.getNumBytesAsUTF8();
        juce::String accepted;
        for (auto p = newInput.getCharPointer(); !p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c < 32 || c == 0x7f)
                continue;
            const auto one = juce::String::charToString(c);
            const int size = (int)one.getNumBytesAsUTF8();
            if (characters + 1 > Dialog::maxTextCharacters || bytes + size > Dialog::maxTextBytes)
                break;
            accepted << one;
            ++characters;
            bytes += size;
        }
        return accepted;
    }
};

// The system's shortcut that closes the window in front: Alt+F4 on Windows (elsewhere a window manager's,
// which takes it before the window sees it). A dialog never holds it, so the host's window still closes.
bool isCloseWindowKey(const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::F4Key && key.getModifiers().isAltDown();
}

bool isCloseWindowKeyDown()
{
    return juce::KeyPress(juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0).isCurrentlyDown();
}

juce::Colour lighter(juce::Colour c)
{
    const auto channel = [](juce::uint8 v)
    { return (juce::uint8)juce::roundToInt(255.0 - (255.0 - v) * 0.8474576); };
    return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
}

juce::Colour darker(juce::Colour c)
{
    const auto channel = [](juce::uint8 v) { return (juce::uint8)juce::roundToInt(v * 0.8); };
    return juce::Colour(channel(c.getRed()), channel(c.getGreen()), channel(c.getBlue()), c.getAlpha());
}
} // namespace

Dialog::Dialog(Options o, juce::Typeface::Ptr t)
    : options(std::move(o)), typeface(std::move(t)), confirmText(options.confirmText)
{
    setWantsKeyboardFocus(true);
    setAlpha(0.0f); // fades in
    if (options.message.isNotEmpty())
    {
        juce::AttributedString text;
        text.setWordWrap(juce::AttributedString::byWord);
        text.append(options.message, fontOf(typeface, 12.5f), messageColour);
        messageLayout.createLayout(text, textWidth);
        messageHeight = messageLayout.getHeight();
    }

    if (options.hasTextField)
    {
        addAndMakeVisible(field);
        for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                        juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
            field.setColour(id, juce::Colours::transparentBlack);
        field.setColour(juce::TextEditor::textColourId, textColour);
        field.setColour(juce::TextEditor::highlightedTextColourId, textColour);
        field.setColour(juce::CaretComponent::caretColourId, textColour);
        field.setColour(juce::TextEditor::highlightColourId, selectionColour);
        field.setFont(fontOf(typeface, 13.5f));
        field.setIndents(0, 0);
        field.setBorder({});
        field.setJustification(juce::Justification::centredLeft);
        field.setMultiLine(false);
        field.setInputFilter(new NameLengthFilter(), true);
        field.setText(options.text, false);
        field.setCaretPosition(field.getTotalNumChars());
        field.onTextChange = [this] { validate(); };
    }

    validate();
    startTimer(16);
}

Dialog::~Dialog()
{
    if (isCurrentlyModal(false))
        exitModalState(0);
}

juce::Component& Dialog::getFocusTarget() noexcept
{
    return options.hasTextField ? static_cast<juce::Component&>(field) : *this;
}

juce::String Dialog::getShownTitle() const
{
    return fitWithEllipsis(options.title, fontOf(typeface, 14.0f), textWidth);
}

void Dialog::validate()
{
    const bool hadNote = note.isNotEmpty();
    const auto hadConfirmText = confirmText;
    if (options.validate)
    {
        const auto verdict = options.validate(field.getText());
        note = verdict.note;
        confirmText = verdict.confirmText;
        confirmAllowed = verdict.canConfirm;
    }
    else
        confirmAllowed = true;
    // The card grows with the note, and the buttons' widths follow the confirm button's text.
    if (hadNote != note.isNotEmpty() || hadConfirmText != confirmText)
        layOut();
    repaint();
}

void Dialog::resized()
{
    layOut();
}

void Dialog::layOut()
{
    float h = 32.0f;
    if (options.message.isNotEmpty())
        h += messageHeight + 6.0f;
    if (options.hasTextField)
        h += 38.0f + (note.isNotEmpty() ? 20.0f : 0.0f);
    h += 50.0f;
    const float w = (float)getWidth(), fullHeight = (float)getHeight();
    card = {w / 2.0f - cardWidth / 2.0f, 0.4f * fullHeight - h / 2.0f, cardWidth, h};

    const auto buttonFont = fontOf(typeface, 13.0f);
    const float buttonTop = card.getBottom() - 12.0f - 26.0f;
    const float confirmWidth = buttonFont.getStringWidthFloat(confirmText) + 28.0f;
    confirmButton = {card.getRight() - margin - confirmWidth, buttonTop, confirmWidth, 26.0f};
    cancelButton = {};
    if (options.cancelText.isNotEmpty())
    {
        const float cancelWidth = buttonFont.getStringWidthFloat(options.cancelText) + 28.0f;
        cancelButton = {confirmButton.getX() - 8.0f - cancelWidth, buttonTop, cancelWidth, 26.0f};
    }
    if (options.hasTextField)
        field.setBounds(
            juce::Rectangle<float>(card.getX() + 23.0f, card.getY() + 43.0f, 254.0f, 26.0f).toNearestInt());
}

void Dialog::paint(juce::Graphics& g)
{
    juce::Path shape;
    shape.addRoundedRectangle(card, 7.0f);
    juce::DropShadow(juce::Colour(0x29000000), 12, {0, 3}).drawForPath(g, shape);
    g.setColour(cardFill);
    g.fillPath(shape);
    g.setColour(cardOutline);
    g.strokePath(shape, juce::PathStrokeType(1.0f));

    const float left = card.getX() + margin;
    g.setColour(titleColour);
    g.setFont(fontOf(typeface, 14.0f));
    g.drawText(getShownTitle(), juce::Rectangle<float>(left, card.getY() + 14.0f, textWidth, 18.0f),
               juce::Justification::centredLeft, false);

    float below = card.getY() + 32.0f;
    if (options.message.isNotEmpty())
    {
        messageLayout.draw(g, {left, card.getY() + 38.0f, textWidth, messageHeight});
        below = card.getY() + 38.0f + messageHeight;
    }

    if (options.hasTextField)
    {
        const juce::Rectangle<float> box(left, below + 10.0f, textWidth, 28.0f);
        g.setColour(juce::Colours::white);
        g.fillRoundedRectangle(box, 6.0f);
        g.setColour(fieldOutline);
        g.drawRoundedRectangle(box.reduced(0.5f), 6.0f, 1.0f);
        if (note.isNotEmpty())
        {
            const auto noteFont = fontOf(typeface, 11.5f);
            g.setColour(noteColour);
            g.setFont(noteFont);
            g.drawText(fitWithEllipsis(note, noteFont, textWidth),
                       juce::Rectangle<float>(left, box.getY() + 30.0f, textWidth, 18.0f),
                       juce::Justification::centredLeft, false);
        }
    }

    g.setFont(fontOf(typeface, 13.0f));
    if (!cancelButton.isEmpty())
    {
        const float alpha = hovered == 2 ? (pressed == 2 ? 0.14f : 0.09f) : 0.06f;
        g.setColour(juce::Colours::black.withAlpha(alpha));
        g.fillRoundedRectangle(cancelButton, 6.0f);
        g.setColour(textColour);
        g.drawText(options.cancelText, cancelButton, juce::Justification::centred, false);
    }

    auto colour = options.destructive ? destructiveColour : confirmColour;
    if (!confirmAllowed)
        colour = colour.withAlpha((juce::uint8)0x4c);
    if (hovered == 1)
        colour = pressed == 1 ? darker(colour) : lighter(colour);
    g.setColour(colour);
    g.fillRoundedRectangle(confirmButton, 6.0f);
    g.setColour(juce::Colours::white);
    g.drawText(confirmText, confirmButton, juce::Justification::centred, false);
}

int Dialog::buttonAt(juce::Point<float> p) const
{
    if (confirmButton.contains(p))
        return 1;
    if (!cancelButton.isEmpty() && cancelButton.contains(p))
        return 2;
    return 0;
}

void Dialog::setHovered(int index)
{
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void Dialog::mouseMove(const juce::MouseEvent& e)
{
    setHovered(buttonAt(e.position));
}

void Dialog::mouseExit(const juce::MouseEvent&)
{
    setHovered(0);
}

void Dialog::mouseDown(const juce::MouseEvent& e)
{
    setHovered(buttonAt(e.position));
    pressed = hovered;
    if (!card.contains(e.position))
        cancel();
    repaint();
}

void Dialog::mouseUp(const juce::MouseEvent& e)
{
    setHovered(buttonAt(e.position));
    const int taken = pressed;
    pressed = 0;
    if (taken != 0 && taken == hovered)
    {
        if (taken == 1 && confirmAllowed)
            confirm();
        else if (taken == 2)
            cancel();
    }
    repaint();
}

bool Dialog::handleConfirmOrCancelKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code != juce::KeyPress::escapeKey && code != juce::KeyPress::returnKey)
        return false;
    if (!key.getModifiers().isAnyModifierKeyDown())
    {
        if (code == juce::KeyPress::escapeKey)
            cancel();
        else if (confirmAllowed)
            confirm();
    }
    return true;
}

bool Dialog::NameField::keyPressed(const juce::KeyPress& key)
{
    if (isCloseWindowKey(key))
        return false;
    return owner.handleConfirmOrCancelKey(key) || juce::TextEditor::keyPressed(key);
}

bool Dialog::NameField::keyStateChanged(bool isKeyDown)
{
    return !isCloseWindowKeyDown() && juce::TextEditor::keyStateChanged(isKeyDown);
}

bool Dialog::keyPressed(const juce::KeyPress& key)
{
    if (isCloseWindowKey(key))
        return false;
    if (handleConfirmOrCancelKey(key))
        return true;
    // A key that reached the dialog (or, through the modal state, a control behind it) while the field
    // had lost the focus: the field takes the focus back and the key.
    if (options.hasTextField && !closing && !field.hasKeyboardFocus(false))
    {
        field.grabKeyboardFocus();
        field.keyPressed(key);
    }
    return true; // nothing typed into the dialog reaches the editor or the host
}

bool Dialog::keyStateChanged(bool)
{
    return !isCloseWindowKeyDown();
}

void Dialog::parentHierarchyChanged()
{
    focusPending = true;
    focusAskTicks = options.afterMenu ? focusAskTicksWithoutWindowFocus : 0;
    updateModalState();
}

void Dialog::focusGained(FocusChangeType)
{
    if (getFocusTarget().hasKeyboardFocus(false))
        focusPending = false;
    updateModalState();
}

void Dialog::focusLost(FocusChangeType)
{
    updateModalState();
}

void Dialog::focusOfChildComponentChanged(FocusChangeType)
{
    // The field gets the focus back with its window, and loses it with the window, at once: the modal
    // state follows before any key of the window is handled.
    if (getFocusTarget().hasKeyboardFocus(false))
        focusPending = false;
    updateModalState();
}

bool Dialog::shouldBeModal() const
{
    if (closing || getParentComponent() == nullptr)
        return false;
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    // The framework's modal state is the whole process's: when any other modal component (another
    // window's menu or dialog) closes, it brings the windows of those still modal to the front and gives
    // them the focus, and only the newest decides what is held. So only the window with the focus has a
    // modal dialog; right after a menu of its own it may still be getting the focus back.
    return peer->isFocused() || (focusPending && focusAskTicks > 0);
}

void Dialog::updateModalState()
{
    const bool modal = shouldBeModal();
    if (modal && !isCurrentlyModal(false))
        enterModalState(false);
    else if (!modal && isCurrentlyModal(false))
        exitModalState(0);
}

bool Dialog::canModalEventBeSentToComponent(const juce::Component* target)
{
    // Only this dialog's own window is held; another editor's window, or a menu's, takes input as usual.
    return target == nullptr || target->getTopLevelComponent() != getTopLevelComponent();
}

void Dialog::inputAttemptWhenModal()
{
    // A click on something behind the card in the same window (a host's or a stand-alone app's control):
    // no sound, and the keyboard stays here.
    if (!closing && isShowing())
        getFocusTarget().grabKeyboardFocus();
}

void Dialog::confirm()
{
    finish(true);
}

void Dialog::cancel()
{
    finish(false);
}

void Dialog::finish(bool confirming)
{
    if (closing)
        return;
    closing = true;
    if (isCurrentlyModal(false))
        exitModalState(0);
    setInterceptsMouseClicks(false, false);
    field.setEnabled(false);
    const auto text = field.getText();
    if (confirming && options.onConfirm)
        juce::MessageManager::callAsync([callback = std::move(options.onConfirm), text] { callback(text); });
    options.onConfirm = nullptr;
}

void Dialog::keepFocus()
{
    updateModalState();
    if (closing || !isShowing())
        return;
    auto& target = getFocusTarget();
    if (target.hasKeyboardFocus(false))
    {
        focusPending = false;
        return;
    }
    // Asked again on every tick: a request made while the window is still getting the focus back from a
    // closing menu fails, and a window that regains the focus hands it to whatever had it when the focus
    // left (a control behind the dialog), not to the field. A window that does not have the focus is only
    // asked shortly after a menu of its own has closed, so the dialog never takes the focus from the host
    // or another window.
    auto* peer = getPeer();
    const bool windowFocused = peer != nullptr && peer->isFocused();
    if (windowFocused || (focusPending && focusAskTicks > 0))
        target.grabKeyboardFocus();
    if (focusAskTicks > 0)
        --focusAskTicks;
    if (target.hasKeyboardFocus(false))
        focusPending = false;
}

void Dialog::timerCallback()
{
    keepFocus();

    const float target = closing ? 0.0f : 1.0f;
    const float before = opacity;
    opacity += (target - opacity) * (1.0f - std::exp(-(1.0f / 60.0f) / 0.035f));
    if (std::abs(target - opacity) < 0.002f)
        opacity = target;
    if (juce::roundToInt(before * 255.0f) != juce::roundToInt(opacity * 255.0f))
        setAlpha(opacity);

    if (closing && opacity <= 0.0f)
    {
        stopTimer();
        setVisible(false);
    }
}
} // namespace qs
