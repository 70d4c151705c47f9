// The panel played as a user plays it: real pointer, button, wheel and key events through the X server
// into the editor's window (and, where a time stamp must be chosen, through the window's peer).
#include "PanelWindow.h"
#include "support/XServer.h"
#include "ui/Fonts.h"

namespace
{
class FunViewInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xServerAnswers());
        ASSERT_TRUE(xinput::available()) << "no X test extension";
    }
};

void expectPointerAt(PanelWindow& w, juce::Point<float> local, const char* what)
{
    const auto expected = w.screen(local);
    xinput::waitFor([&] { return xinput::pointer().getDistanceFrom(expected) <= 1; }, 1000);
    EXPECT_LE(xinput::pointer().getDistanceFrom(expected), 1)
        << what << ": pointer at " << xinput::pointer().toString() << ", expected " << expected.toString();
}
using Type = juce::MouseInputSource::InputSourceType;
const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);

// Pointer events of any kind sent straight through the window's peer (panel units), one frame apart.
struct PeerPointers
{
    // Starts from `mix` at 50 and `amount` as given, every display settled.
    PeerPointers(PanelWindow& window, float amount) : w(window), peer(window.editor->getPeer())
    {
        w.setPlain("mix", 50.0f);
        w.setPlain("amount", amount);
        w.settleDisplays();
    }
    void send(Type type, juce::Point<float> local, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent(type, w.editor->getLocalPoint(&w.panel(), local), mods,
                               juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
        w.tick();
    }
    PanelWindow& w;
    juce::ComponentPeer* peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F(FunViewInput, LeverJumpsOrKeepsItsGrabAndPutsThePointerBackOnTheHandle)
{
    struct Row
    {
        float scale;
        float startAmount;
        float pressY; // panel units
        float moveY;  // units, down positive
        bool jumps;
        float expected;   // amount after the drag
        float grabOffset; // pointer's distance below the handle afterwards
    };
    const Row rows[] = {
        // 50 puts the handle at y 248: within 11 units the grab is kept and 120 units move 10 %.
        {1.0f, 50.0f, 253.0f, 120.0f, false, 40.0f, 5.0f},
        {2.0f, 50.0f, 240.0f, -60.0f, false, 55.0f, -8.0f},
        // Further away the handle jumps to the pointer first: (398 - 148) / 300 = 83.3 %, then 60 units up.
        {1.0f, 50.0f, 148.0f, -60.0f, true, 88.3f, 0.0f},
        {2.0f, 20.0f, 360.0f, 24.0f, true, 10.7f, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("scale " + std::to_string(row.scale) + ", press at " + std::to_string(row.pressY));
        PanelWindow w(row.scale);
        w.setPlain("amount", row.startAmount);
        w.settleDisplays();
        const juce::Point<float> from(678.0f, row.pressY);
        w.press(from);
        if (row.jumps)
            EXPECT_NEAR(w.plain("amount"), std::round((398.0f - row.pressY) / 3.0f * 10.0f) / 10.0f, 0.051f);
        else
            EXPECT_EQ(w.plain("amount"), row.startAmount) << "a press near the handle moves nothing";
        for (int i = 1; i <= 12; ++i)
        {
            w.moveTo(from + juce::Point<float>(0.0f, row.moveY * (float)i / 12.0f));
            w.tick();
        }
        w.release();
        EXPECT_NEAR(w.plain("amount"), row.expected, 0.051f);
        const float handleY = 398.0f - 3.0f * w.plain("amount");
        expectPointerAt(w, {678.0f, handleY + row.grabOffset}, "after the lever drag");
        EXPECT_EQ(w.undoSteps(), juce::StringArray("Wavefold")) << "one gesture, one step";
        EXPECT_FALSE(FunViewTestAccess::dragging(w.panel()));
    }
}

TEST_F(FunViewInput, KnobDragsFollowTheMainDirectionAndShiftIsFine)
{
    struct Row
    {
        float scale;
        int knob; // index into the panel's controls
        juce::Point<float> by;
        bool shift;
        float expectedChange; // normalised
    };
    const Row rows[] = {
        {1.0f, 5, {0.0f, -100.0f}, false, 0.1f},  // up increases
        {2.0f, 5, {0.0f, 80.0f}, false, -0.08f},  // down decreases
        {1.0f, 5, {100.0f, 20.0f}, false, 0.1f},  // mostly horizontal: dx, right increases
        {1.0f, 5, {-60.0f, 0.0f}, false, -0.06f}, // left decreases
        {1.0f, 5, {50.0f, 50.0f}, false, -0.05f}, // |dy| >= 0.8 |dx|: vertical
        {2.0f, 5, {0.0f, -100.0f}, true, 0.02f},  // Shift: a fifth
        {1.0f, 0, {0.0f, -50.0f}, false, 0.05f},  // a large knob (amount above 0)
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("scale " + std::to_string(row.scale) + " knob " + std::to_string(row.knob) + " by " +
                     row.by.toString().toStdString() + (row.shift ? " shift" : ""));
        PanelWindow w(row.scale);
        const auto& place = panelControlTable[(size_t)row.knob];
        w.setPlain("amount", 50.0f);
        w.param(place.parameterId).setValueNotifyingHost(0.5f);
        w.settleDisplays();
        const float before = w.param(place.parameterId).getValue();
        const juce::Point<float> from(place.centreX + 3.0f, place.centreY - 4.0f);
        if (row.shift)
            xinput::key("Shift_L", true);
        w.drag(from, row.by, 10);
        if (row.shift)
            xinput::key("Shift_L", false);
        xinput::settle();
        EXPECT_NEAR(w.param(place.parameterId).getValue() - before, row.expectedChange, 0.0035f);
        expectPointerAt(w, from, "after the knob drag");
        EXPECT_EQ(w.undoSteps(), juce::StringArray(w.param(place.parameterId).getName(40)));
    }
}

TEST_F(FunViewInput, DoubleClickResetsInOneStepOfItsOwn)
{
    PanelWindow w;
    w.setPlain("amount", 60.0f);
    w.setPlain("mix", 30.0f);
    w.settleDisplays();
    w.doubleClick({818.0f, 300.0f});
    EXPECT_EQ(w.plain("mix"), 100.0f);
    EXPECT_EQ(w.undoSteps(), juce::StringArray("Mix"));
    w.doubleClick({678.0f, 398.0f - 180.0f});
    EXPECT_EQ(w.plain("amount"), 0.0f);
    EXPECT_EQ(w.undoSteps(), juce::StringArray({"Wavefold", "Mix"}));
}

TEST_F(FunViewInput, WheelStepsOncePerTimeStampAndPassesOnOverNothing)
{
    PanelWindow w;
    w.setPlain("amount", 50.0f);
    w.setPlain("mix", 50.0f);
    w.settleDisplays();
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto overMix = w.editor->getLocalPoint(&w.panel(), juce::Point<float>(818.0f, 300.0f));
    const auto wheel = [&](float dy, juce::int64 time)
    {
        juce::MouseWheelDetails d{};
        d.deltaX = 0.0f;
        d.deltaY = dy;
        d.isReversed = false;
        d.isSmooth = false;
        d.isInertial = false;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, overMix, time, d);
        w.tick();
    };
    const auto stamp = juce::Time::currentTimeMillis();
    wheel(1.0f, stamp);
    wheel(1.0f, stamp); // the same event again
    EXPECT_NEAR(w.plain("mix"), 58.5f, 0.051f) << "0.085 per unit step, once";
    wheel(1.0f, stamp + 5);
    EXPECT_NEAR(w.plain("mix"), 67.0f, 0.051f);
    const int steps = w.undoSteps().size();
    wheel(0.0f, stamp + 10);
    EXPECT_NEAR(w.plain("mix"), 67.0f, 0.051f);
    EXPECT_EQ(w.undoSteps().size(), steps) << "a zero step changes nothing";

    // Through the X server: a notch down over the lever moves it, and Shift makes it a fifth.
    w.moveTo({678.0f, 248.0f});
    const float amountBefore = w.plain("amount");
    xinput::wheel(false);
    ASSERT_TRUE(xinput::waitFor([&] { return w.plain("amount") != amountBefore; }));
    const float notch = amountBefore - w.plain("amount");
    EXPECT_GT(notch, 0.0f);
    xinput::key("Shift_L", true);
    xinput::settle();
    const float shiftedBefore = w.plain("amount");
    xinput::wheel(false);
    ASSERT_TRUE(xinput::waitFor([&] { return w.plain("amount") != shiftedBefore; }));
    xinput::key("Shift_L", false);
    EXPECT_NEAR(shiftedBefore - w.plain("amount"), notch / 5.0f, 0.051f);
}

// Steps smaller than a parameter's snapping add up over the wheel's events (as a drag's do) instead of each
// being snapped away: Shift notches (as the framework reads X11's) and a trackpad's small smooth deltas,
// through the window's peer, on `split` (1 Hz steps on a logarithmic range), `squash` and the lever (0.1).
TEST_F(FunViewInput, FineWheelStepsAddUpOnSnappedParameters)
{
    PanelWindow w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    constexpr float notch = 50.0f / 256.0f; // one X11 wheel notch as the framework reports it
    juce::int64 stamp = juce::Time::currentTimeMillis();
    const auto wheel = [&](juce::Point<float> at, float dy, bool smooth)
    {
        juce::MouseWheelDetails d{};
        d.deltaY = dy;
        d.isSmooth = smooth;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse,
                               w.editor->getLocalPoint(&w.panel(), at), stamp += 10, d);
        w.tick();
    };
    // Shift held on the keyboard; the framework takes it from the next pointer event.
    const auto shift = [&](bool down, juce::Point<float> at)
    {
        xinput::key("Shift_L", down);
        w.moveTo(at + juce::Point<float>(1.0f, 0.0f));
        w.moveTo(at);
        ASSERT_EQ(juce::ModifierKeys::currentModifiers.isShiftDown(), down);
    };
    struct Row
    {
        const char* id;
        juce::Point<float> at;
        float from;
        bool shifted;
        float delta; // per event
        int events;
        float expected;
    };
    const juce::Point<float> split(92.0f, 356.0f), squash(92.0f, 248.0f), lever(678.0f, 248.0f);
    const Row rows[] = {
        // A Shift notch is 0.0033 of the range: under half a hertz of `split` below 108 Hz.
        {"split", split, 50.0f, true, notch, 6, 51.0f},
        {"split", split, 100.0f, true, notch, 6, 103.0f},
        {"split", split, 100.0f, true, -notch, 6, 97.0f},
        {"split", split, 50.0f, false, 0.02f, 20, 52.0f},
        {"split", split, 100.0f, false, 0.02f, 20, 105.0f},
        // 0.33 % a Shift notch, not 0.3.
        {"squash", squash, 0.0f, true, notch, 6, 2.0f},
        {"squash", squash, 50.0f, true, notch, 3, 51.0f},
        {"amount", lever, 50.0f, true, notch, 6, 52.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.id) + " from " + juce::String(row.from) +
                     (row.shifted ? ", Shift" : "") + ", " + juce::String(row.events) + " x " +
                     juce::String(row.delta));
        w.setPlain("amount", 50.0f); // the large knobs play
        w.setPlain(row.id, row.from);
        w.tick();
        w.moveTo(row.at);
        if (row.shifted)
            shift(true, row.at);
        for (int i = 0; i < row.events; ++i)
            wheel(row.at, row.delta, !row.shifted);
        if (row.shifted)
            shift(false, row.at);
        EXPECT_FLOAT_EQ(w.plain(row.id), row.expected);
    }

