/*
 * Turns mouse input on the panel into changes of the plug-in's parameters and keeps the state that
 * the painter draws. The mouse handlers find the control under a point with hitTarget(). A knob or
 * the lever opens a gesture with the host on press, follows the pointer through dragValue and
 * closes the gesture in endDrag(), while a toggle sends a whole gesture at once. The members
 * touch() sets record which control moved last and when. While the intro runs, presses, drags and
 * the wheel are ignored, and a double click ends it.
 */
#include "funview/FunView.h"

#include "funview/Art.h"

#include "funview/PanelPainter.h"

#include <cmath>
#include <utility>

namespace
{
// A lever value v sits at y = leverBase - leverTravel * v, so 0 is at 398, 0.5 at 248 and 1 at 98.
constexpr float leverX = 678.0f, leverBase = 398.0f, leverTravel = 300.0f;
// A press further than this from the lever's drawn place makes it jump to the pointer; a nearer
// one grabs it where it is.
constexpr float leverJumpDistance = 11.0f;

// The left and top edges belong to the box, the right and bottom ones do not, so two boxes sharing
// an edge never both claim a point.
bool inside(float x, float y, float left, float top, float w, float h)
{
    return x >= left && x < left + w && y >= top && y < top + h;
}

float distance(float x, float y, float cx, float cy)
{
    return std::hypot(x - cx, y - cy);
}
} // namespace

FunView::FunView(BoomCurlAudioProcessor& p) : processor(p)
{
    // An opaque component promises to cover its whole area: nothing behind it is drawn first.
    setOpaque(true);
    amountParam = parameter(boomcurl::ParamIds::amount);
    modeParam = parameter(boomcurl::ParamIds::mode);
    phaseParam = parameter(boomcurl::ParamIds::phase);
    bypassParam = parameter(boomcurl::ParamIds::bypass);
    safetyParam = parameter(boomcurl::ParamIds::safety);

    // The first frame shows the current state: nothing glides in.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& place = panelControlTable[i];
        auto& c = controls[i];
        c.id = place.id;
        c.parameterId = place.parameterId;
        c.centreX = place.centreX;
        c.centreY = place.centreY;
        c.large = place.large;
        controlParams[i] = parameter(place.parameterId);
        c.shownValue = normalised(controlParams[i]);
    }
    amountDisplay = amountPlain();
    modeDisplay = normalised(modeParam) > 0.5f ? 1.0f : 0.0f;
    phaseDisplay = normalised(phaseParam) > 0.5f ? 1.0f : 0.0f;
    // Bypass is drawn the other way round: a parameter above 0.5 means the cable is out.
    plugged = normalised(bypassParam) > 0.5f ? 0.0f : 1.0f;
    lastPlugged = plugged > 0.5f;
    disc.lastWriteIndex = processor.getDisplayRing().writeIndex.load(std::memory_order_acquire);

    painter = std::make_unique<PanelPainter>(*this);

    // Its threads are named "Pool".
    pool = std::make_unique<juce::ThreadPool>(bchw::DiscRenderer::poolThreadsForThisMachine());
    // The disc is handed the pool's raw pointer, so the pool has to exist before it and outlive
    // it.
    discModel = std::make_unique<bchw::Disc>(pool.get(), bchw::DiscRenderer::slicesForThisMachine());
    discModel->setArt(bchw::Art::shared()->disc);
}

FunView::~FunView()
{
    // Closing the panel in the middle of a drag would otherwise leave the host with a gesture that
    // never ends.
    endDrag();
    discModel.reset(); // waits for any slice job its pool threads are still retiring
    pool.reset();
}

void FunView::setReflectionsOn(bool on)
{
    discModel->setReflectionsOn(on);
    repaint(PanelPainter::discArea());
}

void FunView::setSpinOn(bool on)
{
    discModel->setSpinOn(on);
    repaint(PanelPainter::discArea());
}

