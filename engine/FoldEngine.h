#pragma once

#include "engine/AlignmentDelay.h"
#include "engine/DisplayRing.h"
#include "engine/FirOversampler.h"
#include "engine/FoldChain.h"
#include "engine/FoldShaper.h"
#include "engine/IirOversampler.h"
#include "engine/LinearPhaseSplitter.h"
#include "engine/LowLatencySplitter.h"
#include "engine/ModeLatencies.h"
#include "engine/PeakCompressor.h"
#include "engine/ToneFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace boomcurl
{
// Where the engine reads the parameters: the plain values the host and the editor write. The audio
// thread only loads them.
struct EngineParameters
{
    const std::atomic<float>* amount = nullptr;
    const std::atomic<float>* drive = nullptr;
    const std::atomic<float>* squash = nullptr;
    const std::atomic<float>* split = nullptr;
    const std::atomic<float>* mode = nullptr;
    const std::atomic<float>* sub = nullptr;
    const std::atomic<float>* tone = nullptr;
    const std::atomic<float>* mix = nullptr;
    const std::atomic<float>* output = nullptr;
    const std::atomic<float>* safety = nullptr;
    const std::atomic<float>* phase = nullptr;
};

// The fold engine: band split, squash, drive, 16x oversampled wavefold, DC blocker, tone, output compressor,
// sub, mix, output, soft clip and bypass, with every path delay-aligned in both phase modes. Runs on the
// audio thread without allocating or locking; everything is sized in prepare.
class FoldEngine
{
public:
    explicit FoldEngine(const EngineParameters& parameters);
    ~FoldEngine();

    void prepare(double sampleRate, int maximumBlockSize, bool bypassed);

    // Processes up to the first two channels in place. `bypassTarget` is 1 while bypassed, else 0.
    void process(float* const* channels, int numChannels, int numSamples, float bypassTarget) noexcept;

    void requestReset() noexcept { resetRequested.store(true); }

    int getPublishedLatency() const noexcept { return publishedLatency.load(); }
    int getLatencyForMode(bool lowLatency) const noexcept { return latencies.forMode(lowLatency).reported; }
    // True once after each completed phase-mode switch (the host must be told the new latency).
    bool takeLatencyChange() noexcept { return latencyChanged.exchange(false); }

    bool isLowLatencyActive() const noexcept { return lowLatencyActive; }
    int getModeSwitchState() const noexcept { return switchState; }

    DisplayRing& getDisplayRing() noexcept { return *ring; }
    const DisplayRing& getDisplayRing() const noexcept { return *ring; }
    float takeInputPeak() noexcept { return inputPeak.exchange(0.0f); }

private:
    using Ramp = juce::LinearSmoothedValue<float>;
    static constexpr int maxChannels = 2;

    void updateParameters(bool immediate) noexcept;
    // The continuous parameters as last seen finite. A host can hand a parameter a NaN (a normalised NaN
    // passes the framework's clamping); the engine then keeps the value it had.
    struct Values
    {
        float amount = 0.0f, drive = 0.0f, squash = 0.0f, split = 100.0f, sub = 0.0f, tone = 16000.0f,
              mix = 100.0f, output = 0.0f;
    };
    void readValues() noexcept;
    Values values;
    void clearState() noexcept;
    void processSubBlock(float* const* channels, int numChannels, int offset, int m) noexcept;
    // The mode-switch gain per sample (1 where none applies); false when none applies in the whole block.
    bool switchGains(float* gains, int m) noexcept;
    // Raised-cosine fade-in over `length` samples, `remaining` of which are still to come.
    static void fadeIn(float* const* channels, int numChannels, int offset, int numSamples, int length,
                       int& remaining) noexcept;

    EngineParameters params;
    double sampleRate = 44100.0;
    int maxBlock = 512;

    // Derived from the parameters.
    bool bipolar = false, safetyOn = false, squashActive = false;
    float depth = 0.0f, foldCount = 9.0f;
    float lastSquash = -1.0f;
    double lastToneHz = -1.0;

    // Phase modes and switching.
    ModeLatencies latencies;
    bool lowLatencyActive = false;
    int switchState = 0; // 0 idle, 1 fading out, 2 fading in
    float switchGain = 1.0f, switchStep = 1.0f;
    // After a switch the new mode starts from cleared histories, so its output only begins once its
    // latency has passed: its input is faded in, so that what emerges then rises smoothly.
    int switchInputFadeLength = 1, switchInputFadeRemaining = 0;
    std::atomic<int> publishedLatency{0};
    std::atomic<bool> latencyChanged{false};

    // Reset and fade-in.
    std::atomic<bool> resetRequested{false};
    bool fadeInArmed = false;
    int fadeInLength = 1, fadeInRemaining = 0;

    // Work buffers, [channel][sample].
    std::array<std::vector<float>, maxChannels> foldPath, lowBand, dryCopy, complementary;
    std::vector<float> depthValues;
    // The sub-block chain's per-sample values: the aligned low band and dry signal, the tone-filtered
    // paths, a compressor's detector, envelope and gain, the ramps (input gain or fold on, wet gain, sub,
    // mix, output, bypass, mode-switch gain) and the display sums.
    struct WorkBuffers
    {
        std::array<std::vector<float>, maxChannels> lowAligned, dryAligned, z, dryTone;
        std::vector<float> gain;
        std::array<std::vector<float>, 7> ramp;
        std::array<std::vector<float>, 3> display;
        void prepare(int n)
        {
            for (auto* set : {&lowAligned, &dryAligned, &z, &dryTone})
                for (auto& b : *set)
                    b.assign((size_t)n, 0.0f);
            gain.assign((size_t)n, 0.0f);
            for (auto& b : ramp)
                b.assign((size_t)n, 0.0f);
            for (auto& b : display)
                b.assign((size_t)n, 0.0f);
        }
    } work;

    // Filtering, oversampling and alignment.
    std::shared_ptr<const SplitterKernelTable> kernelTable;
    std::array<LinearPhaseSplitter, maxChannels> linearSplit;
    std::array<LowLatencySplitter, maxChannels> lowLatencySplit;
    FirOversampler firOversampler;
    IirOversampler iirOversampler;
    struct ChannelDelays
    {
        AlignmentDelay low, dry, input;
    };
    std::array<ChannelDelays, maxChannels> linearDelays, lowLatencyDelays;
    ToneFilter toneFolded, toneDry;
    chain::DcBlocker dc;

    // Dynamics and the folder.
    PeakCompressor squashCompressor, outputCompressor;
    FoldShaper folder;

    // Ramps.
    Ramp inputGain, foldOn, subGain, mixAmount, outputGain, wetGain, depthRamp, bypassRamp;

    // Display feeds.
    std::unique_ptr<DisplayRing> ring;
    std::atomic<float> inputPeak{0.0f};
};
} // namespace boomcurl
