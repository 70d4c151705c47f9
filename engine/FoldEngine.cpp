/*
 * Runs the whole effect on the host's buffers: it splits the bands, squashes and drives the high
 * band, folds it oversampled, then filters and mixes it with the delayed low band and dry signal.
 * prepare allocates for both phase modes and has to come before process, which reads the
 * parameters, handles resets and fades, and cuts the block into pieces of at most maxBlock samples
 * for processSubBlock. A mode change is a small state machine shared by process and switchGains:
 * the output fades out, the state is cleared and the mode swapped in silence, then the output
 * fades in. Parameters and results cross threads through atomics, and display values through a
 * ring.
 */
#include "engine/FoldEngine.h"

#include "engine/FoldChain.h"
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

// Relaxed order is enough because each parameter is used on its own; no other memory depends on
// having seen it.
float load(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}
// An amplitude ratio: -20 dB gives 0.1 and 6.02 dB gives about 2.
float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

// Six positions per octave, limited to 0..12: 50 Hz gives 0, 100 Hz gives 6, 200 Hz gives 12.
// Splits outside 50 to 200 Hz stay at the nearest end.
float linearPhasePosition(float splitHz) noexcept
{
    return std::clamp(6.0f * std::log2(splitHz / 100.0f) + 6.0f, 0.0f, 12.0f);
}
} // namespace

FoldEngine::FoldEngine(const EngineParameters& parameters)
    : params(parameters), ring(std::make_unique<DisplayRing>())
{
    // The display side can read the ring before prepare has run, so both fields get usable values
    // here.
    ring->writeIndex.store(0);
    ring->sampleRate.store(44100.0f);
}

FoldEngine::~FoldEngine() = default;

void FoldEngine::prepare(double rate, int maximumBlockSize, bool bypassed)
{
    sampleRate = rate;
    // At least 1, since process advances by maxBlock and would not move forward with 0.
    maxBlock = std::max(1, maximumBlockSize);

    // Both modes stay prepared, so a switch only clears state.
    kernelTable = SplitterKernelTable::acquire(rate);
    // The splitters below start at the current split frequency, so the values are read now, ahead
    // of the full update further down.
    readValues();
    const float split = values.split;
    for (auto& s : linearSplit)
        s.prepare(kernelTable, linearPhasePosition(split));
    for (auto& s : lowLatencySplit)
        s.prepare(rate, split);
    firOversampler.prepare(maxBlock);
    iirOversampler.prepare(maxBlock);

    // Needs the kernel table and both oversamplers prepared, as their lengths decide how far the
    // low band and dry signal are delayed to line up with the folded path.
    latencies = ModeLatencies::compute(kernelTable->getHalfLength(), firOversampler.getLatency(),
                                       iirOversampler.getLatency());
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        linearDelays[(size_t)ch].low.prepare(latencies.linearPhase.lowBand);
        linearDelays[(size_t)ch].dry.prepare(latencies.linearPhase.dry);
        linearDelays[(size_t)ch].input.prepare(latencies.linearPhase.input);
        lowLatencyDelays[(size_t)ch].low.prepare(latencies.lowLatency.lowBand);
        lowLatencyDelays[(size_t)ch].dry.prepare(latencies.lowLatency.dry);
        // The low-latency split takes its complementary band from the undelayed input, so this
        // delay has nothing to do.
        lowLatencyDelays[(size_t)ch].input.prepare(0);
    }

    lowLatencyActive = load(params.phase) > 0.5f;
    switchState = 0;
    switchGain = 1.0f;
    // The gain covers its full range in 10 ms: at 48 kHz each step is 1/480. The lower bound of 1
    // sample keeps the step at 1 or less for very low rates.
    switchStep = 1.0f / (float)std::max(1.0, 0.01 * rate);
    switchInputFadeLength = std::max(1, (int)std::lround(0.01 * rate));
    switchInputFadeRemaining = 0;
    // The latency is published without raising latencyChanged; that flag is left for switches made
    // during processing.
    publishedLatency.store(latencies.forMode(lowLatencyActive).reported);
    latencyChanged.store(false);

    const float squash = values.squash;
    squashCompressor.prepare(rate, {-squash * 0.5f, 8.4f, 0.01f, squash * 0.5f, 0.00005, 0.009});
    outputCompressor.prepare(rate, chain::outputCompressorSettings);

    for (int ch = 0; ch < maxChannels; ++ch)
        for (auto* b : {&foldPath, &lowBand, &dryCopy, &complementary})
            (*b)[(size_t)ch].assign((size_t)maxBlock, 0.0f);
    depthValues.assign((size_t)maxBlock, 1.0f);
    work.prepare(maxBlock);

    dc = {};
    // Places the DC blocker's corner near 10 Hz at any usual rate: at 48 kHz the coefficient is 1
    // - 62.83 / 48000 = 0.99869. It has to follow the line above, which puts the default back.
    dc.coefficient = (float)(1.0 - twoPi * 10.0 / rate);
    toneFolded.reset();
    toneDry.reset();

    // Each ramp takes 20 ms, 960 samples at 48 kHz. The bypass ramp is set right after, because
    // updateParameters doesn't handle it.
    for (auto* r :
         {&inputGain, &foldOn, &subGain, &mixAmount, &outputGain, &wetGain, &depthRamp, &bypassRamp})
        r->reset(rate, 0.02);
    bypassRamp.setCurrentAndTargetValue(bypassed ? 1.0f : 0.0f);

    lastSquash = -1.0f;
    lastToneHz = -1.0;
    // Immediate, so that playback starts at the current settings instead of gliding to them from
    // the ramps' old values.
    updateParameters(true);

    resetRequested.store(false);
    // Only armed here: whether a fade is needed depends on the first sample, which process sees
    // first.
    fadeInArmed = true;
    fadeInRemaining = 0;
    fadeInLength = std::max(1, (int)std::lround(0.005 * rate));
    ring->sampleRate.exchange((float)rate);
}

