/*
 * Drives BoomCurlAudioProcessor through the calls a host makes and checks what it reports:
 * identity, bus layouts, programs, saved state, prepared settings and notices back to the host.
 * The tests build their own processors and share only the helpers, so they can run in any order.
 * Values travel in plain units: setPlain writes them, stateOf carries them from one processor to
 * another, and plainValue or expectProgramValues reads them back. Where the processor finishes
 * work on the message thread, a test has to call deliverPendingMessages before it can judge the
 * outcome.
 */
#include "plugin/PluginProcessor.h"
#include "support/Messages.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
// Returns the value in the parameter's own units, not the host's 0 to 1. The id must exist,
// because the lookup gives a null pointer for an unknown one and it is dereferenced here.
float plainValue(BoomCurlAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Goes through the normalised value and notifies listeners, as a move in the editor or by
// automation would. The conversion to 0..1 and back can round, so most checks on the result allow
// 1e-3.
void setPlain(BoomCurlAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// Checks just the parameters the program lists, so one that it leaves out, such as phase, is not
// compared. The index goes unchecked into the table; pass 0 or 1, not the out-of-range numbers the
// tests give to setCurrentProgram.
void expectProgramValues(BoomCurlAudioProcessor& p, int index)
{
    for (const auto& [id, value] : boomcurl::programs[(size_t)index].values)
        EXPECT_NEAR(plainValue(p, id), value, 1e-3) << id;
}

juce::MemoryBlock stateOf(BoomCurlAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A VST3 host's component handler that records the program notices it gets through its unit handler.
// (The SDK's interfaces have no virtual destructors: they are released, never deleted.)
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wnon-virtual-dtor")
class RecordingUnitHandler final : public Steinberg::Vst::IUnitHandler
{
public:
    std::vector<std::pair<Steinberg::int32, Steinberg::int32>> notices; // list, program
    // Starts at 1 for the test's own hold on the object, so 2 means that one other holder exists.
    Steinberg::uint32 references = 1;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::Vst::IUnitHandler_iid) ||
            Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown_iid))
        {
            // By the SDK's rule an interface handed out carries a reference, which the caller must
            // give back with release.
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    // Only counts and never deletes, since the object lives on the test's stack.
    Steinberg::uint32 PLUGIN_API release() override { return --references; }
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID list,
                                                          Steinberg::int32 program) override
    {
        notices.emplace_back(list, program);
        return Steinberg::kResultOk;
    }
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace

TEST(Processor, Identity)
{
    BoomCurlAudioProcessor p;
    EXPECT_EQ(p.getName(), "BoomCurl");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.25);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_FALSE(p.supportsMPE());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_FALSE(p.supportsDoublePrecisionProcessing());
    EXPECT_EQ(p.parameters.state.getType().toString(), "BoomCurlState");

    // These have to be ASSERTs: the lines below dereference bus 0 in each direction, which would
    // be null if there were no bus.
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(p.getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST(Processor, Layouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool supported;
    };
    // Input and output must match and be mono or stereo. The 5.1 row shows that matching alone is
    // not enough.
    const Row table[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::disabled(), Set::stereo(), false},
    };

    BoomCurlAudioProcessor p;
    for (const auto& row : table)
    {
        SCOPED_TRACE((row.in.getDescription() + " -> " + row.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.in);
        layout.outputBuses.add(row.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), row.supported);
    }
}

TEST(Processor, ProgramNamesAndClamping)
{
    BoomCurlAudioProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 2);
    EXPECT_EQ(p.getProgramName(0), "Full Reset");
    EXPECT_EQ(p.getProgramName(1), "Original");
    for (int index : {-1, 2, 7})
        EXPECT_EQ(p.getProgramName(index), "Full Reset");

    // Set to 1 beforehand so that a program which put either back to 0 would be caught at the end.
    setPlain(p, "phase", 1.0f);
    setPlain(p, "bypass", 1.0f);

    // Selecting clamps to the nearest program, so 7 becomes 1 and -3 becomes 0. Names differ: an
    // index out of range on either side gets the name of program 0.
    p.setCurrentProgram(7);
    EXPECT_EQ(p.getCurrentProgram(), 1);
    expectProgramValues(p, 1);

    p.setCurrentProgram(-3);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    expectProgramValues(p, 0);

    // Neither program touches phase or bypass.
    EXPECT_EQ(plainValue(p, "phase"), 1.0f);
    EXPECT_EQ(plainValue(p, "bypass"), 1.0f);
}

TEST(Processor, SameProgramRightAfterStateLoadKeepsRestoredValues)
{
    BoomCurlAudioProcessor source;
    setPlain(source, "amount", 37.0f);
    const auto state = stateOf(source);

    BoomCurlAudioProcessor p;
    p.setStateInformation(state.getData(), (int)state.getSize());
    ASSERT_NEAR(plainValue(p, "amount"), 37.0f, 1e-3);

    p.setCurrentProgram(0); // the program it already has, within 3 s: ignored
    EXPECT_NEAR(plainValue(p, "amount"), 37.0f, 1e-3);

    p.setCurrentProgram(1); // another program applies at once
    expectProgramValues(p, 1);

    p.setStateInformation(state.getData(), (int)state.getSize());
    // Counted from the reload above, this puts the next selection at least 100 ms outside the 3 s
    // window.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    p.setCurrentProgram(1); // the same program, but after 3 s
    expectProgramValues(p, 1);
}

// The counterpart of the test above: reselecting the same program is ignored only on the heels of
// a state load, so here it must overwrite the 55.
TEST(Processor, SelectingTheCurrentProgramWithoutAStateLoadApplies)
{
    BoomCurlAudioProcessor p;
    setPlain(p, "amount", 55.0f);
    p.setCurrentProgram(0);
    expectProgramValues(p, 0);
}