// Returns null for an id the processor does not have, which is why the code using these pointers
// checks them first.
juce::RangedAudioParameter* FunView::parameter(const char* id) const
{
    return processor.parameters.getParameter(id);
}

float FunView::amountPlain() const
{
    return amountParam != nullptr ? amountParam->convertFrom0to1(amountParam->getValue()) : 0.0f;
}

// The value goes through plain units so that it can be snapped to a legal one. What the parameter
// holds afterwards may therefore differ from v, and callers that add up small steps keep their own
// unsnapped value. The caller has to have a gesture open.
void FunView::setNormalised(juce::RangedAudioParameter* p, float v)
{
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    const auto plain = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, v)));
    p->setValueNotifyingHost(range.convertTo0to1(plain));
}

void FunView::toggle(juce::RangedAudioParameter* p)
{
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.0f : 1.0f);
    p->endChangeGesture();
}

void FunView::setLever(float v)
{
    // The phase follows the movement left after clamping, so pushing on at either end adds
    // nothing. Going from 0.2 to 0.5 advances it by 0.3 * 1.5 pi = 0.45 pi. dragValue must hold
    // the lever's value before the call, or the difference is wrong.
    const float old = dragValue;
    dragValue = juce::jlimit(0.0f, 1.0f, v);
    setNormalised(amountParam, dragValue);
    discModel->motion.advanceReflectionPhase(1.5 * juce::MathConstants<double>::pi * (dragValue - old));
}

void FunView::setLogo(const juce::Image& image)
{
    logo = image;
    painter->logoChanged();
    repaint();
}

void FunView::startIntro()
{
    intro = {};
    intro.running = true;
}

// ---- hit test ----------------------------------------------------------------------------------

float FunView::updateLinkLeft() const
{
    return painter->versionLinkPrefixWidth();
}

// The first match wins, so the order of the tests decides any overlap. Knobs return their index, 0
// or more, and everything else a negative Target.
int FunView::hitTarget(juce::Point<float> p) const
{
    const float x = p.x, y = p.y;
    // The round spot answers in both states, the strip only while the cable is drawn more than
    // half plugged in: (874, 58) lies 24 from the centre and hits only then.
    if (distance(x, y, 874.0f, 34.0f) < 17.0f ||
        (plugged > 0.5f && x >= 862.0f && x < 888.0f && y >= 20.0f && y < 62.0f))
        return hitCable;
    if (inside(x, y, 802.0f, 6.0f, 48.0f, 38.0f))
        return hitSoftClip;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& c = controls[i];
        const float d = distance(x, y, c.centreX, c.centreY);
        // The strip beside a knob is 44 units high and centred 4 below the knob's centre. Large
        // knobs have it on their right, the others on their left.
        const bool onStrip = std::abs(y - c.centreY - 4.0f) < 22.0f;
        if (c.large ? (d < 50.0f || (c.centreX + 66.0f < x && x < c.centreX + 170.0f && onStrip))
                    : (d < 34.0f || (700.0f < x && x < c.centreX - 44.0f && onStrip)))
            return (int)i;
    }
    // The lever's travel, 98 to 398, with 16 units to spare at each end.
    if (std::abs(x - leverX) < 18.0f && 82.0f < y && y < 414.0f)
        return hitLever;
    if (inside(x, y, 360.0f, 462.0f, 180.0f, 30.0f))
        return hitModeToggle;
    if (inside(x, y, 20.0f, 420.0f, 220.0f, 30.0f))
        return hitPhaseToggle;
    if (updateAvailable)
    {
        const float w = updateLinkLeft(), t = painter->updateLinkWidth();
        if (inside(x, y, w + 22.0f, 471.0f, t + 20.0f, 24.0f))
            return hitUpdateLink;
    }
    return hitNothing;
}

// ---- hover ---------------------------------------------------------------------------------------

bool FunView::ignoresPointer(int target) const
{
    // The large knobs and the mode toggle rest while the wavefold is off.
    if (target >= 0)
        return controls[(size_t)target].large && !largeKnobsEnabled();
    // This asks the amount parameter itself, not its gliding display. The lever never rests, so it
    // can always bring the amount back above 0.
    return target == hitModeToggle && !largeKnobsEnabled();
}

