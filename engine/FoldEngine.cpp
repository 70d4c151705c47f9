/*
 * Splits the input into two bands, folds the high one at 16x rate and mixes it with the low band
 * and the dry signal. prepare sets up both phase modes and must run before process. process takes
 * in parameters, reset requests and the input peak once per call, then hands pieces of at most
 * maxBlock samples to processSubBlock, which works in place on the host's channels. A change of
 * phase mode fades the output out, swaps the path between two pieces and fades back in. Display
 * values go to the ring, latency changes to atomics.
 */
#include "engine/FoldEngine.h"

#include "engine/WetGain.h"

#include <cmath>

namespace boomcurl
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float unipolarOutputScale = 0.17378008287f; // 10^(-0.76)
constexpr float bipolarOutputScale = -0.13645831365f; // -10^(-0.865): the bipolar output is inverted
constexpr float gainOf6dB = 1.99986186963f;           // 10^0.301

// Relaxed order is enough, since each parameter is read on its own and no other data depends on
// it.
float load(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}
float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

// Values up to the knee pass unchanged; above it tanh bends them towards knee + range, with slope
// 1 at the joint so there is no corner. With knee 0.6 and range 0.4, an input of 1.0 gives 0.6 +
// 0.4·tanh(1) = 0.905.
float softLimit(float v, float knee, float range) noexcept
{
    const float a = std::abs(v);
    if (a <= knee)
        return v;
    return std::copysign(knee + range * std::tanh((a - knee) / range), v);
}

// Six steps per octave around 100 Hz: 50 Hz gives 0, 100 Hz gives 6 and 200 Hz gives 12. Splits
// outside that range stay at the nearest end.
float linearPhasePosition(float splitHz) noexcept
{
    return std::clamp(6.0f * std::log2(splitHz / 100.0f) + 6.0f, 0.0f, 12.0f);
}
} // namespace

FoldEngine::FoldEngine(const EngineParameters& parameters)
    : params(parameters), ring(std::make_unique<DisplayRing>())
{
    ring->writeIndex.store(0);
    ring->sampleRate.store(44100.0f);
}

FoldEngine::~FoldEngine() = default;

void FoldEngine::prepare(double rate, int maximumBlockSize, bool bypassed)
{
    sampleRate = rate;
    maxBlock = std::max(1, maximumBlockSize);

    // Both modes stay prepared, so a switch only clears state.
    kernelTable = SplitterKernelTable::acquire(rate);
    // The values are needed before updateParameters runs, so that the splitters start at the
    // current split frequency instead of gliding there.
    readValues();
    const float split = values.split;
    for (auto& s : linearSplit)
        s.prepare(kernelTable, linearPhasePosition(split));
    for (auto& s : lowLatencySplit)
        s.prepare(rate, split);
    firOversampler.prepare(maxBlock);
    iirOversampler.prepare(maxBlock);

    latencies = ModeLatencies::compute(kernelTable->getHalfLength(), firOversampler.getLatency(),
                                       iirOversampler.getLatency());
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        linearDelays[(size_t)ch].low.prepare(latencies.linearPhase.lowBand);
        linearDelays[(size_t)ch].dry.prepare(latencies.linearPhase.dry);
        linearDelays[(size_t)ch].input.prepare(latencies.linearPhase.input);
        lowLatencyDelays[(size_t)ch].low.prepare(latencies.lowLatency.lowBand);
        lowLatencyDelays[(size_t)ch].dry.prepare(latencies.lowLatency.dry);
        // The low-latency path forms its complementary band from the undelayed input.
        lowLatencyDelays[(size_t)ch].input.prepare(0);
    }

    // The mode is taken over directly here, with no fade, so the switch starts out idle at full
    // gain.
    lowLatencyActive = load(params.phase) > 0.5f;
    switchState = 0;
    switchGain = 1.0f;
    // The switch gain moves linearly over 10 ms: at 48 kHz by 1/480 per sample.
    switchStep = 1.0f / (float)std::max(1.0, 0.01 * rate);
    switchInputFadeLength = std::max(1, (int)std::lround(0.01 * rate));
    switchInputFadeRemaining = 0;
    publishedLatency.store(latencies.forMode(lowLatencyActive).reported);
    latencyChanged.store(false);

    const float squash = values.squash;
    squashCompressor.prepare(rate, {-squash * 0.5f, 8.4f, 0.01f, squash * 0.5f, 0.00005, 0.009});
    outputCompressor.prepare(rate, {5.4f, 4.0f, 6.0f, 3.9f, 0.001, 0.15});

    for (int ch = 0; ch < maxChannels; ++ch)
        for (auto* b : {&foldPath, &lowBand, &dryCopy, &complementary})
            (*b)[(size_t)ch].assign((size_t)maxBlock, 0.0f);
    depthValues.assign((size_t)maxBlock, 1.0f);

    // Pole of the one-pole DC blocker in step 7, for a corner near 10 Hz: about 0.9987 at 48 kHz.
    dcCoefficient = (float)(1.0 - twoPi * 10.0 / rate);
    dcPreviousIn = {};
    dcPreviousOut = {};
    toneFolded.reset();
    toneDry.reset();

    for (auto* r :
         {&inputGain, &foldOn, &subGain, &mixAmount, &outputGain, &wetGain, &depthRamp, &bypassRamp})
        r->reset(rate, 0.02);
    // The bypass ramp is set at once, so a start in bypass does not fade out of the processed
    // sound.
    bypassRamp.setCurrentAndTargetValue(bypassed ? 1.0f : 0.0f);

    lastSquash = -1.0f;
    lastToneHz = -1.0;
    // Immediate mode puts the ramps on their targets; otherwise they would glide there from older
    // values during the first 20 ms.
    updateParameters(true);

    resetRequested.store(false);
    fadeInArmed = true;
    fadeInRemaining = 0;
    fadeInLength = std::max(1, (int)std::lround(0.005 * rate));
    ring->sampleRate.exchange((float)rate);
}