    // After a change from elsewhere the wheel goes on from the parameter's new value.
    w.setPlain("split", 150.0f);
    w.tick();
    shift(true, split);
    wheel(split, notch, false);
    wheel(split, notch, false);
    shift(false, split);
    EXPECT_FLOAT_EQ(w.plain("split"), 151.0f);
}

namespace
{
// A parent that records the wheel events its children pass on.
struct WheelCatcher : juce::Component
{
    int passedOn = 0;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++passedOn; }
};
} // namespace

TEST_F(FunViewInput, WheelOverNothingOrADisabledKnobGoesToTheParent)
{
    BoomCurlAudioProcessor p;
    WheelCatcher parent;
    FunView panel(p);
    parent.addAndMakeVisible(panel);
    panel.setBounds(0, 0, 900, 500);
    parent.setBounds(40, 40, 900, 500);
    parent.addToDesktop(0);
    parent.setVisible(true);
    ASSERT_TRUE(xinput::waitUntilViewable(parent));
    parent.toFront(true);
    panel.tick(1.0, 1.0 / 60.0);

    p.parameters.getParameter("amount")->setValueNotifyingHost(0.0f);
    const float drive = p.parameters.getParameter("drive")->getValue();
    const float mix = p.parameters.getParameter("mix")->getValue();
    struct Row
    {
        juce::Point<float> at;
        bool passesOn;
    };
    const Row rows[] = {{{450.0f, 30.0f}, true}, {{92.0f, 140.0f}, true}, {{818.0f, 300.0f}, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.at.toString());
        const int before = parent.passedOn;
        xinput::moveTo(panel, row.at);
        xinput::settle();
        xinput::wheel(true);
        xinput::settle(80);
        EXPECT_EQ(parent.passedOn - before, row.passesOn ? 1 : 0);
    }
    EXPECT_EQ(p.parameters.getParameter("drive")->getValue(), drive) << "a disabled large knob";
    EXPECT_GT(p.parameters.getParameter("mix")->getValue(), mix - 1.0f); // at its top already: stays
}