void FunView::updateHover(juce::Point<float> p)
{
    auto wanted = juce::MouseCursor::NormalCursor;
    if (!intro.running)
    {
        const int previous = hovered;
        hovered = hitTarget(p);
        knobsEnabledUnderPointer = largeKnobsEnabled();
        if (ignoresPointer(hovered))
            wanted = juce::MouseCursor::NormalCursor; // a control at rest offers nothing to the pointer
        else if (hovered >= 0 || hovered == hitLever)
            wanted = juce::MouseCursor::UpDownResizeCursor;
        else if (hovered != hitNothing)
            wanted = juce::MouseCursor::PointingHandCursor;
        if (hovered != previous)
            repaintChanged();
    }
    if (wanted != cursor)
    {
        cursor = wanted;
        setMouseCursor(wanted);
    }
}

void FunView::mouseMove(const juce::MouseEvent& e)
{
    updateHover(e.position);
}

void FunView::mouseExit(const juce::MouseEvent&)
{
    // An open drag keeps its highlight even when the pointer leaves the panel; the release works
    // out the hover anew.
    if (dragKind == DragKind::none && hovered != hitNothing)
    {
        hovered = hitNothing;
        repaintChanged();
    }
}

// ---- press, drag, release -------------------------------------------------------------------------

void FunView::touch(int flashSlot, double time)
{
    flash[(size_t)flashSlot] = 1.0f;
    lastTouched = flashSlot;
    lastInteraction = time;
}

void FunView::startUnboundedDrag(const juce::MouseEvent& e)
{
    // A finger has no pointer to hide or put back, so unbounded stays false and the release leaves
    // the position alone.
    if (e.source.isTouch())
        return;
    // The framework's screen positions are already divided by its global scale, and it takes them back
    // the same way.
    savedScreenPosition = e.source.getScreenPosition();
    e.source.enableUnboundedMouseMovement(true, false); // hides the pointer while it runs
    unbounded = true;
}

void FunView::mouseDown(const juce::MouseEvent& e)
{
    if (intro.running)
        return;
    if (dragKind != DragKind::none)
        endDrag(); // another pointer pressed while a drag was open
    dragKind = DragKind::none;
    dragIndex = -1;
    // Ownership changes only after endDrag(), which needs the former source to let its pointer
    // free. It is taken before the early returns below, so a press that starts no drag owns its
    // release too.
    dragSource = e.source;
    leverJump = false;
    unbounded = false;
    grabOffset = 0.0f;
    lastMouse = downPosition = e.position;

    // Tested before the left button, because on macOS a control-click is a left press that also
    // asks for a menu.
    if (e.mods.isPopupMenu())
    {
        showHelpMenu(e);
        return;
    }
    if (!e.mods.isLeftButtonDown())
        return;

    const int target = hitTarget(e.position);
    if (target >= 0)
    {
        auto& c = controls[(size_t)target];
        auto* p = controlParams[(size_t)target];
        if (ignoresPointer(target) || p == nullptr)
            return;
        dragKind = DragKind::knob;
        dragIndex = target;
        dragValue = p->getValue();
        p->beginChangeGesture();
        c.pressed = true;
        c.lastPressTime = now;
        touch(c.id, now);
        startUnboundedDrag(e);
    }
    else if (target == hitLever)
    {
        if (amountParam == nullptr)
            return;
        dragKind = DragKind::lever;
        dragValue = amountParam->getValue();
        amountParam->beginChangeGesture();
        // At value 0.5 the lever is drawn at 248. A press at 254 gives an offset of 6 and moves
        // nothing; one at 278 gives 30, so the lever jumps to (398 - 278) / 300 = 0.4 and the
        // offset becomes 0.
        grabOffset = e.position.y - (leverBase - leverTravel * dragValue);
        if (std::abs(grabOffset) > leverJumpDistance)
        {
            setLever((leverBase - e.position.y) / leverTravel);
            leverJump = true;
            grabOffset = 0.0f;
        }
        startUnboundedDrag(e);
        touch(0, now);
    }
    else if (target == hitCable)
        toggle(bypassParam);
    else if (target == hitModeToggle)
    {
        if (!ignoresPointer(target))
            toggle(modeParam);
    }
    else if (target == hitSoftClip)
        toggle(safetyParam);
    else if (target == hitPhaseToggle)
        toggle(phaseParam);
    else if (target == hitUpdateLink)
    {
        if (onUpdateLink)
            onUpdateLink();
    }
    repaintChanged();
}