// A parameter that is not finite leaves its last finite value in place, so it cannot reach the
// gains and filters computed from it.
void FoldEngine::readValues() noexcept
{
    const auto take = [](const std::atomic<float>* p, float& kept)
    {
        const float v = load(p);
        if (std::isfinite(v))
            kept = v;
    };
    take(params.amount, values.amount);
    take(params.drive, values.drive);
    take(params.squash, values.squash);
    take(params.split, values.split);
    take(params.sub, values.sub);
    take(params.tone, values.tone);
    take(params.mix, values.mix);
    take(params.output, values.output);
}

void FoldEngine::updateParameters(bool immediate) noexcept
{
    readValues();
    const float amount = values.amount;
    const float drive = values.drive;
    const float squash = values.squash;
    const float split = values.split;

    // The switches need no such guard, because a NaN compares as false and reads as off.
    bipolar = load(params.mode) > 0.5f;
    depth = FoldShaper::depthFor(amount);
    foldCount = FoldShaper::foldCountFor(amount);
    const float wet = dbToGain(wetGainDb(amount, squash, drive, bipolar));
    safetyOn = load(params.safety) > 0.5f;

    for (auto& s : linearSplit)
        s.setTargetPosition(linearPhasePosition(split));
    for (auto& s : lowLatencySplit)
        s.setTargetFrequency(split);

    squashActive = squash > 0.0f;
    // Threshold and make-up mirror each other: a squash of 20 sets -10 and 10. They are set again
    // only when the value has changed.
    if (immediate || squash != lastSquash)
    {
        lastSquash = squash;
        squashCompressor.setThresholdAndMakeUp(-squash * 0.5f, squash * 0.5f);
    }

    // Both tone filters get the same frequency, so the folded and the unfolded high band keep the
    // same tone while foldOn blends between them.
    const double toneHz = ToneFilter::effectiveFrequency(values.tone, sampleRate);
    if (immediate || toneHz != lastToneHz)
    {
        lastToneHz = toneHz;
        toneFolded.setFrequency(toneHz, sampleRate, true);
        toneDry.setFrequency(toneHz, sampleRate, true);
    }

    // A drive of 0 still gives an input gain of about 2 because of the added 6.02 dB. An amount of
    // 0 sends foldOn to 0, which replaces the folded signal by the plain high band.
    const std::pair<Ramp*, float> targets[] = {
        {&inputGain, dbToGain(drive + 6.02f)},
        {&foldOn, amount > 0.0f ? 1.0f : 0.0f},
        {&wetGain, wet},
        {&depthRamp, depth},
        {&subGain, dbToGain(values.sub)},
        {&mixAmount, values.mix / 100.0f},
        {&outputGain, dbToGain(values.output)},
    };
    for (const auto& [ramp, value] : targets)
    {
        if (immediate)
            ramp->setCurrentAndTargetValue(value);
        else
            ramp->setTargetValue(value);
    }
}

