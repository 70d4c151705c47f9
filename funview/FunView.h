#pragma once

#include "funview/Disc.h"
#include "funview/PanelControl.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace bchw
{
class Art;
}
class PanelPainter;

// The editor's main panel: the plug-in drawn as a piece of hardware that plays the parameters. Seven
// knobs, the wavefold lever, the patch cable (bypass), the soft-clip switch, the mode and phase toggles,
// the input meter and the update link. Everything runs on the message thread; the editor's frame clock
// calls tick() once per frame.
class FunView : public juce::Component
{
public:
    static constexpr double introLength = 2.6; // seconds

    // What a point of the panel hits (knobs are 0..6, their index in panelControlTable).
    enum Target
    {
        hitNothing = -1,
        hitSoftClip = -2,
        hitModeToggle = -3,
        hitUpdateLink = -4,
        hitLever = -5,
        hitCable = -6,
        hitPhaseToggle = -7
    };

    explicit FunView(BoomCurlAudioProcessor& processor);
    ~FunView() override;

    void setLogo(const juce::Image& logo);
    void setUpdateLinkCallback(std::function<void()> callback) { onUpdateLink = std::move(callback); }
    // Whether the update notice knows of an update, and a counter that moves when that changes.
    struct UpdateStatus
    {
        bool available = false;
        int changeCount = 0;
    };
    void setUpdateStatusSource(std::function<UpdateStatus()> source) { updateStatus = std::move(source); }

    void startIntro();
    bool isIntroRunning() const noexcept { return intro.running; }
    // Per frame: the editor's clock in seconds and the frame time (0..0.1 s).
    void tick(double now, double dt);

    double getAnimatedTime() const noexcept { return animatedTime; }

    // The disc's two switches (both on for every new panel, never stored, flipped from the disc's menu):
    // its reflections of the sound and its spin.
    void setReflectionsOn(bool on);
    void setSpinOn(bool on);
    bool areReflectionsOn() const noexcept { return discModel->areReflectionsOn(); }
    bool isSpinOn() const noexcept { return discModel->isSpinOn(); }
    bchw::Disc& getDisc() noexcept { return *discModel; }

    // What the point (panel units) hits, in the order the panel decides it.
    int hitTarget(juce::Point<float> p) const;

    // The right-click help (PanelHelpMenus.cpp): the menu for what the point hits, opened at the pointer.
    void openHelpMenu(juce::Point<float> p);

    void paint(juce::Graphics&) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    friend class PanelPainter;
    friend struct FunViewTestAccess;

    enum class DragKind
    {
        none,
        knob,
        lever
    };

    // ---- parameters
    juce::RangedAudioParameter* parameter(const char* id) const;
    static float normalised(const juce::RangedAudioParameter* p)
    {
        return p != nullptr ? p->getValue() : 0.0f;
    }
    float amountPlain() const;
    bool largeKnobsEnabled() const { return amountPlain() > 0.0f; }
    // The amount-on display as drawn (0..1); before the first tick, whether `amount` is above 0.
    float amountOnShown() const
    {
        return juce::jlimit(0.0f, 1.0f, amountOn < 0.0f ? (largeKnobsEnabled() ? 1.0f : 0.0f) : amountOn);
    }
    static void setNormalised(juce::RangedAudioParameter* p, float v);
    static void toggle(juce::RangedAudioParameter* p);
    void setLever(float v); // the lever path: value, parameter and the disc's reflection phase

    // ---- mouse
    void updateHover(juce::Point<float> p);
    bool ignoresPointer(int target) const; // a control of the hit test that is at rest
    void startUnboundedDrag(const juce::MouseEvent& e);
    void endDrag(); // closes an open gesture (release, hide, close, a second pointer)
    void resetControl(int target, bool insideDrag);
    void touch(int flashSlot, double time);
    void showHelpMenu(const juce::MouseEvent& e); // the right-click menus
    void showParameterHelp(int controlId, juce::RangedAudioParameter* param);
    void showDiscMenu();
    float updateLinkLeft() const; // w of the hit test: the width of the version text

