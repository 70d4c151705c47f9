// boomcurl-wavstat FILE.wav: prints one JSON object with the file's frames, channels, peak, RMS (over all
// channels) and count of non-finite samples. Used by the tests that judge audio exported by other hosts.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: boomcurl-wavstat FILE.wav" << std::endl;
        return 2;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::cerr << file.getFullPathName() << " is not a WAV file." << std::endl;
        return 2;
    }
    const int channels = (int)reader->numChannels;
    const auto frames = reader->lengthInSamples;
    juce::AudioBuffer<float> block(channels, 4096);
    double sumSquares = 0.0;
    float peak = 0.0f;
    juce::int64 nonFinite = 0;
    for (juce::int64 pos = 0; pos < frames; pos += 4096)
    {
        const int n = (int)std::min<juce::int64>(4096, frames - pos);
        reader->read(&block, 0, n, pos, true, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = block.getSample(ch, i);
                if (!std::isfinite(v))
                    ++nonFinite;
                else
                {
                    peak = std::max(peak, std::abs(v));
                    sumSquares += (double)v * v;
                }
            }
    }
    const double rms = frames > 0 ? std::sqrt(sumSquares / (double)(frames * channels)) : 0.0;
    std::cout << "{\"frames\": " << frames << ", \"channels\": " << channels << ", \"peak\": " << peak
              << ", \"rms\": " << rms << ", \"nonFiniteSamples\": " << nonFinite << "}" << std::endl;
    return 0;
}