// Clears the signal memory of both modes but leaves the parameter ramps and the switch gain alone,
// so levels carry on without a jump.
void FoldEngine::clearState() noexcept
{
    for (auto& s : linearSplit)
        s.reset();
    for (auto& s : lowLatencySplit)
        s.reset();
    firOversampler.reset();
    iirOversampler.reset();
    for (auto* set : {&linearDelays, &lowLatencyDelays})
        for (auto& d : *set)
        {
            d.low.reset();
            d.dry.reset();
            d.input.reset();
        }
    squashCompressor.reset();
    outputCompressor.reset();
    dcPreviousIn = {};
    dcPreviousOut = {};
    toneFolded.reset();
    toneDry.reset();
}

void FoldEngine::process(float* const* channels, int numChannels, int numSamples, float bypassTarget) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const int c = std::min(numChannels, maxChannels);
    bypassRamp.setTargetValue(bypassTarget);
    updateParameters(false);

    // A single non-finite sample from the host would sit in the filter states and delay lines and poison
    // every later sample; it is taken as silence before anything sees it. Finite input is untouched.
    for (int ch = 0; ch < c; ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(channels[ch][i]))
                channels[ch][i] = 0.0f;

    // The exchange reads and clears the request in one step, so a request arriving during this
    // block is kept for the next one.
    if (resetRequested.exchange(false))
    {
        clearState();
        fadeInArmed = true;
        fadeInRemaining = 0;
    }

    // A block that starts loud right after prepare or reset is faded in over 5 ms.
    if (fadeInArmed)
    {
        // The test happens once: a quiet first sample also disarms the fade, and later loud
        // samples pass unfaded.
        fadeInArmed = false;
        float first = 0.0f;
        for (int ch = 0; ch < c; ++ch)
            first = std::max(first, std::abs(channels[ch][0]));
        if (first > 0.001f)
            fadeInRemaining = fadeInLength;
    }
    fadeIn(channels, c, 0, numSamples, fadeInLength, fadeInRemaining);

    // The stored peak can only rise here, so a quiet block leaves a higher earlier one in place.
    // It is measured after the fade and before the channels are overwritten with output.
    float peak = inputPeak.load(std::memory_order_relaxed);
    float blockPeak = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        for (int i = 0; i < numSamples; ++i)
            blockPeak = std::max(blockPeak, std::abs(channels[ch][i]));
    if (blockPeak > peak)
        inputPeak.store(blockPeak, std::memory_order_relaxed);

    const bool wantLowLatency = load(params.phase) > 0.5f;
    // A new switch starts only from the idle state. A change made while one is running is picked
    // up when the path is swapped or, after that, once the fade-in has ended.
    if (switchState == 0 && wantLowLatency != lowLatencyActive)
        switchState = 1;

    // The work buffers hold maxBlock samples, so a larger host block is cut up: 1200 samples with
    // a maxBlock of 512 run as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        const int m = std::min(maxBlock, numSamples - offset);
        fadeIn(channels, c, offset, m, switchInputFadeLength, switchInputFadeRemaining);
        processSubBlock(channels, c, offset, m);
        // The path changes between two pieces, so one piece never mixes the states of both modes.
        // Samples left in the piece after the gain reached 0 are silent.
        if (switchState == 1 && switchGain <= 0.0f)
        {
            // The parameter is read again, because it may have been turned back during the
            // fade-out.
            lowLatencyActive = load(params.phase) > 0.5f;
            clearState();
            publishedLatency.store(latencies.forMode(lowLatencyActive).reported);
            latencyChanged.store(true);
            switchState = 2;
            // The cleared filters and delays would otherwise meet the running input as a sudden
            // step.
            switchInputFadeRemaining = switchInputFadeLength;
        }
    }
}

void FoldEngine::fadeIn(float* const* channels, int c, int offset, int numSamples, int length,
                        int& remaining) noexcept
{
    if (remaining <= 0)
        return;
    const int count = std::min(numSamples, remaining);
    for (int i = 0; i < count; ++i)
    {
        // Raised cosine from 0 to 1. The position counts on from earlier calls through remaining:
        // with a length of 240, the gain is 0 at 240 remaining and 0.5 at 120.
        const float g = 0.5f - 0.5f * (float)std::cos(juce::MathConstants<double>::pi *
                                                      (double)(i + length - remaining) / length);
        for (int ch = 0; ch < c; ++ch)
            channels[ch][offset + i] *= g;
    }
    remaining -= count;
}