void FunView::mouseDrag(const juce::MouseEvent& e)
{
    if (intro.running || dragKind == DragKind::none || dragSource != e.source)
        return;
    // Movement is added event by event, so pressing or letting go of shift in mid-drag changes
    // only the speed from there on, without a jump.
    const float fine = e.mods.isShiftDown() ? 0.2f : 1.0f;
    const float dx = e.position.x - lastMouse.x, dy = e.position.y - lastMouse.y;
    lastMouse = e.position;
    if (dragKind == DragKind::knob)
    {
        // Vertical movement is preferred: 10 right and 8 up counts as 8 up, while 10 right and 7
        // up counts as 10 right.
        const float step = std::abs(dy) >= 0.8f * std::abs(dx) ? -dy : dx;
        dragValue = juce::jlimit(0.0f, 1.0f, dragValue + step / 1000.0f * fine);
        setNormalised(controlParams[(size_t)dragIndex], dragValue);
        touch(controls[(size_t)dragIndex].id, now);
    }
    else
    {
        // The full range takes 1200 units of pointer movement against 300 of drawn travel, so the
        // lever moves a quarter as far as the pointer: 60 down lowers it by 0.05.
        setLever(dragValue - dy / 1200.0f * fine);
        touch(0, now);
    }
    repaintChanged();
}

// May be called with no drag open: each part checks its own state and clears it, so a gesture is
// ended once.
void FunView::endDrag()
{
    if (unbounded)
    {
        // Closed before its own release (another pointer, hidden, closed): that pointer is let free.
        unbounded = false;
        if (dragSource)
            dragSource->enableUnboundedMouseMovement(false);
    }
    if (dragKind == DragKind::knob && dragIndex >= 0)
    {
        controls[(size_t)dragIndex].pressed = false;
        if (auto* p = controlParams[(size_t)dragIndex])
            p->endChangeGesture();
    }
    else if (dragKind == DragKind::lever && amountParam != nullptr)
        amountParam->endChangeGesture();
    dragKind = DragKind::none;
    dragIndex = -1;
    leverJump = false;
}

void FunView::mouseUp(const juce::MouseEvent& e)
{
    if (dragSource && *dragSource != e.source)
        return; // the release of a pointer that does not own the current press
    dragSource.reset();
    // Both are read before endDrag() resets them. Clearing unbounded here also leaves freeing the
    // pointer to the code below, which then places it.
    const auto kind = dragKind;
    const bool wasUnbounded = std::exchange(unbounded, false);
    endDrag();
    auto release = e.position;
    if (wasUnbounded)
    {
        auto source = e.source;
        source.enableUnboundedMouseMovement(false);
        if (kind == DragKind::knob)
        {
            source.setScreenPosition(savedScreenPosition);
            release = getLocalPoint(nullptr, savedScreenPosition);
        }
        else if (kind == DragKind::lever)
        {
            // The pointer reappears on the lever at the height where it was grabbed, reckoned from
            // the snapped parameter: an amount of 50 with an offset of 6 gives y = 254.
            const float v = juce::jlimit(0.0f, 1.0f, amountPlain() / 100.0f);
            release = {downPosition.x, leverBase - leverTravel * v + grabOffset};
            source.setScreenPosition(localPointToGlobal(release));
        }
    }
    // After an unbounded drag the event's own position is no longer where the pointer is, so the
    // hover uses the restored one.
    updateHover(release);
}