TEST_F(FunViewInput, AtAmountZeroLargeKnobsAndModeRestWhileTheRestPlays)
{
    PanelWindow w;
    w.setPlain("amount", 0.0f);
    w.setPlain("drive", 6.0f);
    w.settleDisplays();
    w.session().undo(); // nothing to undo from the test's own settings: they are not gestures
    ASSERT_FALSE(w.session().canUndo());

    w.drag({92.0f, 140.0f}, {0.0f, -60.0f});
    w.doubleClick({92.0f, 140.0f});
    w.moveTo({92.0f, 140.0f});
    xinput::wheel(true);
    xinput::settle(60);
    w.click({450.0f, 477.0f}); // mode toggle
    EXPECT_EQ(w.plain("drive"), 6.0f);
    EXPECT_EQ(w.plain("mode"), 0.0f);
    EXPECT_FALSE(w.session().canUndo());

    struct Row
    {
        const char* id;
        juce::Point<float> at;
        bool recorded; // bypass is not part of the session's history
    };
    const Row rows[] = {{"phase", {130.0f, 435.0f}, true},
                        {"safety", {826.0f, 25.0f}, true},
                        {"bypass", {874.0f, 34.0f}, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        const float before = w.plain(row.id);
        w.click(row.at);
        EXPECT_NE(w.plain(row.id), before);
        if (row.recorded)
        {
            EXPECT_EQ(w.session().getUndoDescription(), w.param(row.id).getName(40));
        }
    }
    // The knobs on the right still play.
    w.drag({818.0f, 218.0f}, {0.0f, -40.0f});
    EXPECT_NEAR(w.plain("sub"), 0.0f + 36.0f * 0.04f, 0.051f);
}

TEST_F(FunViewInput, DuringTheIntroOnlyADoubleClickCountsAndItOnlyEndsTheIntro)
{
    PanelWindow w(1.0f, true);
    ASSERT_TRUE(w.panel().isIntroRunning());
    w.setPlain("amount", 40.0f);
    w.setPlain("mix", 30.0f);
    const float bypass = w.plain("bypass");
    w.click({874.0f, 34.0f});
    w.drag({818.0f, 300.0f}, {0.0f, -50.0f});
    w.moveTo({818.0f, 300.0f});
    xinput::wheel(true);
    xinput::settle(60);
    EXPECT_EQ(w.plain("bypass"), bypass);
    EXPECT_EQ(w.plain("mix"), 30.0f);
    EXPECT_TRUE(w.panel().isIntroRunning());
    EXPECT_EQ(FunViewTestAccess::hovered(w.panel()), FunView::hitNothing) << "no hover either";

    w.doubleClick({818.0f, 300.0f});
    EXPECT_FALSE(w.panel().isIntroRunning());
    EXPECT_EQ(w.plain("mix"), 30.0f) << "the double click did nothing else";
    EXPECT_FALSE(w.session().canUndo());

    w.doubleClick({818.0f, 300.0f});
    EXPECT_EQ(w.plain("mix"), 100.0f) << "after the intro a double click resets";
}

TEST_F(FunViewInput, HoverChoosesTheCursorAndTheCablePreview)
{
    PanelWindow w;
    using Cursor = juce::MouseCursor;
    struct Row
    {
        float amount;
        juce::Point<float> at;
        int target;
        Cursor::StandardCursorType cursor;
    };
    const Row rows[] = {
        {50.0f, {874.0f, 34.0f}, FunView::hitCable, Cursor::PointingHandCursor},
        {50.0f, {92.0f, 140.0f}, 0, Cursor::UpDownResizeCursor},
        {50.0f, {200.0f, 144.0f}, 0, Cursor::UpDownResizeCursor}, // the value text's strip
        {50.0f, {678.0f, 300.0f}, FunView::hitLever, Cursor::UpDownResizeCursor},
        {50.0f, {450.0f, 477.0f}, FunView::hitModeToggle, Cursor::PointingHandCursor},
        {50.0f, {450.0f, 150.0f}, FunView::hitNothing, Cursor::NormalCursor},
        // With the wavefold off the large knobs and the mode toggle ignore the pointer: nothing offers them.
        {0.0f, {92.0f, 140.0f}, 0, Cursor::NormalCursor},
        {0.0f, {200.0f, 144.0f}, 0, Cursor::NormalCursor},
        {0.0f, {92.0f, 356.0f}, 2, Cursor::NormalCursor},
        {0.0f, {450.0f, 477.0f}, FunView::hitModeToggle, Cursor::NormalCursor},
        // What still plays keeps its cursor.
        {0.0f, {818.0f, 300.0f}, 5, Cursor::UpDownResizeCursor},
        {0.0f, {678.0f, 300.0f}, FunView::hitLever, Cursor::UpDownResizeCursor},
        {0.0f, {130.0f, 435.0f}, FunView::hitPhaseToggle, Cursor::PointingHandCursor},
        {0.0f, {826.0f, 25.0f}, FunView::hitSoftClip, Cursor::PointingHandCursor},
        {0.0f, {874.0f, 34.0f}, FunView::hitCable, Cursor::PointingHandCursor},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.at.toString() + " at amount " + juce::String(row.amount));
        w.setPlain("amount", row.amount);
        w.tick();
        w.moveTo({450.0f, 150.0f}); // from elsewhere, so that the pointer moves onto the control
        w.moveTo(row.at);
        EXPECT_EQ(FunViewTestAccess::hovered(w.panel()), row.target);
        EXPECT_EQ(w.panel().hitTarget(row.at), row.target);
        EXPECT_TRUE(w.panel().getMouseCursor() == Cursor(row.cursor));
    }

    // The pointer resting on a large knob while the wavefold is switched off and on again elsewhere.
    w.setPlain("amount", 50.0f);
    w.tick();
    w.moveTo({92.0f, 248.0f});
    ASSERT_TRUE(w.panel().getMouseCursor() == Cursor(Cursor::UpDownResizeCursor));
    w.setPlain("amount", 0.0f);
    w.tick();
    EXPECT_TRUE(w.panel().getMouseCursor() == Cursor(Cursor::NormalCursor)) << "off under the pointer";
    w.setPlain("amount", 50.0f);
    w.tick();
    EXPECT_TRUE(w.panel().getMouseCursor() == Cursor(Cursor::UpDownResizeCursor)) << "and on again";
}

