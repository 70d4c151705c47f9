// boomcurl-demo-loop: writes a short synthesised drum loop (kick, snare, closed hats) as a 48 kHz
// stereo 24-bit WAV file, so that the demo needs nothing from outside the repository. Deterministic.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double tempo = 120.0;
constexpr int stepsPerBar = 16;
constexpr int bars = 2;
constexpr double twoPi = 6.283185307179586;

// Small deterministic noise source.
class Noise
{
public:
    float next()
    {
        // A linear congruential step; the unsigned product wraps modulo 2^64, which the language
        // defines, so the sequence is the same on each platform.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the top 24 bits, as the low bits of such a generator are the least random. 0 maps
        // to -1 and 2^24 - 1 to just below 1.
        return (float)((double)(state >> 40) / (double)(1ULL << 24) * 2.0 - 1.0);
    }

private:
    // A fixed start makes each run of the tool produce the same noise.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
};

void addKick(juce::AudioBuffer<float>& out, int start, float velocity)
{
    // The phase is summed sample by sample because the pitch falls, from 158 Hz at the start
    // towards 48 Hz; computing it as frequency times t would bend the sweep.
    double phase = 0.0;
    const int length = (int)(0.45 * sampleRate);
    // The second condition cuts the tail at the end of the loop: the last kick starts at sample
    // 180000 of 192000 and keeps 12000 of its 21600 samples.
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const double freq = 48.0 + 110.0 * std::exp(-t * 28.0);
        phase += twoPi * freq / sampleRate;
        const double body = std::sin(phase) * std::exp(-t * 7.0);
        const double click = std::exp(-t * 900.0) * 0.6;
        // tanh flattens the body's peaks; the click is added afterwards and stays sharp. It has
        // practically died away after 5 ms.
        const auto v = (float)(velocity * (std::tanh(1.6 * body) + click));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample(ch, start + i, v);
    }
}

// Draws one noise value per sample from the generator shared with addHat, so changing the order or
// length of the hits changes the noise of all later ones.
void addSnare(juce::AudioBuffer<float>& out, int start, float velocity, Noise& noise)
{
    const int length = (int)(0.3 * sampleRate);
    double lp = 0.0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const double tone = std::sin(twoPi * 185.0 * t) * std::exp(-t * 30.0) * 0.5;
        const double n = noise.next();
        // A one-pole low-pass follows the noise; taking 60 % of it away again below thins out the
        // lows and leaves a brighter rattle.
        lp += 0.35 * (n - lp);
        const double rattle = (n - 0.6 * lp) * std::exp(-t * 16.0) * 0.55;
        const auto v = (float)(velocity * (tone + rattle));
        // Channels 0 and 1 are addressed directly, so the buffer must be stereo; the unequal gains
        // move the sound slightly to the right.
        out.addSample(0, start + i, v * 0.95f);
        out.addSample(1, start + i, v * 1.0f);
    }
}

void addHat(juce::AudioBuffer<float>& out, int start, float velocity, Noise& noise)
{
    const int length = (int)(0.06 * sampleRate);
    double prev = 0.0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const double n = noise.next();
        const double high = n - prev; // first difference: a simple high-pass
        prev = n;
        const auto v = (float)(velocity * high * std::exp(-t * 70.0) * 0.22);
        out.addSample(0, start + i, v * 0.8f);
        out.addSample(1, start + i, v * 1.1f);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: boomcurl-demo-loop OUT.wav" << std::endl;
        return 2;
    }

    // A sixteenth note: 48000 * 60 / 120 / 4 = 6000 samples, so two bars of 16 steps make 192000
    // samples, or 4 seconds.
    const int stepLength = (int)std::lround(sampleRate * 60.0 / tempo / 4.0);
    const int total = stepLength * stepsPerBar * bars;
    juce::AudioBuffer<float> loop(2, total);
    loop.clear();
    Noise noise;

    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < stepsPerBar; ++step)
        {
            const int at = (bar * stepsPerBar + step) * stepLength;
            // The extra kick on step 14 comes in the second bar only, as a lead back into the
            // loop.
            if (step == 0 || step == 6 || step == 10 || (bar == 1 && step == 14))
                addKick(loop, at, step == 0 ? 0.9f : 0.75f);
            if (step == 4 || step == 12)
                addSnare(loop, at, 0.8f, noise);
            // Hats fall on the eighths, with the off-beats (steps 2, 6, 10, 14) louder than the
            // beats.
            if (step % 2 == 0)
                addHat(loop, at, step % 4 == 2 ? 0.9f : 0.55f, noise);
        }

    const auto peak = loop.getMagnitude(0, total);
    // Overlapping hits may add up beyond 1, which the float buffer holds but 24-bit samples can't,
    // so the level is set before writing. The test avoids dividing by zero on silence.
    if (peak > 0.0f)
        loop.applyGain(0.89f / peak); // about -1 dBFS

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    juce::TemporaryFile temp(file);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "." << std::endl;
            return 2;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return 2;
        // The writer owns the stream once it exists. Releasing only after the null check keeps the
        // stream owned on failure and prevents a double delete on success.
        stream.release();
        writer->writeFromAudioSampleBuffer(loop, 0, total);
    }
    // The writer was destroyed at the end of the block above, which completes the WAV header and
    // closes the file before it is moved.
    if (!temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "Cannot write " << file.getFullPathName() << "." << std::endl;
        return 2;
    }
    return 0;
}