    // ---- frame
    void feedDisc(double now, double dt); // the sound for the disc, its light levels
    bool tickDisc(double dt);             // spin, colours and the disc's picture; true when it repainted
    void repaintChanged(std::uint32_t forcedAreas = 0);

    BoomCurlAudioProcessor& processor;
    juce::RangedAudioParameter *amountParam = nullptr, *modeParam = nullptr, *phaseParam = nullptr,
                               *bypassParam = nullptr, *safetyParam = nullptr;
    // The knobs, in the order of their table; with the lever after them where a list holds all controls.
    static constexpr std::size_t knobCount = panelControlTable.size(), controlCount = knobCount + 1;
    std::array<PanelControl, knobCount> controls;
    std::array<juce::RangedAudioParameter*, knobCount> controlParams{};

    juce::Image logo;
    std::function<void()> onUpdateLink;
    std::function<UpdateStatus()> updateStatus;
    UpdateStatus lastUpdateStatus;
    bool updateAvailable = false;

    // Hover and drag.
    int hovered = hitNothing;
    DragKind dragKind = DragKind::none;
    int dragIndex = -1;
    // The input source that pressed last: only its drags and release count.
    std::optional<juce::MouseInputSource> dragSource;
    float dragValue = 0.0f;
    juce::Point<float> lastMouse, downPosition;
    float grabOffset = 0.0f;
    bool leverJump = false;
    bool unbounded = false;
    juce::Point<float> savedScreenPosition;
    juce::int64 lastWheelTime = std::numeric_limits<juce::int64>::min();
    // Where the wheel has taken a control, unsnapped (as a drag keeps its value), so that steps smaller
    // than the parameter's snapping add up instead of each being snapped away. It holds while the
    // parameter still has the value the wheel last sent; after any other change the wheel starts again
    // from the parameter's value.
    struct WheelPosition
    {
        float position = 0.0f; // normalised, 0..1
        float sent = -1.0f;    // the parameter's value after the last step; -1 before any
        float from(float current) const { return current == sent ? position : current; }
        float advance(float current, float step)
        {
            position = juce::jlimit(0.0f, 1.0f, from(current) + step);
            return position;
        }
    };
    std::array<WheelPosition, controlCount> wheelPositions; // the knobs in their order, then the lever

    // Displayed values.
    float amountDisplay = 0.0f; // plain units, 0..100
    float modeDisplay = 0.0f, phaseDisplay = 0.0f;
    float amountOn = -1.0f; // -1 until the first tick
    float plugged = 1.0f;
    float meterLevel = 0.0f; // 0..22
    // By flash slot: 0 the lever, then the knobs by their ids.
    std::array<float, controlCount> flash{};
    int lastTouched = 0;
    double lastInteraction = -9.0;

    struct Intro
    {
        bool running = false;
        double start = -1.0, elapsed = 0.0;
    } intro;

    // Sound on the display ring: its write position moves while audio runs.
    struct RingWatch
    {
        std::uint32_t lastWriteIndex = 0;
        double lastRingChange = -9.0;
        bool audioPresent = false;
    } disc;

    double now = 0.0; // the clock of the last tick
    double animatedTime = 0.0;
    double lastFullRepaint = -1.0;
    bool lastPlugged = true;
    juce::MouseCursor::StandardCursorType cursor = juce::MouseCursor::NormalCursor;
    bool knobsEnabledUnderPointer = false; // whether the large knobs played when the cursor was chosen

    // What was last asked to be painted, per area of the panel (see repaintChanged).
    static constexpr int areaCount = 16;
    std::array<std::uint64_t, areaCount> paintedKeys{};
    bool keysValid = false;

    std::unique_ptr<PanelPainter> painter;
    std::unique_ptr<juce::ThreadPool> pool; // the disc's rendering slices
    std::unique_ptr<bchw::Disc> discModel;  // its motion, lights and renderer (goes before the pool)
    std::uint32_t paintCount = 0;
    std::uint32_t areaRepaints = 0; // areas asked to be repainted by repaintChanged

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FunView)
};
