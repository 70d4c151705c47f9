#pragma once

#include <ebur128.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// Integrated, gated loudness (ITU-R BS.1770, EBU R128) through libebur128, fed block by block.
class LoudnessMeter
{
public:
    LoudnessMeter(int channels, double sampleRate, int maxBlockSize);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    // LUFS, or nothing when everything measured lies below the absolute gate (silence).
    std::optional<double> integratedLufs() const;

private:
    ebur128_state* state = nullptr;
    int numChannels;
    std::vector<float> interleaved;
};
