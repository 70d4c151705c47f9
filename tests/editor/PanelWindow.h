#pragma once

// The real editor of a real processor in a window on the X display, its frame clock driven by the test, and
// helpers that play the panel with real pointer input (through the X server).
#include "funview/FunView.h"
#include "support/Messages.h"
#include "support/XInput.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

// What the tests read of the panel's state.
struct FunViewTestAccess
{
    static std::uint32_t paints(const FunView& v) { return v.paintCount; }
    static std::uint32_t areaRepaints(const FunView& v) { return v.areaRepaints; }
    static void setMeterLevel(FunView& v, float level) { v.meterLevel = level; }
    static float meterLevel(const FunView& v) { return v.meterLevel; }
    static float amountDisplay(const FunView& v) { return v.amountDisplay; }
    static float modeDisplay(const FunView& v) { return v.modeDisplay; }
    static float shownValue(const FunView& v, int knob) { return v.controls[(size_t)knob].shownValue; }
    static int hovered(const FunView& v) { return v.hovered; }
    static bool dragging(const FunView& v) { return v.dragKind != FunView::DragKind::none; }
    static float flash(const FunView& v, int slot) { return v.flash[(size_t)slot]; }
    static int lastTouched(const FunView& v) { return v.lastTouched; }
    static std::uint64_t paintedKey(const FunView& v, int area) { return v.paintedKeys[(size_t)area]; }
    static juce::Image logo(const FunView& v) { return v.logo; }
};

struct PanelWindow
{
    BoomCurlAudioProcessor processor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor;
    double t = 100.0;

    // Opens the editor at the given scale; the intro counts as played unless asked for.
    explicit PanelWindow(float scale = 1.0f, bool intro = false)
    {
        if (!intro)
            processor.claimIntro();
        editor.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
        editor->detachFrameClock();
        editor->applyScale(scale);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        EXPECT_TRUE(xinput::waitUntilViewable(*editor));
        editor->toFront(true);
        xinput::moveTo({1900, 1190}); // off the window: no hover left over from an earlier test
        xinput::settle(60);
        tick();
    }
    ~PanelWindow() { editor.reset(); }

    FunView& panel() { return editor->getPanel(); }
    qs::Session& session() { return processor.getSession(); }
    juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }
    float plain(const char* id) { return param(id).convertFrom0to1(param(id).getValue()); }
    void setPlain(const char* id, float v) { param(id).setValueNotifyingHost(param(id).convertTo0to1(v)); }

    void tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            editor->frameTick(t += 1.0 / 60.0);
    }
    // Lets the panel's state catch up with the parameters (no glides left).
    void settleDisplays() { tick(90); }

    juce::Point<int> screen(juce::Point<float> local) { return xinput::toScreen(panel(), local); }
    void moveTo(juce::Point<float> local)
    {
        xinput::moveTo(panel(), local);
        xinput::settle(20);
    }
    void press(juce::Point<float> local)
    {
        moveTo(local);
        xinput::button(1, true);
        xinput::settle(30);
        tick();
    }
    void release()
    {
        xinput::button(1, false);
        xinput::settle(40);
        tick();
    }
    // A drag from a point by a movement (panel units), in a few steps.
    void drag(juce::Point<float> from, juce::Point<float> by, int steps = 10)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
        {
            moveTo(from + by * ((float)i / (float)steps));
            tick();
        }
        release();
    }
    void click(juce::Point<float> local)
    {
        press(local);
        release();
    }
    void doubleClick(juce::Point<float> local)
    {
        moveTo(local);
        xinput::doubleClick(panel(), local);
        xinput::settle(120);
        tick();
    }

    // How many undo steps the session holds, each undone and redone again; their names, newest first.
    juce::StringArray undoSteps()
    {
        juce::StringArray names;
        while (session().canUndo() && names.size() < 50)
        {
            names.add(session().getUndoDescription());
            session().undo();
        }
        for (int i = 0; i < names.size(); ++i)
            session().redo();
        return names;
    }
};
