// The panel's frame: glides, meter, disc and the decision what to repaint.
#include "funview/FunView.h"

#include "funview/PanelPainter.h"

#include <cmath>

namespace
{
// x towards target by the fraction 1 - e^(-rate dt); within a ten-thousandth of the range it lands exactly,
// so that a glide ends on its target (a knob at 0.5 shows frame 128, not 127).
float glide(float x, float target, float rate, double dt, float range = 1.0f)
{
    const float next = x + (target - x) * (float)(1.0 - std::exp(-rate * dt));
    return std::abs(target - next) < 1.0e-4f * range ? target : next;
}

// FNV-1a over a few numbers: the key of what an area of the panel shows.
struct Key
{
    std::uint64_t h = 1469598103934665603ULL;
    Key& operator<<(std::int64_t v)
    {
        for (int i = 0; i < 8; ++i)
        {
            h ^= (std::uint64_t)(v >> (8 * i)) & 0xff;
            h *= 1099511628211ULL;
        }
        return *this;
    }
    Key& operator<<(float v) { return *this << (std::int64_t)std::lround(v * 4096.0f); }
};
} // namespace

void FunView::feedDisc(double t, double dt)
{
    const auto& ring = processor.getDisplayRing();
    const auto writeIndex = ring.writeIndex.load(std::memory_order_acquire);
    if (writeIndex != disc.lastWriteIndex)
    {
        disc.lastWriteIndex = writeIndex;
        disc.lastRingChange = t;
    }
    disc.audioPresent = t - disc.lastRingChange < 0.15;
    discModel->feed(ring, dt, disc.audioPresent);
}

bool FunView::tickDisc(double dt)
{
    discModel->updateMotion(dt, amountDisplay);
    if (!discModel->renderFrame(amountDisplay, modeDisplay, painter->drawingScale()))
        return false;
    repaint(PanelPainter::discArea());
    return true;
}

void FunView::tick(double t, double dt)
{
    now = t;
    animatedTime += dt;
    bool animating = false;
    // Areas (see repaintChanged) whose content glides this frame: they are repainted every frame.
    std::uint32_t gliding = 0;
    int area = 0;
    const auto moved = [&animating, &gliding, &area](float before, float after, float range)
    {
        if (std::abs(after - before) > 5.0e-4f * range)
        {
            animating = true;
            gliding |= 1u << area;
        }
        return after;
    };

    // 1. The update notice's news.
    if (updateStatus)
    {
        const auto status = updateStatus();
        if (status.changeCount != lastUpdateStatus.changeCount ||
            status.available != lastUpdateStatus.available)
        {
            lastUpdateStatus = status;
            updateAvailable = status.available;
            if (isMouseOver() && dragKind == DragKind::none)
                updateHover(getMouseXYRelative().toFloat()); // the link came or went under the pointer
            repaintChanged();
        }
    }

    // 2. The intro: where its logo was and where it is now.
    if (intro.running)
    {
        if (intro.start < 0.0)
            intro.start = t;
        const double before = intro.elapsed;
        intro.elapsed = t - intro.start;
        if (intro.elapsed >= introLength)
            intro.running = false;
        repaint(painter->introArea(before).getUnion(painter->introArea(intro.elapsed)));
    }

    // 3. Sound on the ring, the disc's lights.
    feedDisc(t, dt);

    // 4. The toggles.
    const bool modeOn = normalised(modeParam) > 0.5f, phaseOn = normalised(phaseParam) > 0.5f;
    area = 12;
    modeDisplay = moved(modeDisplay, glide(modeDisplay, modeOn ? 1.0f : 0.0f, 12.0f, dt), 1.0f);
    area = 13;
    phaseDisplay = moved(phaseDisplay, glide(phaseDisplay, phaseOn ? 1.0f : 0.0f, 12.0f, dt), 1.0f);

    // 5. The lever.
    const float amount = amountPlain();
    area = 0;
    if (dragKind == DragKind::lever && !leverJump)
        amountDisplay = moved(amountDisplay, amount, 100.0f);
    else
        amountDisplay = moved(amountDisplay, glide(amountDisplay, amount, 26.0f, dt, 100.0f), 100.0f);
    if (std::abs(amount - amountDisplay) < 1.0f)
        leverJump = false;

    // 6. Flashes fade.
    const auto fade = (float)std::exp(-1.4 * dt);
    for (auto& f : flash)
    {
        f *= fade;
        if (f > 0.01f)
            animating = true;
    }

    // 7. The large knobs light up with the wavefold. Where the pointer rests on one of them or on the mode
    // toggle, the cursor follows (they ignore the pointer while the wavefold is off).
    if (largeKnobsEnabled() != knobsEnabledUnderPointer && !intro.running && dragKind == DragKind::none &&
        isMouseOver())
        updateHover(getMouseXYRelative().toFloat());
    const float on = amount > 0.0f ? 1.0f : 0.0f;
    area = 12;
    const float onBefore = amountOn;
    amountOn = amountOn < 0.0f ? on : moved(amountOn, glide(amountOn, on, 12.0f, dt), 1.0f);
    if (onBefore >= 0.0f && amountOn != onBefore)
        gliding |= 0b1110u; // the large knobs fade with it

    // 8. The knobs.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& c = controls[i];
        const float target = normalised(controlParams[i]);
        area = (int)i + 1;
        if (dragKind == DragKind::knob && dragIndex == (int)i)
            c.shownValue = moved(c.shownValue, target, 1.0f);
        else
            c.shownValue = moved(c.shownValue, glide(c.shownValue, target, 26.0f, dt), 1.0f);
        if (t - c.lastPressTime < 0.6)
            animating = true;
    }

    // 9. The cable.
    plugged = normalised(bypassParam) > 0.5f ? 0.0f : 1.0f;
    if ((plugged > 0.5f) != lastPlugged)
    {
        lastPlugged = plugged > 0.5f;
        animating = true;
    }

    // 10. The meter: up at once, down gently.
    const float peak = processor.takeInputPeak();
    const float m =
        juce::jlimit(0.0f, 1.0f, (20.0f * std::log10(std::max(peak, 1.0e-6f)) + 42.0f) / 42.0f) * 22.0f;
    meterLevel = m > meterLevel ? m : glide(meterLevel, m, 7.67f, dt, 0.0f);

    // 11.-12. Spin, light colours and the disc's picture. Its repaint covers the disc's area alone, so
    // step 13 still decides the rest of the panel (skipping it would stall every other glide while the
    // disc turns).
    tickDisc(dt);

    // 13. What to repaint.
    if (t - lastInteraction < 2.0 || dragKind != DragKind::none)
        animating = true;
    const bool idle = discModel->motion.getFastLight() < 0.002f && !discModel->soundLevelAbove(1.0e-4f) &&
                      std::abs(modeDisplay - (modeOn ? 1.0f : 0.0f)) <= 0.002f &&
                      std::abs(phaseDisplay - (phaseOn ? 1.0f : 0.0f)) <= 0.002f && meterLevel <= 0.02f &&
                      !animating;
    if (!idle || lastFullRepaint < 0.0 || t - lastFullRepaint >= 1.0 / 12.0)
    {
        repaintChanged(gliding);
        lastFullRepaint = t;
    }
}