// A NaN or infinite parameter is skipped and the last finite value stays in use, so it can't reach
// the ramps or filter coefficients.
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

// Called with true from prepare and with false for each processed block. The ramped values then
// glide to their targets, while bipolar, depth, foldCount and safetyOn change at once.
void FoldEngine::updateParameters(bool immediate) noexcept
{
    readValues();
    const float amount = values.amount;
    const float drive = values.drive;
    const float squash = values.squash;
    const float split = values.split;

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
    // The comparison skips recomputing the compressor while the control rests. Make-up mirrors the
    // threshold: a squash of 20 sets -10 and +10.
    if (immediate || squash != lastSquash)
    {
        lastSquash = squash;
        squashCompressor.setThresholdAndMakeUp(-squash * 0.5f, squash * 0.5f);
    }

    const double toneHz = ToneFilter::effectiveFrequency(values.tone, sampleRate);
    // Both tone filters get the same frequency, so the folded path and the dry high band keep the
    // same colour while the fold crossfades.
    if (immediate || toneHz != lastToneHz)
    {
        lastToneHz = toneHz;
        toneFolded.setFrequency(toneHz, sampleRate, true);
        toneDry.setFrequency(toneHz, sampleRate, true);
    }

    // An amount of 0 sends foldOn to 0, which makes the mix use the dry high band in place of the
    // folded one. The drive has 6.02 dB added, so a drive of 0 dB already multiplies by about 2.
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

// Clears the audio memories of both modes and leaves parameters, ramps and the switch state alone,
// so it can be used in the middle of processing. It resets what exists and allocates nothing
// itself.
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
    // The fields are cleared one by one because assigning a fresh DcBlocker would also replace the
    // coefficient set for the sample rate.
    dc.previousIn = {};
    dc.previousOut = {};
    toneFolded.reset();
    toneDry.reset();
}