void FunView::visibilityChanged()
{
    // A hidden panel may never get the release, so the gesture is closed now.
    if (!isShowing())
        endDrag();
}

void FunView::parentHierarchyChanged()
{
    if (!isShowing())
        endDrag();
}

// ---- double click and wheel ----------------------------------------------------------------------

void FunView::resetControl(int target, bool insideDrag)
{
    juce::RangedAudioParameter* p = nullptr;
    int slot = 0;
    if (target >= 0)
    {
        p = controlParams[(size_t)target];
        slot = controls[(size_t)target].id;
    }
    else if (target == hitLever)
        p = amountParam;
    if (p == nullptr)
        return;
    // Inside a drag the gesture is already open and its release will end it; a second begin would
    // nest the two.
    if (!insideDrag)
        p->beginChangeGesture();
    p->setValueNotifyingHost(p->getDefaultValue());
    if (!insideDrag)
        p->endChangeGesture();
    // A drag still open goes on from the default instead of leaping back to its former value.
    dragValue = p->getDefaultValue();
    leverJump = false;
    touch(slot, now);
    if (target >= 0)
        controls[(size_t)target].lastPressTime = now;
}

void FunView::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (intro.running)
    {
        intro.running = false;
        repaint();
        return;
    }
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
        return;
    const int target = hitTarget(e.position);
    if (target >= 0)
    {
        if (ignoresPointer(target))
            return;
        resetControl(target, dragKind == DragKind::knob && dragIndex == target);
    }
    else if (target == hitLever)
        resetControl(target, dragKind == DragKind::lever);
    repaintChanged();
}

void FunView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (intro.running)
        return;
    const int target = hitTarget(e.position);
    const bool knob = target >= 0 && !ignoresPointer(target);
    // During a drag the wheel would disturb the value and the open gesture; there, and off the
    // knobs and lever, the event goes to the parent.
    if (dragKind != DragKind::none || !(knob || target == hitLever))
    {
        juce::Component::mouseWheelMove(e, wheel); // passes it on
        return;
    }
    const auto stamp = e.eventTime.toMilliseconds();
    // Events bearing the same millisecond stamp as the last one handled count as one step.
    if (stamp == lastWheelTime)
        return;
    lastWheelTime = stamp;
    // The axis that moved further decides, with the horizontal sign turned. A deltaY of 0.5 gives
    // a step of 0.0425, or 0.0085 with shift.
    const float along = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    const float step =
        along * (wheel.isReversed ? -1.0f : 1.0f) * 0.085f * (e.mods.isShiftDown() ? 0.2f : 1.0f);
    if (step == 0.0f)
        return;
    if (knob)
    {
        auto* p = controlParams[(size_t)target];
        if (p == nullptr)
            return;
        auto& wheelAt = wheelPositions[(size_t)target];
        p->beginChangeGesture();
        setNormalised(p, wheelAt.advance(p->getValue(), step));
        // Read back after snapping, because from() compares it with the parameter's next value.
        // With a snap of 0.01, two steps of 0.004 from 0.50 reach 0.508 and so send 0.51; storing
        // the unsnapped value would lose the first step.
        wheelAt.sent = p->getValue();
        p->endChangeGesture();
        touch(controls[(size_t)target].id, now);
    }
    else if (amountParam != nullptr)
    {
        auto& wheelAt = wheelPositions.back();
        amountParam->beginChangeGesture();
        // setLever() measures the phase from dragValue, so it starts at the wheel's unsnapped
        // position and the phase moves by just this step.
        dragValue = wheelAt.from(amountParam->getValue());
        setLever(wheelAt.advance(amountParam->getValue(), step));
        wheelAt.sent = amountParam->getValue();
        amountParam->endChangeGesture();
        touch(0, now);
    }
    repaintChanged();
}

void FunView::paint(juce::Graphics& g)
{
    ++paintCount;
    painter->paint(g);
}