void FoldEngine::processSubBlock(float* const* channels, int c, int offset, int m) noexcept
{
    std::array<float*, maxChannels> fold{}, low{}, dry{}, comp{};
    for (int ch = 0; ch < c; ++ch)
    {
        fold[(size_t)ch] = foldPath[(size_t)ch].data();
        low[(size_t)ch] = lowBand[(size_t)ch].data();
        dry[(size_t)ch] = dryCopy[(size_t)ch].data();
        comp[(size_t)ch] = complementary[(size_t)ch].data();
        // The input is saved first, since step 7 writes the output over the same channels.
        std::copy(channels[ch] + offset, channels[ch] + offset + m, dry[(size_t)ch]);
    }
    auto& delays = lowLatencyActive ? lowLatencyDelays : linearDelays;

    // 1. Split: low band, high band into the fold path, complementary high band.
    if (!lowLatencyActive)
    {
        if (c == 2)
            LinearPhaseSplitter::processStereo(linearSplit[0], linearSplit[1], dry[0], dry[1], low[0],
                                               fold[0], low[1], fold[1], m);
        else
            linearSplit[0].process(dry[0], low[0], fold[0], m);
        // The input is delayed to line up with the low band before the subtraction, so low and
        // complementary band add up to the delayed input.
        for (int ch = 0; ch < c; ++ch)
            for (int i = 0; i < m; ++i)
                comp[(size_t)ch][i] =
                    delays[(size_t)ch].input.process(dry[(size_t)ch][i]) - low[(size_t)ch][i];
    }
    else
    {
        for (int ch = 0; ch < c; ++ch)
        {
            lowLatencySplit[(size_t)ch].process(dry[(size_t)ch], low[(size_t)ch], fold[(size_t)ch], m);
            for (int i = 0; i < m; ++i)
                comp[(size_t)ch][i] = dry[(size_t)ch][i] - low[(size_t)ch][i];
        }
    }

    // 2. Folder input: blend from the complementary band to the high band with the depth.
    for (int i = 0; i < m; ++i)
    {
        const float b = depthRamp.getNextValue();
        // Step 7 needs the same depth per sample, and the ramp may advance only once, so the value
        // is kept.
        depthValues[(size_t)i] = b;
        // At b = 0.25 the folder gets 0.75 of the complementary band and 0.25 of the high band; at
        // 1 the high band stays as it is.
        if (b < 1.0f)
            for (int ch = 0; ch < c; ++ch)
                fold[(size_t)ch][i] = (1.0f - b) * comp[(size_t)ch][i] + b * fold[(size_t)ch][i];
    }

    // 3. Squash compressor (detector before the input gain) and input gain.
    for (int i = 0; i < m; ++i)
    {
        float detector = 0.0f;
        // The louder channel drives one common gain, which keeps the stereo balance.
        for (int ch = 0; ch < c; ++ch)
            detector = std::max(detector, std::abs(fold[(size_t)ch][i]));
        const float squashGain = squashCompressor.process(detector);
        // The compressor runs even while squash is off, so its detector is up to date when squash
        // comes on.
        const float gain = (squashActive ? squashGain : 1.0f) * inputGain.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            fold[(size_t)ch][i] *= gain;
    }

    // 4. and 5. The folder, 16x oversampled.
    folder.setDepth(depth);
    // The folder is set once per piece, from the input gain at the piece's end. Dividing by
    // gainOf6dB removes the fixed 6.02 dB: a drive of 0 gives 1, and lower drives are held at 1.
    folder.configure(foldCount, std::max(1.0f, inputGain.getCurrentValue() / gainOf6dB), bipolar);
    if (!lowLatencyActive)
    {
        // The pointers lead into the oversampler's own 16x buffer; folding happens there in place
        // and processDown reads the result from it.
        auto* const* high = firOversampler.processUp(fold.data(), c, m);
        for (int ch = 0; ch < c; ++ch)
            folder.processBlock(high[ch], m * FirOversampler::factor);
        firOversampler.processDown(fold.data(), c, m);
    }
    else
    {
        auto* const* high = iirOversampler.processUp(fold.data(), c, m);
        for (int ch = 0; ch < c; ++ch)
            folder.processBlock(high[ch], m * IirOversampler::factor);
        iirOversampler.processDown(fold.data(), c, m);
    }

    // 6.
    const float outputScale = bipolar ? bipolarOutputScale : unipolarOutputScale;
    // The position advances in a local copy and is published after the loop, so readers do not see
    // a half-written piece announced.
    std::uint32_t w = ring->writeIndex.load(std::memory_order_relaxed);
    const float channelShare = 1.0f / (float)c;

    // 7. Per sample.
    for (int i = 0; i < m; ++i)
    {
        std::array<float, maxChannels> z{};
        // The output compressor needs the peak over the channels, so this loop finishes them
        // before the second one applies the gain.
        float zMax = 0.0f;
        const float b = depthValues[(size_t)i];
        for (int ch = 0; ch < c; ++ch)
        {
            const float y = fold[(size_t)ch][i];
            float v = y - dcPreviousIn[(size_t)ch] + dcCoefficient * dcPreviousOut[(size_t)ch];
            dcPreviousIn[(size_t)ch] = y;
            dcPreviousOut[(size_t)ch] = v;
            // With less depth the DC blocker is blended out, and at 0 its input passes through
            // unchanged.
            if (b < 1.0f)
                v = y + b * (v - y);
            v = toneFolded.process(ch, v);
            z[(size_t)ch] = v;
            zMax = std::max(zMax, std::abs(v));
        }
        const float outGain = outputCompressor.process(zMax);

        // The ramps advance here, once per sample and outside the channel loop, so both channels
        // get the same gains.
        const float u = foldOn.getNextValue();
        const float wg = wetGain.getNextValue();
        const float s = subGain.getNextValue();
        const float mu = mixAmount.getNextValue();
        const float o = outputGain.getNextValue();
        const float beta = bypassRamp.getNextValue();

        bool applySwitchGain = false;
        if (switchState == 1)
        {
            // The gain stays at 0 in this state until process has swapped the path.
            switchGain = std::max(0.0f, switchGain - switchStep);
            applySwitchGain = true;
        }
        else if (switchState == 2)
        {
            switchGain = std::min(1.0f, switchGain + switchStep);
            if (switchGain >= 1.0f)
                switchState = 0;
            else
                applySwitchGain = true;
        }
        else if (switchGain < 1.0f)
            applySwitchGain = true;

        float highSum = 0.0f, lowSum = 0.0f, rawLowSum = 0.0f;
        for (int ch = 0; ch < c; ++ch)
        {
            const float t = softLimit(z[(size_t)ch] * outGain, 0.6f, 0.4f);
            float q = t * 0.8f * outputScale * wg;
            // The delays run in every state, bypass included, so that low band and dry signal stay
            // aligned with the folded path.
            const float f = delays[(size_t)ch].low.process(low[(size_t)ch][i]);
            const float d = delays[(size_t)ch].dry.process(dry[(size_t)ch][i]);
            const float e = d - f;
            // Filtered even when foldOn is 1, so the filter state is current when the amount drops
            // to 0.
            const float eTone = toneDry.process(ch, e);
            if (u < 1.0f)
                q = u <= 0.0f ? eTone : u * q + (1.0f - u) * eTone;
            // The sub gain acts on the wet part alone: a mix of 0 gives the delayed input and a
            // mix of 1 gives f·s + q.
            float y = ((f * s + q) * mu + d * (1.0f - mu)) * o;
            // Knee and range add up to 1.0, which bounds the output before the bypass blend.
            if (safetyOn)
                y = softLimit(y, 0.891f, 0.109f);
            // Bypass uses the delayed input, so its latency matches the processed sound.
            if (beta > 0.0f)
                y = beta >= 1.0f ? d : y + beta * (d - y);
            // Applied after bypass, because the dry delay belongs to the active mode and changes
            // with it.
            if (applySwitchGain)
                y *= switchGain;
            channels[ch][offset + i] = y;

            // The two sums add up to the output before limiting, bypass and switch gain.
            highSum += (q * mu + e * (1.0f - mu)) * o;
            lowSum += ((1.0f - mu) * f + f * s * mu) * o;
            rawLowSum += f;
        }
        // The mask wraps the position: after 65535 comes 0.
        const auto at = w & DisplayRing::mask;
        ring->lanes[DisplayRing::highPart][at] = highSum * channelShare;
        ring->lanes[DisplayRing::lowPart][at] = lowSum * channelShare;
        ring->lanes[DisplayRing::rawLow][at] = rawLowSum * channelShare;
        ++w;
    }

    // 8.
    ring->writeIndex.store(w & DisplayRing::mask, std::memory_order_relaxed);
}
} // namespace boomcurl
