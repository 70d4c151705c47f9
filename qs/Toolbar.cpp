/*
 * Turns pointer input on a strip of buttons into session operations, menus and dialogs, and keeps
 * the strip in step with the session. Mouse handlers record which button is hovered or pressed and
 * pass clicks to runAction; the rest happens in tick, run by the timer and after each action.
 * There a fresh session summary is compared with the last one, the hover, press and slot-thumb
 * levels move on, and a repaint, the next timer rate and a due tip follow. Tip and dialog are
 * placed in the toolbar's parent, so the destructor takes them out again.
 */
#include "qs/Toolbar.h"

#include <cmath>

namespace qs
{
namespace
{
double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

constexpr double tipDelay = 0.7;
// As a start time this lies so far ahead that now - hoverStart stays negative and no tip comes
// due.
constexpr double never = 1.0e12;

// value + (target - value)(1 - e^(-dt/tau)), snapped to the target once within 0.002. True while short.
bool approach(float& value, float target, double dt, double tau)
{
    // With dt 0.016 and tau 0.04 each step covers about a third of what is left: 0, 0.33, 0.55.
    // Using the elapsed time keeps the speed the same at either timer rate.
    value += (target - value) * (float)(1.0 - std::exp(-dt / tau));
    // Without the snap the value would creep on for a long time and hold the timer at its fast
    // rate.
    if (std::abs(target - value) < 0.002f)
        value = target;
    return value != target;
}

bool differs(const Session::Summary& a, const Session::Summary& b)
{
    return a.displayName != b.displayName || a.edited != b.edited || a.canUndo != b.canUndo ||
           a.canRedo != b.canRedo || a.activeSlot != b.activeSlot || a.changeCount != b.changeCount;
}
} // namespace

Toolbar::Toolbar(Session& s, Options o) : session(s), options(std::move(o)), tip(options.typeface)
{
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    tip.setAlwaysOnTop(true);
    tip.setInterceptsMouseClicks(false, false);
    tip.setVisible(false);
    // Starts at the active slot, so the thumb doesn't slide there when the toolbar opens.
    thumb = (float)session.getActiveSlot();
    // The first tick also starts the timer.
    tickNow();
}

Toolbar::~Toolbar()
{
    // A menu of ours still open would outlive the editor on the screen. Escape closes it (and any submenu)
    // at once, as the user would; its result then finds the toolbar gone and is dropped.
    if (auto* window = menuWindow.getComponent(); window != nullptr && menuOpen)
    {
        window->setLookAndFeel(nullptr);
        window->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    }
    if (auto* parent = tip.getParentComponent())
        parent->removeChildComponent(&tip);
    if (dialog != nullptr)
        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent(dialog.get());
    dialog.reset();
}

//==============================================================================
float Toolbar::getLogoWidth() const
{
    if (!options.logo.isValid() || options.logo.getHeight() <= 0)
        return 40.0f;
    // Scales the logo to a height of 15: one of 300 by 60 is 75 wide.
    return (float)options.logo.getWidth() * 15.0f / (float)options.logo.getHeight();
}

// Undo and redo are placed from the logo, the preset group from the centre and the rest from the
// right edge. At width 800 the name spans 274 to 526, with previous and next touching its ends.
juce::Rectangle<float> Toolbar::getButtonBounds(int index) const
{
    const float w = (float)getWidth(), l = getLogoWidth(), mid = w / 2.0f;
    switch (index)
    {
    case undoButton:
        return {l + 30.5f, 4.0f, 26.0f, 22.0f};
    case redoButton:
        return {l + 58.5f, 4.0f, 26.0f, 22.0f};
    case previousButton:
        return {mid - 150.0f, 4.0f, 24.0f, 22.0f};
    case nameButton:
        return {mid - 126.0f, 4.0f, 252.0f, 22.0f};
    case nextButton:
        return {mid + 126.0f, 4.0f, 24.0f, 22.0f};
    case slotAButton:
        return {w - 154.5f, 6.0f, 24.0f, 18.0f};
    case slotBButton:
        return {w - 130.5f, 6.0f, 24.0f, 18.0f};
    case copyButton:
        return {w - 100.5f, 4.0f, 26.0f, 22.0f};
    case saveButton:
        return {w - 62.0f, 4.0f, 26.0f, 22.0f};
    case moreButton:
        return {w - 34.0f, 4.0f, 26.0f, 22.0f};
    default:
        return {};
    }
}

int Toolbar::buttonAt(juce::Point<float> p) const
{
    for (int i = 1; i <= numButtons; ++i)
    {
        auto r = getButtonBounds(i);
        // Slots grow from 18 to 22 high to match the others. The half pixel at the sides makes
        // neighbours such as previous and name overlap slightly, and the first match in index
        // order wins.
        r = (i == slotAButton || i == slotBButton) ? r.expanded(0.0f, 2.0f) : r.expanded(0.5f, 0.0f);
        if (r.contains(p))
            return i;
    }
    return noButton;
}

bool Toolbar::isButtonEnabled(int index) const
{
    if (index == undoButton)
        return session.canUndo();
    if (index == redoButton)
        return session.canRedo();
    return true;
}

juce::String Toolbar::getTipText(int index) const
{
    switch (index)
    {
    case undoButton:
    case redoButton:
    {
        const auto summary = session.getSummary();
        const bool undo = index == undoButton;
        if (!(undo ? summary.canUndo : summary.canRedo))
            return undo ? "Nothing to undo" : "Nothing to redo";
        const auto& what = undo ? summary.undoDescription : summary.redoDescription;
        const juce::String verb = undo ? "Undo" : "Redo";
        return what.isEmpty() ? verb : verb + " " + what;
    }
    case previousButton:
        return "Previous preset";
    case nameButton:
        return "Presets";
    case nextButton:
        return "Next preset";
    case slotAButton:
        return "Settings A";
    case slotBButton:
        return "Settings B";
    case copyButton:
        return session.getActiveSlot() == 0 ? "Copy A to B" : "Copy B to A";
    case saveButton:
        return "Save preset";
    case moreButton:
        return "More";
    default:
        return {};
    }
}

//==============================================================================
void Toolbar::runAction(int index)
{
    switch (index)
    {
    case undoButton:
        session.undo();
        break;
    case redoButton:
        session.redo();
        break;
    case previousButton:
        session.stepPreset(-1);
        break;
    case nameButton:
        showPresetMenu();
        break;
    case nextButton:
        session.stepPreset(1);
        break;
    case slotAButton:
        session.selectSlot(0);
        break;
    case slotBButton:
        session.selectSlot(1);
        break;
    case copyButton:
        session.copyToOtherSlot();
        break;
    case saveButton:
        showSaveMenu();
        break;
    case moreButton:
        showMoreMenu();
        break;
    default:
        return;
    }
    // Shows the result at once instead of at the next timer tick.
    tickNow();
}

void Toolbar::hideTip()
{
    tip.setVisible(false);
    tipButton = noButton;
}

// Stands in for mouse events: tick calls it while a menu is open and when a dialog has just
// closed.
void Toolbar::hoverFromPointer()
{
    int hit = noButton;
    if (isShowing())
    {
        const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        // Only where the toolbar itself is the topmost thing under the pointer (not a dialog over it).
        if (juce::Desktop::getInstance().findComponentAt(screen.roundToInt()) == this)
            hit = buttonAt(getLocalPoint(nullptr, screen));
    }
    if (hit != hoveredButton)
    {
        hoveredButton = hit;
        hoverStart = secondsNow();
        hideTip();
    }
}

void Toolbar::mouseMove(const juce::MouseEvent& e)
{
    const int hit = buttonAt(e.position);
    if (hit == hoveredButton)
        return;
    // Reached only on a change of button, so the tip delay counts from arrival there and small
    // moves don't restart it.
    hoveredButton = hit;
    hoverStart = secondsNow();
    if (tipButton != noButton)
    {
        hideTip();
        if (hit != noButton)
            hoverStart -= tipDelay; // moving along the strip: the next tip follows at once
    }
}

void Toolbar::mouseEnter(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void Toolbar::mouseExit(const juce::MouseEvent&)
{
    hoveredButton = noButton;
    hideTip();
}

void Toolbar::mouseDown(const juce::MouseEvent& e)
{
    hideTip();
    hoverStart = never; // no tip until the mouse moves on to another button
    const int hit = buttonAt(e.position);
    hoveredButton = hit;
    if (hit == noButton || !isButtonEnabled(hit))
        return;
    pressedButton = hit;
    pressLevel[(size_t)hit] = 1.0f;
    repaint();
    // Menus and slots act on the press. Undo, redo, previous, next and copy wait for mouseUp, so
    // sliding off before the release cancels them.
    if (hit == nameButton || hit == slotAButton || hit == slotBButton || hit == saveButton ||
        hit == moreButton)
        runAction(hit);
}

void Toolbar::mouseDrag(const juce::MouseEvent& e)
{
    hoveredButton = buttonAt(e.position);
}

void Toolbar::mouseUp(const juce::MouseEvent& e)
{
    const int taken = pressedButton;
    // While a menu is open its button stays the pressed one, which lets tick keep it lit.
    if (!menuOpen)
        pressedButton = noButton;
    const int hit = buttonAt(e.position);
    if ((taken == undoButton || taken == redoButton || taken == previousButton || taken == nextButton ||
         taken == copyButton) &&
        taken == hit)
        runAction(taken);
    hoveredButton = hit;
}

void Toolbar::parentHierarchyChanged()
{
    // The tip leaves the old parent when the toolbar moves to another; tick adds it to the new one
    // when a tip is next due.
    if (auto* tipParent = tip.getParentComponent(); tipParent != nullptr && tipParent != getParentComponent())
        tipParent->removeChildComponent(&tip);
}

//==============================================================================
void Toolbar::timerCallback()
{
    tickNow();
}

void Toolbar::tickNow()
{
    tick(secondsNow());
}

void Toolbar::tick(double now)
{
    // The first tick assumes 1/30 s. Later steps are capped at 0.1 s, so after a pause the
    // animations carry on rather than jump to their end.
    const double dt = lastTick < 0.0 ? 1.0 / 30.0 : juce::jlimit(0.0, 0.1, now - lastTick);
    lastTick = now;

    if (menuOpen)
        hoverFromPointer();

    bool due = false;
    auto summary = session.getSummary();
    if (!seenValid || differs(summary, seen))
        due = true;
    seen = std::move(summary);
    seenValid = true;

    bool moved = false, animating = false;
    for (int i = 1; i <= numButtons; ++i)
    {
        const auto index = (size_t)i;
        const float hoverTarget =
            (i == hoveredButton && (pressedButton == noButton || pressedButton == i)) ? 1.0f : 0.0f;
        const float pressTarget = (i == pressedButton && (i == hoveredButton || menuOpen)) ? 1.0f : 0.0f;
        const float hoverBefore = hoverLevel[index], pressBefore = pressLevel[index];
        // The |= calls approach even when animating is already true; a || would skip the remaining
        // buttons. Lighting up is faster (0.04) than fading (0.09).
        animating |=
            approach(hoverLevel[index], hoverTarget, dt, hoverTarget > hoverLevel[index] ? 0.04 : 0.09);
        if (pressTarget > pressLevel[index])
            pressLevel[index] = pressTarget;
        else
            animating |= approach(pressLevel[index], pressTarget, dt, 0.06);
        // Compares values rather than relying on animating, because the step that lands on the
        // target returns false and still needs a repaint.
        moved |= hoverLevel[index] != hoverBefore || pressLevel[index] != pressBefore;
    }
    const float thumbBefore = thumb;
    animating |= approach(thumb, (float)seen.activeSlot, dt, 0.045);
    moved |= thumb != thumbBefore;

    if (moved || due)
        repaint();
    // About 60 ticks a second while something moves, else about 30. The timer goes on at rest,
    // since polling the summary is how session changes made elsewhere are noticed.
    const int interval = animating ? 16 : 33;
    // Restarting at every tick would reset the countdown each time.
    if (!isTimerRunning() || getTimerInterval() != interval)
        startTimer(interval);

    // A dialog that is closing counts as closed here, so hover returns at once. dialogShowing
    // below still counts it, so tips wait until it is gone.
    const bool dialogOpen = dialog != nullptr && dialog->isVisible() && !dialog->isClosing();
    if (dialogWasOpen && !dialogOpen)
        hoverFromPointer();
    dialogWasOpen = dialogOpen;

    auto* parent = getParentComponent();
    const bool dialogShowing = dialog != nullptr && dialog->isVisible();
    if (hoveredButton != noButton && pressedButton == noButton && !menuOpen && !dialogShowing &&
        tipButton == noButton && parent != nullptr && now - hoverStart > tipDelay)
    {
        const auto text = getTipText(hoveredButton);
        if (text.isNotEmpty())
        {
            if (tip.getParentComponent() != parent)
                parent->addChildComponent(tip);
            // The anchor is in the parent's coordinates, at 33 just below the buttons, which end
            // at 26.
            const auto anchor = parent->getLocalPoint(
                this, juce::Point<float>(getButtonBounds(hoveredButton).getCentreX(), 33.0f));
            tip.show(text, anchor, parent->getLocalBounds());
            tip.setVisible(true);
            tip.toFront(false);
            tipButton = hoveredButton;
        }
    }
}

//==============================================================================
void Toolbar::showDialog(Dialog::Options dialogOptions)
{
    hideTip();
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // One dialog at a time: the old one is taken off its parent before it is replaced.
    if (dialog != nullptr)
        if (auto* oldParent = dialog->getParentComponent())
            oldParent->removeChildComponent(dialog.get());
    dialogOptions.afterMenu = inMenuResult;
    dialog = std::make_unique<Dialog>(std::move(dialogOptions), options.typeface);
    parent->addAndMakeVisible(*dialog);
    dialog->setBounds(parent->getLocalBounds());
    // The focus only within a window that has it, or after a menu of ours (the window is getting it back).
    auto* peer = getPeer();
    dialog->toFront(inMenuResult || (peer != nullptr && peer->isFocused()));
}

// Goes through showDialog, so it takes the place of a dialog already open.
void Toolbar::showNotice(const juce::String& title, const juce::String& message)
{
    Dialog::Options notice;
    notice.title = title;
    notice.message = message;
    notice.confirmText = "OK";
    notice.cancelText = {};
    showDialog(std::move(notice));
}
} // namespace qs