TEST_F(FunViewInput, ClosingTheEditorMidDragEndsTheGesture)
{
    auto w = std::make_unique<PanelWindow>();
    w->setPlain("mix", 50.0f);
    w->settleDisplays();
    w->press({818.0f, 300.0f});
    w->moveTo({818.0f, 260.0f});
    w->tick();
    ASSERT_TRUE(FunViewTestAccess::dragging(w->panel()));
    w->editor.reset(); // closed while the button is held
    EXPECT_TRUE(w->session().canUndo()) << "the gesture was closed, its step recorded";
    EXPECT_EQ(w->session().getUndoDescription(), "Mix");

    // A window of the framework's own takes the release, so the next test starts with the button up.
    juce::Component catcher;
    catcher.setBounds(xinput::pointer().x - 50, xinput::pointer().y - 50, 100, 100);
    catcher.addToDesktop(0);
    catcher.setVisible(true);
    ASSERT_TRUE(xinput::waitUntilViewable(catcher));
    xinput::button(1, false);
    xinput::settle(60);
    EXPECT_FALSE(juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
}

TEST_F(FunViewInput, TheUpdateLinkAnswersOnlyWhileAnUpdateIsAvailable)
{
    BoomCurlAudioProcessor p;
    p.claimIntro();
    FunView panel(p);
    panel.setBounds(40, 40, 900, 500);
    bool available = false;
    int clicks = 0;
    panel.setUpdateStatusSource([&] { return FunView::UpdateStatus{available, available ? 1 : 0}; });
    panel.setUpdateLinkCallback([&] { ++clicks; });
    panel.addToDesktop(0);
    panel.setVisible(true);
    ASSERT_TRUE(xinput::waitUntilViewable(panel));
    panel.toFront(true);
    double t = 1.0;
    panel.tick(t, 1.0 / 60.0);

    const auto w =
        bcui::panelFont(14.0f).getStringWidthFloat(juce::String(juce::CharPointer_UTF8("v1.1 \xc2\xb7 ")));
    const juce::Point<float> link(w + 40.0f, 483.0f);
    const auto click = [&]
    {
        xinput::click(panel, link);
        xinput::settle(60);
    };
    click();
    EXPECT_EQ(clicks, 0) << "no update: no link";
    available = true;
    xinput::moveTo(panel, link);
    xinput::settle();
    EXPECT_EQ(FunViewTestAccess::hovered(panel), FunView::hitNothing);
    panel.tick(t += 1.0 / 60.0, 1.0 / 60.0);
    EXPECT_EQ(FunViewTestAccess::hovered(panel), FunView::hitUpdateLink)
        << "appeared under the resting pointer";
    xinput::moveTo(panel, link - juce::Point<float>(0.0f, 18.0f));
    xinput::settle();
    EXPECT_EQ(FunViewTestAccess::hovered(panel), FunView::hitNothing);
    xinput::moveTo(panel, link);
    xinput::settle();
    EXPECT_EQ(FunViewTestAccess::hovered(panel), FunView::hitUpdateLink);
    EXPECT_TRUE(panel.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(FunViewInput, ASecondPointerClosesTheOpenDrag)
{
    PanelWindow w;
    PeerPointers pointers(w, 0.0f);
    ASSERT_NE(pointers.peer, nullptr);
    pointers.send(Type::mouse, {818.0f, 300.0f}, left); // a knob drag by the mouse...
    pointers.send(Type::mouse, {818.0f, 260.0f}, left);
    EXPECT_NEAR(w.plain("mix"), 54.0f, 0.051f);
    pointers.send(Type::pen, {678.0f, 248.0f},
                  {}); // ...and a pen on the lever meanwhile (this platform has no touch)
    pointers.send(Type::pen, {678.0f, 248.0f}, left);
    EXPECT_FALSE(juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled())
        << "the closed drag's pointer is free again";
    pointers.send(Type::pen, {678.0f, 248.0f}, {});
    pointers.send(Type::mouse, {818.0f, 260.0f}, {});
    EXPECT_NEAR(w.plain("amount"), 50.0f, 0.051f);
    EXPECT_EQ(w.undoSteps(), juce::StringArray({"Wavefold", "Mix"})) << "both gestures closed and recorded";
    w.session().undo();
    w.session().undo();
    EXPECT_EQ(w.plain("mix"), 50.0f) << "undo is not blocked by a gesture left open";
    EXPECT_EQ(w.plain("amount"), 0.0f);
}

TEST_F(FunViewInput, AnotherPointersReleaseLeavesTheDragToItsOwnPointer)
{
    PanelWindow w;
    PeerPointers pointers(w, 50.0f);
    ASSERT_NE(pointers.peer, nullptr);
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    pointers.send(Type::pen, {450.0f, 30.0f}, {}); // a pen resting on nothing...
    pointers.send(Type::pen, {450.0f, 30.0f}, left);
    pointers.send(Type::mouse, {818.0f, 300.0f}, left); // ...while the mouse drags a knob
    pointers.send(Type::mouse, {818.0f, 280.0f}, left);
    EXPECT_NEAR(w.plain("mix"), 52.0f, 0.051f);
    pointers.send(Type::pen, {450.0f, 30.0f}, {}); // the pen lifts
    EXPECT_TRUE(FunViewTestAccess::dragging(w.panel())) << "the mouse's drag goes on";
    EXPECT_TRUE(mouse.isUnboundedMouseMovementEnabled());
    pointers.send(Type::mouse, {818.0f, 260.0f}, left);
    EXPECT_NEAR(w.plain("mix"), 54.0f, 0.051f) << "and still plays the knob";
    pointers.send(Type::mouse, {818.0f, 260.0f}, {});
    EXPECT_FALSE(FunViewTestAccess::dragging(w.panel()));
    EXPECT_FALSE(mouse.isUnboundedMouseMovementEnabled());
    EXPECT_EQ(w.undoSteps(), juce::StringArray("Mix")) << "one gesture from press to release";
}