void FoldEngine::process(float* const* channels, int numChannels, int numSamples, float bypassTarget) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    // Channels beyond the second are left as the host passed them.
    const int c = std::min(numChannels, maxChannels);
    bypassRamp.setTargetValue(bypassTarget);
    updateParameters(false);

    // A single non-finite sample from the host would sit in the filter states and delay lines and poison
    // every later sample; it is taken as silence before anything sees it. Finite input is untouched.
    for (int ch = 0; ch < c; ++ch)
        chain::sanitise(channels[ch], numSamples);

    // exchange takes the request and clears it in one step, so a request arriving in between isn't
    // lost and one request doesn't reset twice.
    if (resetRequested.exchange(false))
    {
        clearState();
        fadeInArmed = true;
        fadeInRemaining = 0;
    }

    // A block that starts loud right after prepare or reset is faded in over 5 ms.
    if (fadeInArmed)
    {
        fadeInArmed = false;
        float first = 0.0f;
        for (int ch = 0; ch < c; ++ch)
            first = std::max(first, std::abs(channels[ch][0]));
        // Only the first sample decides. Above 0.001 (-60 dB) the signal would jump from the
        // silence of the cleared filters; a quieter start passes without a fade.
        if (first > 0.001f)
            fadeInRemaining = fadeInLength;
    }
    fadeIn(channels, c, 0, numSamples, fadeInLength, fadeInRemaining);

    float peak = inputPeak.load(std::memory_order_relaxed);
    float blockPeak = 0.0f;
    // Measured after the fade-in and before the effect, over the whole host block. inputPeak is
    // only ever raised here.
    for (int ch = 0; ch < c; ++ch)
        blockPeak = std::max(blockPeak, chain::peakOf(channels[ch], numSamples));
    if (blockPeak > peak)
        inputPeak.store(blockPeak, std::memory_order_relaxed);

    const bool wantLowLatency = load(params.phase) > 0.5f;
    // A new switch starts only from rest. A change made during a running switch is picked up when
    // it reaches silence, or by a later block.
    if (switchState == 0 && wantLowLatency != lowLatencyActive)
        switchState = 1;

    // The host may send more than maxBlock samples: with maxBlock 512, a block of 1200 is handled
    // as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        const int m = std::min(maxBlock, numSamples - offset);
        fadeIn(channels, c, offset, m, switchInputFadeLength, switchInputFadeRemaining);
        processSubBlock(channels, c, offset, m);
        // The swap waits for the end of a sub-block whose gain has reached 0, so nothing of the
        // cleared state or the changed delay is heard.
        if (switchState == 1 && switchGain <= 0.0f)
        {
            // The parameter is read again, since it may have moved during the fade-out. If it is
            // back at the old mode, that mode simply starts afresh.
            lowLatencyActive = load(params.phase) > 0.5f;
            clearState();
            publishedLatency.store(latencies.forMode(lowLatencyActive).reported);
            // Raised after the new latency is stored, so whoever sees the flag also finds the new
            // value.
            latencyChanged.store(true);
            switchState = 2;
            // The cleared filters would otherwise meet the running input as a step, so the input
            // is faded in as well as the output.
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
        // A raised cosine. length - remaining is how much was done in earlier calls, which lets a
        // fade run on across blocks: for a length of 240 the gain is 0 at the first sample and 0.5
        // at sample 120.
        const float g = 0.5f - 0.5f * (float)std::cos(juce::MathConstants<double>::pi *
                                                      (double)(i + length - remaining) / length);
        for (int ch = 0; ch < c; ++ch)
            channels[ch][offset + i] *= g;
    }
    remaining -= count;
}