// Each area of the panel has a key made of what it shows; an area whose key changed since it was last
// asked for is repainted, and so is every area in the forced set (one bit per area); the rest of the panel
// is left as it is on screen.
void FunView::repaintChanged(std::uint32_t forced)
{
    const auto& pp = *painter;
    std::array<std::uint64_t, areaCount> keys{};
    int n = 0;
    const auto put = [&](Key k) { keys[(size_t)n++] = k.h; };

    const float v = juce::jlimit(0.0f, 1.0f, amountDisplay / 100.0f);
    put(Key() << v); // 0 lever
    const float on = amountOnShown();
    for (size_t i = 0; i < controls.size(); ++i) // 1..7 knobs
    {
        const auto& c = controls[i];
        Key k;
        k << (std::int64_t)std::lround(255.0f * juce::jlimit(0.0f, 1.0f, c.shownValue))
          << normalised(controlParams[i]);
        if (c.large)
            k << (std::int64_t)std::lround(on * 255.0f);
        put(k);
    }
    put(Key() << (std::int64_t)(plugged > 0.5f) << (std::int64_t)(hovered == hitCable)); // 8 cable
    put(Key() << normalised(amountParam));                                               // 9 amount text
    {
        Key k; // 10 meter: the colours of the lit columns only
        const auto& lights = discModel->motion;
        bool lit = false;
        for (int i = 0; i < 22; ++i)
        {
            k << (std::int64_t)std::lround(255.0f * juce::jlimit(0.0f, 1.0f, meterLevel - (float)i));
            if (PanelPainter::meterBrightness(meterLevel, i) >= 0.03f)
            {
                k << (std::int64_t)lights.getLightColour(i).getARGB();
                lit = true;
            }
        }
        if (lit)
            k << lights.getTint();
        put(k);
    }
    put(Key()
        << (std::int64_t)(normalised(safetyParam) > 0.5f) << discModel->motion.getTint()
        << (std::int64_t)discModel->motion.getLightColour(bchw::DiscMotion::lampLight).getARGB()); // 11 lamp
    put(Key() << modeDisplay << (std::int64_t)(normalised(modeParam) > 0.5f)
              << (std::int64_t)std::lround(on * 255.0f));                        // 12 mode toggle
    put(Key() << phaseDisplay << (std::int64_t)(normalised(phaseParam) > 0.5f)); // 13 phase toggle
    put(Key() << (std::int64_t)updateAvailable << (std::int64_t)(hovered == hitUpdateLink)); // 14 version
    put(Key() << (std::int64_t)intro.running);                                               // 15 logo

    for (int i = 0; i < n; ++i)
        if ((forced & (1u << i)) != 0 || !keysValid || keys[(size_t)i] != paintedKeys[(size_t)i])
        {
            repaint(pp.areaOf(i));
            ++areaRepaints;
        }
    paintedKeys = keys;
    keysValid = true;
}
