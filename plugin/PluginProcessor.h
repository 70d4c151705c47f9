#pragma once

#include "engine/FoldEngine.h"
#include "plugin/Parameters.h"
#include "plugin/ReopenGuard.h"
#include "plugin/Vst3HostLink.h"
#include "qs/Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// The plug-in's audio processor: one per instance. It owns the parameter tree, answers the host's
// questions (name, tail, programs, layouts, latency) and routes every block into the audio path.
class BoomCurlAudioProcessor : public juce::AudioProcessor,
                               private juce::AsyncUpdater,
                               public juce::VST3ClientExtensions
{
public:
    BoomCurlAudioProcessor();
    ~BoomCurlAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return boomcurl::numPrograms; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // A VST3 host's component handler, from the framework's wrapper.
    void setIComponentHandler(Steinberg::FUnknown* handler) override
    {
        hostLink.setComponentHandler(handler);
    }

    qs::Session& getSession() noexcept { return *session; }

    // The intro plays once per instance and project: true the first time it is asked (the flag is then set
    // in the state tree, which the host saves), false from then on. Message thread; safe against the
    // host's state calls on other threads.
    bool claimIntro();

    // Display feeds for the editor: the engine's ring and the input peak since the last reading.
    const boomcurl::DisplayRing& getDisplayRing() const noexcept { return engine.getDisplayRing(); }
    float takeInputPeak() noexcept { return engine.takeInputPeak(); }

    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // The parameter tree (value tree type "BoomCurlState").
    juce::AudioProcessorValueTreeState parameters;

private:
    void handleAsyncUpdate() override;

    // Watches, on the message thread, for a latency change the audio thread has published, so that the
    // audio thread itself never posts a message (posting takes a lock).
    struct LatencyWatch : juce::Timer
    {
        explicit LatencyWatch(BoomCurlAudioProcessor& p) : owner(p) {}
        void timerCallback() override;
        BoomCurlAudioProcessor& owner;
    };

    // The audio path proper, shared by both block callbacks.
    void runAudioPath(juce::AudioBuffer<float>& buffer);
    static boomcurl::EngineParameters engineParameters(juce::AudioProcessorValueTreeState& tree);

    void applyProgram(int index);
    // Tells the host the restored value of every parameter where it was told `program`'s value instead.
    // Runs on a thread of its own: the framework's wrapper then sends the values after the next block, the
    // way it sent the program's, so a host takes them in the same order.
    void announceRestoredValues(int program);
    // The state tree as loaded, made safe for the parameter tree: only PARAM children of known parameters,
    // one each, with values that are finite and legal.
    void sanitiseParameterChildren(juce::ValueTree& tree) const;
    qs::Session::Config sessionConfig();

    static constexpr int stateVersion = 2;

    // The engine looks up the plain values it reads itself; the block callback reads only bypass.
    std::atomic<float>* bypassValue = nullptr;
    // Held while the state tree is copied for the host, replaced from the host, or changed by the editor.
    juce::CriticalSection stateTreeLock;
    std::atomic<int> currentProgram{0};
    std::atomic<std::uint32_t> stateLoadTime{0};
    std::atomic<bool> stateLoaded{false};
    float bypassTarget = 0.0f; // where the bypass crossfade heads: 1 bypassed, 0 active
    boomcurl::FoldEngine engine;
    ReopenGuard reopenGuard;
    // The normalised values of the last restored state, in parameter order.
    std::array<std::atomic<float>, boomcurl::numParameters> restoredValues{};
    Vst3HostLink hostLink;
    // Runs announceRestoredValues; joined before the next one and on destruction. The destructor may run on
    // a host's thread while the message thread's timer starts one: both hold announcerLock, and once
    // `closing` is set no new one starts.
    std::mutex announcerLock;
    std::thread announcer;
    bool closing = false;
    LatencyWatch latencyWatch{*this};
    std::unique_ptr<qs::Session> session; // created last

    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoomCurlAudioProcessor)
};