namespace
{
// A ramp's per-sample values over a sub-block (a ramp at rest gives its target throughout).
void rampValues(juce::LinearSmoothedValue<float>& ramp, float* out, int n) noexcept
{
    if (!ramp.isSmoothing())
    {
        std::fill(out, out + n, ramp.getTargetValue());
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = ramp.getNextValue();
}
} // namespace

// States: 0 at rest, 1 fading out, 2 fading in. Returns false at rest without writing gains, and
// the caller then passes null so that the mix skips the multiplication.
bool FoldEngine::switchGains(float* gains, int m) noexcept
{
    if (switchState == 0 && switchGain >= 1.0f)
        return false;
    for (int i = 0; i < m; ++i)
    {
        bool apply = false;
        if (switchState == 1)
        {
            // Held at 0 once there, so the rest of the sub-block is silent until process makes the
            // swap.
            switchGain = std::max(0.0f, switchGain - switchStep);
            apply = true;
        }
        else if (switchState == 2)
        {
            switchGain = std::min(1.0f, switchGain + switchStep);
            // Full gain ends the switch; this sample and those after it get exactly 1.
            if (switchGain >= 1.0f)
                switchState = 0;
            else
                apply = true;
        }
        else if (switchGain < 1.0f)
            apply = true;
        gains[i] = apply ? switchGain : 1.0f;
    }
    return true;
}

void FoldEngine::processSubBlock(float* const* channels, int c, int offset, int m) noexcept
{
    std::array<float*, maxChannels> fold{}, low{}, dry{}, comp{}, lowAligned{}, dryAligned{};
    for (int ch = 0; ch < c; ++ch)
    {
        const auto at = (size_t)ch;
        fold[at] = foldPath[at].data();
        low[at] = lowBand[at].data();
        dry[at] = dryCopy[at].data();
        comp[at] = complementary[at].data();
        lowAligned[at] = work.lowAligned[at].data();
        dryAligned[at] = work.dryAligned[at].data();
        // The input is copied first because the output is written into the same host buffer at the
        // end.
        std::copy(channels[ch] + offset, channels[ch] + offset + m, dry[at]);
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
        for (int ch = 0; ch < c; ++ch)
        {
            // The linear-phase low band comes out late, so the input is delayed to match before
            // the subtraction. Subtracting out of step would leave low frequencies in the
            // complementary band.
            delays[(size_t)ch].input.process(dry[(size_t)ch], comp[(size_t)ch], m);
            chain::subtract(comp[(size_t)ch], low[(size_t)ch], m);
        }
    }
    else
    {
        for (int ch = 0; ch < c; ++ch)
        {
            lowLatencySplit[(size_t)ch].process(dry[(size_t)ch], low[(size_t)ch], fold[(size_t)ch], m);
            std::copy(dry[(size_t)ch], dry[(size_t)ch] + m, comp[(size_t)ch]);
            chain::subtract(comp[(size_t)ch], low[(size_t)ch], m);
        }
    }

    // 2. Folder input: blend from the complementary band to the high band with the depth.
    float* const b = depthValues.data();
    // Tested before rampValues, which advances the ramp. If the ramp reached 1 within this
    // sub-block, a test afterwards would skip the blend for the samples before that point.
    const bool blend = depthRamp.isSmoothing() || depthRamp.getTargetValue() < 1.0f;
    rampValues(depthRamp, b, m);
    if (blend)
        for (int ch = 0; ch < c; ++ch)
            chain::blendByDepth(fold[(size_t)ch], comp[(size_t)ch], b, m);

    // 3. Squash compressor (detector before the input gain) and input gain.
    float* const squashGain = work.gain.data();
    // The work buffers are reused: ramp[0] holds the input gain here and foldOn later, and
    // work.gain serves both compressors in turn. Each use has to finish before the next begins.
    float* const drive = work.ramp[0].data();
    chain::peakAcross(fold[0], c > 1 ? fold[1] : nullptr, squashGain, m);
    // The envelope runs even with squash off, so it already follows the signal when squash is
    // turned on. The peaks are replaced by the envelope in place.
    squashCompressor.envelopes(squashGain, squashGain, m);
    if (squashActive)
        squashCompressor.gainsFor(squashGain, m);
    rampValues(inputGain, drive, m);
    chain::applySquashAndDrive(fold.data(), c, squashGain, drive, squashActive, m);

    // 4. and 5. The folder, 16x oversampled.
    folder.setDepth(depth);
    // One value for the whole sub-block, taken after the ramp has moved on. At 0 dB of drive it is
    // 1, and at 6 dB it is 3.990 / 1.99986 = 1.995; the added 6.02 dB cancels out.
    folder.configure(foldCount, std::max(1.0f, inputGain.getCurrentValue() / gainOf6dB), bipolar);
    if (!lowLatencyActive)
    {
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

    // 6. and 7. The aligned low band and dry signal; the folded path's filters with the output
    // compressor; the ramps; the output and the display sums.
    for (int ch = 0; ch < c; ++ch)
    {
        // Done for each sub-block in the active mode only; the other mode's lines were cleared and
        // wait for their turn.
        delays[(size_t)ch].low.process(low[(size_t)ch], lowAligned[(size_t)ch], m);
        delays[(size_t)ch].dry.process(dry[(size_t)ch], dryAligned[(size_t)ch], m);
    }
    chain::FilterBlock filters{};
    for (int ch = 0; ch < c; ++ch)
    {
        const auto at = (size_t)ch;
        filters.folded[at] = fold[at];
        filters.low[at] = lowAligned[at];
        filters.dry[at] = dryAligned[at];
        filters.z[at] = work.z[at].data();
        filters.dryTone[at] = work.dryTone[at].data();
    }
    filters.depth = b;
    // The filter pass writes the envelope into work.gain, and gainsFor turns it into gains in
    // place for the mix.
    filters.envelope = work.gain.data();
    chain::filterFoldedPath(filters, c, m, dc, toneFolded, toneDry, outputCompressor);
    outputCompressor.gainsFor(work.gain.data(), m);

    // This order sets the index of each ramp in work.ramp and must match the assignments to out
    // below. Index 6 is left for the switch gains.
    Ramp* const ramps[] = {&foldOn, &wetGain, &subGain, &mixAmount, &outputGain, &bypassRamp};
    for (size_t r = 0; r < std::size(ramps); ++r)
        rampValues(*ramps[r], work.ramp[r].data(), m);
    const bool switching = switchGains(work.ramp[6].data(), m);

    chain::OutputBlock out{};
    for (int ch = 0; ch < c; ++ch)
    {
        const auto at = (size_t)ch;
        out.z[at] = work.z[at].data();
        out.dryTone[at] = work.dryTone[at].data();
        out.low[at] = lowAligned[at];
        out.dry[at] = dryAligned[at];
        out.out[at] = channels[ch] + offset;
    }
    out.compressorGain = work.gain.data();
    out.foldOn = work.ramp[0].data();
    out.wetGain = work.ramp[1].data();
    out.sub = work.ramp[2].data();
    out.mix = work.ramp[3].data();
    out.output = work.ramp[4].data();
    out.bypass = work.ramp[5].data();
    out.switchGain = switching ? work.ramp[6].data() : nullptr;
    out.highPart = work.display[0].data();
    out.lowPart = work.display[1].data();
    out.rawLow = work.display[2].data();
    out.outputScale = bipolar ? bipolarOutputScale : unipolarOutputScale;
    out.safety = safetyOn;
    chain::mixOutput(out, c, m);

    // 8. The display ring.
    std::uint32_t w = ring->writeIndex.load(std::memory_order_relaxed);
    for (int i = 0; i < m; ++i, ++w)
    {
        const auto at = w & DisplayRing::mask;
        ring->lanes[DisplayRing::highPart][at] = out.highPart[i];
        ring->lanes[DisplayRing::lowPart][at] = out.lowPart[i];
        ring->lanes[DisplayRing::rawLow][at] = out.rawLow[i];
    }
    // The index is stored once per sub-block, wrapped to the ring, after its samples have been
    // written.
    ring->writeIndex.store(w & DisplayRing::mask, std::memory_order_relaxed);
}
} // namespace boomcurl
