// The session on a real processor: history from gestures, slots, presets, host program changes.
#include "plugin/PluginProcessor.h"
#include "support/Messages.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Each test gets a new fixture, and so a processor at its defaults with an empty history and "Full
// Reset" as its preset. The order of the members matters: the temporary home must exist before the
// processor is built and outlive it, and the session is a reference into the processor.
class SessionTest : public ::testing::Test
{
protected:
    TempHome home; // the preset list (stepping through presets) sees no presets of the user's
    BoomCurlAudioProcessor processor;
    qs::Session& session = processor.getSession();

    // The lookup returns null for an unknown id and is dereferenced at once, so the id must be one
    // of the processor's parameters.
    juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }
    float value(const char* id) { return param(id).getValue(); }
    // value() is normalised to 0 to 1, this is in the parameter's own units: an amount of 0.25
    // there is 25 here.
    float plain(const char* id) { return param(id).convertFrom0to1(value(id)); }

    // One user gesture: press, move to a normalised value, release.
    void gesture(const char* id, float to)
    {
        // The session records a change by its gesture, so the begin and end calls are what make
        // this a step. The same value set without them counts as automation.
        param(id).beginChangeGesture();
        param(id).setValueNotifyingHost(to);
        param(id).endChangeGesture();
    }

    // Counts by undoing to the very beginning, then redoes as many steps, so the values end up
    // where they were. With two steps it undoes twice, redoes twice and returns 2. The limit of
    // 1000 lies well above the 200 steps the history keeps and ends the loop if canUndo never
    // turns false.
    int undoDepth()
    {
        int n = 0;
        for (; session.canUndo() && n < 1000; ++n)
            session.undo();
        for (int i = 0; i < n; ++i)
            session.redo();
        return n;
    }
};
} // namespace

TEST_F(SessionTest, QuickWheelStepsMergeAndScrollingBackRemovesTheStep)
{
    // The gestures follow each other at once and merge into one step. That step starts at 0, the
    // default, and after the last gesture also ends at 0, so nothing is left to undo.
    for (float v : {0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.0f})
        gesture("amount", v);
    EXPECT_FALSE(session.canUndo()) << "back where it started: no step left";

    for (float v : {0.1f, 0.2f, 0.3f})
        gesture("amount", v);
    EXPECT_EQ(session.getUndoDescription(), "Wavefold");
    EXPECT_EQ(undoDepth(), 1); // (undoing makes a step unmergeable, so this comes last)
}

TEST_F(SessionTest, WhatGetsRecorded)
{
    // Only the values at the start and the end of the drag count. Drive passes through 0.9 but is
    // released at its default, where a new processor has it, so no step is made.
    param("drive").beginChangeGesture(); // a drag that ends where it started
    param("drive").setValueNotifyingHost(0.9f);
    param("drive").setValueNotifyingHost(param("drive").getDefaultValue());
    param("drive").endChangeGesture();
    EXPECT_FALSE(session.canUndo());

    gesture("toneon", 1.0f); // never recorded
    gesture("bypass", 1.0f);
    param("amount").setValueNotifyingHost(0.5f); // automation without a gesture
    EXPECT_FALSE(session.canUndo());

    gesture("phase", 1.0f); // undoable, though in no preset
    EXPECT_EQ(session.getUndoDescription(), "Phase");
    session.undo();
    EXPECT_EQ(value("phase"), 0.0f);
    EXPECT_EQ(session.getRedoDescription(), "Phase");

    // Gestures from another thread are not recorded.
    std::thread([this] { gesture("sub", 0.9f); }).join();
    // The phase step was undone above and the thread has been joined, so a step found here could
    // only come from that thread's gesture.
    EXPECT_FALSE(session.canUndo());
}

TEST_F(SessionTest, OverlappingGesturesMakeOneStep)
{
    // Amount is released while drive is still held, so the step may close only when the last
    // control is let go. Both changes then belong to it, and one undo has to bring both back. With
    // two parameters in the step there is no single name to show, hence the empty description.
    param("amount").beginChangeGesture();
    param("drive").beginChangeGesture();
    param("amount").setValueNotifyingHost(0.7f);
    param("drive").setValueNotifyingHost(0.1f);
    param("amount").endChangeGesture();
    param("drive").endChangeGesture();
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(session.getUndoDescription(), "");
    session.undo();
    EXPECT_EQ(value("amount"), 0.0f);
    EXPECT_NEAR(plain("drive"), 0.0f, 1e-4f);
}