TEST(Processor, StateRoundTrip)
{
    BoomCurlAudioProcessor source;
    setPlain(source, "amount", 12.3f);
    setPlain(source, "split", 150.0f);
    setPlain(source, "mode", 1.0f);
    setPlain(source, "phase", 1.0f);
    const auto state = stateOf(source);

    BoomCurlAudioProcessor p;
    p.setStateInformation(state.getData(), (int)state.getSize());
    // Compares with the source's own values rather than the literals, as setting 12.3 may already
    // have rounded it. Between the two processors equality is exact, and parameters left untouched
    // are covered too.
    for (auto* id : boomcurl::parameterIdsInOrder)
        EXPECT_EQ(plainValue(p, id), plainValue(source, id)) << id;
}

TEST(Processor, PrepareStoresRateAndBlockSize)
{
    BoomCurlAudioProcessor p;
    // These are the values reported before any prepareToPlay.
    EXPECT_DOUBLE_EQ(p.getPreparedSampleRate(), 44100.0);
    EXPECT_EQ(p.getPreparedBlockSize(), 512);
    // A block size of 0 is raised to 1.
    p.prepareToPlay(96000.0, 0);
    EXPECT_DOUBLE_EQ(p.getPreparedSampleRate(), 96000.0);
    EXPECT_EQ(p.getPreparedBlockSize(), 1);
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.getPreparedBlockSize(), 256);
}

TEST(Processor, BufferWithoutChannelsIsLeftAlone)
{
    BoomCurlAudioProcessor p;
    p.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> empty(0, 128);
    juce::MidiBuffer midi;
    p.processBlock(empty, midi);
    EXPECT_EQ(empty.getNumChannels(), 0);
}

// A host's preset display follows the factory presets the user picks in the editor: the host hears of each
// through its unit handler (the list is the framework wrapper's program list, 'prst'). A program change the
// host made itself is not reported back to it.
TEST(Processor, TheHostHearsOfEveryFactoryPresetTheUserPicks)
{
    // Declared outside the inner scope so that it outlives the processor, which still calls
    // release on it while being destroyed.
    RecordingUnitHandler host;
    {
        BoomCurlAudioProcessor p;
        p.setIComponentHandler(&host);
        EXPECT_EQ(host.references, 2u) << "the processor holds the handler";
        auto& session = p.getSession();
        for (const int index : {1, 0})
        {
            qs::Session::PresetRef ref;
            ref.factoryIndex = index;
            ref.name = boomcurl::programs[(size_t)index].name;
            ASSERT_TRUE(session.loadPreset(ref));
        }
        using Notice = std::pair<Steinberg::int32, Steinberg::int32>;
        // The bytes 70 72 73 74 are the letters p, r, s, t in ASCII.
        const std::vector<Notice> expected{{0x70727374, 1}, {0x70727374, 0}};
        EXPECT_EQ(host.notices, expected);

        p.setCurrentProgram(1);
        deliverPendingMessages(); // the session finishes a host's program change here
        // Compared only after the messages are delivered, since a notice sent from the message
        // thread would otherwise be missed.
        EXPECT_EQ(host.notices, expected);
        EXPECT_EQ(p.getCurrentProgram(), 1);
    }
    EXPECT_EQ(host.references, 1u) << "released with the processor";
}

// A host that selects a program and then restores a state before any block (as Ardour reopens a project)
// gets the restored values announced again once two blocks have run, and the restored values stay in force;
// a parameter changed in between keeps its new value.
TEST(Processor, ARestoreRightAfterAHostProgramChangeAnnouncesTheRestoredValues)
{
    BoomCurlAudioProcessor source;
    // The saved state then belongs to program 1 but differs from its factory values, so restored
    // and factory settings can be told apart.
    source.setCurrentProgram(1);
    setPlain(source, "amount", 37.0f);
    setPlain(source, "squash", 20.0f);
    const auto state = stateOf(source);

    struct Announced : juce::AudioProcessorListener
    {
        std::atomic<int> squash{0};
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
        {
            // The listener is given the parameter's position, not its id. If the parameter order
            // changes, this number must follow squash.
            if (index == 2)
                ++squash;
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;

    BoomCurlAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    p.setCurrentProgram(1); // the preset the host remembers: 80 %, 50 %
    p.setStateInformation(state.getData(), (int)state.getSize());
    ASSERT_NEAR(plainValue(p, "squash"), 20.0f, 1e-3);
    // Added after the program change and the restore, so that notices sent during those calls are
    // not counted.
    p.addListener(&host);

    juce::AudioBuffer<float> block(2, 256);
    juce::MidiBuffer midi;
    block.clear();
    p.processBlock(block, midi);
    setPlain(p, "amount", 55.0f); // the user's, between the restore and the announcement
    // Cleared between the two blocks, so the count of 1 below covers only what follows the first
    // block.
    host.squash = 0;
    block.clear();
    p.processBlock(block, midi);
    // Waits for at most 50 rounds of 10 ms, about half a second, and stops at the first
    // announcement.
    for (int i = 0; i < 50 && host.squash.load() == 0; ++i)
    {
        deliverPendingMessages(); // the announcement starts from the message thread's timer
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(host.squash.load(), 1) << "the host hears the restored squash once";
    EXPECT_NEAR(plainValue(p, "squash"), 20.0f, 1e-3);
    EXPECT_NEAR(plainValue(p, "amount"), 55.0f, 1e-3);
    p.removeListener(&host);
}