TEST_F(SessionTest, ChoicesNeverMergeAndTheHistoryKeeps200Steps)
{
    // If these two merged, the result would start and end at 0 and vanish, as with the wheel. A
    // depth of 2 shows that each choice keeps its own step.
    gesture("mode", 1.0f);
    gesture("mode", 0.0f);
    EXPECT_EQ(undoDepth(), 2);

    // Mode is at 0 before the loop and the first pass sets 1, so each pass is a real change.
    // Together with the two steps above that makes 203, of which the oldest three are dropped.
    for (int i = 0; i < 201; ++i)
        gesture("mode", i % 2 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(undoDepth(), 200);

    session.undo();
    EXPECT_TRUE(session.canRedo());
    gesture("safety", 1.0f);
    EXPECT_FALSE(session.canRedo()) << "a new step clears redo";
}

TEST_F(SessionTest, PresetLoadAndItsUndo)
{
    EXPECT_EQ(session.getDisplayName(), "Full Reset");
    EXPECT_FALSE(session.isEdited());
    gesture("amount", 0.25f);
    EXPECT_TRUE(session.isEdited());

    // The first field is the index of the factory program, which getCurrentProgram reports
    // afterwards. Loading replaces the baseline as well as the values, so the edit made before no
    // longer shows as "Edited".
    ASSERT_TRUE(session.loadPreset({1, {}, "Original"}));
    EXPECT_EQ(session.getDisplayName(), "Original");
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_NEAR(plain("amount"), 80.0f, 1e-3f);
    EXPECT_NEAR(plain("tone"), 8800.0f, 1e-2f);
    EXPECT_FALSE(session.isEdited());
    EXPECT_EQ(session.getUndoDescription(), "Preset");

    session.undo(); // values, name and baseline come back, so "Edited" is what it was
    EXPECT_EQ(session.getDisplayName(), "Full Reset");
    EXPECT_NEAR(value("amount"), 0.25f, 1e-6f);
    EXPECT_TRUE(session.isEdited());

    // The temporary home holds no user presets, so the list is just the two factory ones and a
    // step past either end comes round to the other.
    session.stepPreset(+1); // from "Full Reset" to "Original"
    EXPECT_EQ(session.getDisplayName(), "Original");
    session.stepPreset(+1); // and round
    EXPECT_EQ(session.getDisplayName(), "Full Reset");
    session.stepPreset(-1);
    EXPECT_EQ(session.getDisplayName(), "Original");

    EXPECT_FALSE(session.loadPreset({-1, {}, "nothing"})) << "a reference that names nothing is not loaded";
}

TEST_F(SessionTest, Slots)
{
    gesture("amount", 0.4f);
    // Slot B is filled from A only on this first visit. Later visits bring back what B held when
    // it was left, which the gestures below depend on.
    session.selectSlot(1); // first visit: same settings, name and baseline, empty history
    EXPECT_EQ(session.getActiveSlot(), 1);
    EXPECT_NEAR(value("amount"), 0.4f, 1e-6f);
    EXPECT_EQ(session.getDisplayName(), "Full Reset");
    EXPECT_TRUE(session.isEdited());
    EXPECT_FALSE(session.canUndo());

    // B now has two steps and A still has one, so the depths read after each switch show whose
    // history is active.
    gesture("amount", 0.9f);
    gesture("mode", 1.0f);
    session.selectSlot(0);
    EXPECT_NEAR(value("amount"), 0.4f, 1e-6f);
    EXPECT_EQ(value("mode"), 0.0f);
    EXPECT_EQ(undoDepth(), 1) << "A keeps its own history";
    session.selectSlot(7); // clamped to B
    EXPECT_NEAR(value("amount"), 0.9f, 1e-6f);
    EXPECT_EQ(undoDepth(), 2);

    // Amount is 0.9 in B and 0.4 in A. After the copy A must have 0.9 too, while the live value,
    // which is B's, stays as it is.
    const auto before = value("amount");
    session.copyToOtherSlot(); // B -> A, B stays active, nothing moves
    EXPECT_EQ(session.getActiveSlot(), 1);
    EXPECT_EQ(value("amount"), before);
    session.selectSlot(0);
    EXPECT_NEAR(value("amount"), 0.9f, 1e-6f);
    EXPECT_EQ(value("mode"), 1.0f);

    // Nothing happens while a control is held.
    param("drive").beginChangeGesture();
    // Each call has to leave things alone while drive is held, since it would change values in the
    // middle of an open gesture. The slot is still 0 afterwards, and the release closes the
    // gesture before the processor is destroyed.
    session.selectSlot(1);
    session.undo();
    session.copyToOtherSlot();
    EXPECT_FALSE(session.loadPreset({1, {}, "Original"}));
    EXPECT_EQ(session.getActiveSlot(), 0);
    param("drive").endChangeGesture();
}

TEST_F(SessionTest, HostProgramChangeNamesThePresetWithoutAStep)
{
    const int changes = session.getChangeCount();
    processor.setCurrentProgram(1);
    // The session takes up the host's choice only when the pending messages are delivered, so the
    // name can't be checked before this call.
    deliverPendingMessages();
    EXPECT_EQ(session.getDisplayName(), "Original");
    EXPECT_FALSE(session.isEdited());
    EXPECT_FALSE(session.canUndo());
    EXPECT_GT(session.getChangeCount(), changes);
}

TEST_F(SessionTest, StateBlockRoundTrip)
{
    gesture("amount", 0.4f);
    session.selectSlot(1);
    ASSERT_TRUE(session.loadPreset({1, {}, "Original"}));
    gesture("drive", 0.8f);
    // At this point A holds an edited "Full Reset" and is inactive, while B is active with
    // "Original". The two slots are therefore saved in different ways, as the checks below show.
    const auto state = session.getState();

    EXPECT_EQ(state.getType().toString(), "QuillonSession");
    EXPECT_EQ((int)state.getProperty("active"), 1);
    ASSERT_EQ(state.getNumChildren(), 2);
    const auto slotA = state.getChild(0), slotB = state.getChild(1);
    EXPECT_EQ(slotA.getChild(0).getProperty("name").toString(), "Full Reset");
    EXPECT_TRUE(slotA.getChildWithName("Values").isValid()) << "the inactive slot's settings";
    EXPECT_FALSE(slotB.getChildWithName("Values").isValid())
        << "the active slot's settings are the live values";
    // The gesture set 0.4 normalised, and with a range of 0 to 100 that is stored as 40.
    const auto amountA = slotA.getChildWithName("Values").getChildWithProperty("id", "amount");
    EXPECT_NEAR((double)amountA.getProperty("value"), 40.0, 1e-6) << "stored as plain values";

    // A second processor shares nothing with the first, so what it shows comes from the state
    // block. The block has no values for the active slot B, so only B's name is checked, and
    // amount is read after switching to A.
    BoomCurlAudioProcessor other;
    auto& restored = other.getSession();
    restored.restoreState(state);
    EXPECT_EQ(restored.getActiveSlot(), 1);
    EXPECT_EQ(restored.getDisplayName(), "Original");
    EXPECT_FALSE(restored.canUndo()) << "histories are not saved";
    restored.selectSlot(0);
    EXPECT_EQ(restored.getDisplayName(), "Full Reset");
    EXPECT_NEAR(other.parameters.getParameter("amount")->getValue(), 0.4f, 1e-6f);

    restored.restoreState(juce::ValueTree("SomethingElse")); // ignored
    EXPECT_EQ(restored.getActiveSlot(), 0);
}

TEST_F(SessionTest, HostProgramChangeDoesNotCallBack)
{
    // A second session on the same processor, with a callback that counts.
    auto config = session.getConfig();
    // The callback refers to this counter, so it is declared before `counted` and outlives it. The
    // config is a copy, which leaves the first session's own callback in place.
    int calls = 0;
    config.onFactoryPresetLoaded = [&calls](int) { ++calls; };
    qs::Session counted(processor, config);
    // Both requests are made before any message is delivered, so the second replaces the first. As
    // 9 names no program, the name stays "Full Reset"; if the requests were queued one by one it
    // would be "Original".
    counted.requestFactoryPreset(1);
    counted.requestFactoryPreset(9); // the last request wins; out of range does nothing
    deliverPendingMessages();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(counted.getDisplayName(), "Full Reset");
    counted.requestFactoryPreset(1);
    deliverPendingMessages();
    EXPECT_EQ(counted.getDisplayName(), "Original");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(counted.loadPreset({1, {}, "Original"}));
    EXPECT_EQ(calls, 1) << "a preset loaded by the user does call back";
}

TEST_F(SessionTest, StateBlockLayout)
{
    gesture("amount", 0.5f); // slot A: Full Reset, edited
    session.selectSlot(1);   // slot B active, A keeps its values
    const auto xml =
        session.getState().toXmlString(juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // The comparison is exact, so the order of elements and attributes and the way numbers are
    // written count too. Parameters are sorted by id, and phase, toneon and bypass are absent.
    // Slot A is edited because its Baseline has an amount of 0 and its Values have 50. Slot B has
    // the same baseline, copied on the first visit, and no Values because it is active.
    const juce::String expected =
        R"(<QuillonSession format="1" active="1">)"
        R"(<Slot index="0" filled="1"><Preset name="Full Reset" factory="0"/>)"
        R"(<Baseline><Param id="amount" value="0.0"/><Param id="drive" value="0.0"/><Param id="mix" value="100.0"/>)"
        R"(<Param id="mode" value="0.0"/><Param id="output" value="0.0"/><Param id="safety" value="0.0"/>)"
        R"(<Param id="split" value="100.0"/><Param id="squash" value="0.0"/><Param id="sub" value="0.0"/>)"
        R"(<Param id="tone" value="16000.0"/></Baseline>)"
        R"(<Values><Param id="amount" value="50.0"/><Param id="drive" value="0.0"/><Param id="mix" value="100.0"/>)"
        R"(<Param id="mode" value="0.0"/><Param id="output" value="0.0"/><Param id="safety" value="0.0"/>)"
        R"(<Param id="split" value="100.0"/><Param id="squash" value="0.0"/><Param id="sub" value="0.0"/>)"
        R"(<Param id="tone" value="16000.0"/></Values></Slot>)"
        R"(<Slot index="1" filled="1"><Preset name="Full Reset" factory="0"/>)"
        R"(<Baseline><Param id="amount" value="0.0"/><Param id="drive" value="0.0"/><Param id="mix" value="100.0"/>)"
        R"(<Param id="mode" value="0.0"/><Param id="output" value="0.0"/><Param id="safety" value="0.0"/>)"
        R"(<Param id="split" value="100.0"/><Param id="squash" value="0.0"/><Param id="sub" value="0.0"/>)"
        R"(<Param id="tone" value="16000.0"/></Baseline></Slot></QuillonSession>)";
    EXPECT_EQ(xml, expected);
}

// getState and restoreState from a host thread while the message thread works the session.
TEST_F(SessionTest, HostThreadAgainstTheMessageThread)
{
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            while (!done.load())
            {
                // The snapshot may be out of date by the time it is restored, so this thread can
                // put back a slot or name that the other has just changed.
                const auto state = session.getState();
                session.restoreState(state);
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        // The test's own thread plays the message thread. The results of these calls are not
        // checked, because a restore can fall between any two of them and change what they find.
        gesture("amount", (float)(i % 10) / 10.0f);
        session.undo();
        session.selectSlot(i % 2);
        session.loadPreset({i % 2, {}, ""});
        session.copyToOtherSlot();
    }
    // The flag must be set before the join, or the host loop would never end and the join would
    // wait forever.
    done = true;
    host.join();
    // The final values depend on how the threads interleaved, so only the type of the state is
    // checked. Getting here without a crash or a deadlock is the larger part of the test.
    EXPECT_TRUE(session.getState().hasType("QuillonSession"));
}
