// boomcurl-wavstat FILE.wav [--from SECONDS] [--to SECONDS]: prints one JSON object with the file's frames,
// channels, peak, RMS (over all channels) and count of non-finite samples. With --from and --to, peak, RMS
// and the count cover only that part of the file (frames stays the file's length). Used by the tests that
// judge audio exported by other hosts.
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    double fromSeconds = 0.0, toSeconds = HUGE_VAL;
    bool usage = argc < 2 || argc % 2 != 0;
    for (int i = 2; i + 1 < argc && !usage; i += 2)
    {
        const std::string option = argv[i];
        char* end = nullptr;
        const double seconds = std::strtod(argv[i + 1], &end);
        usage = *end != '\0' || !(seconds >= 0.0) || (option != "--from" && option != "--to");
        (option == "--from" ? fromSeconds : toSeconds) = seconds;
    }
    if (usage)
    {
        std::cerr << "usage: boomcurl-wavstat FILE.wav [--from SECONDS] [--to SECONDS]" << std::endl;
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
    const auto frameAt = [&](double seconds)
    {
        return seconds >= (double)frames / reader->sampleRate
                   ? frames
                   : (juce::int64)std::llround(seconds * reader->sampleRate);
    };
    const auto from = frameAt(fromSeconds), to = std::max(from, frameAt(toSeconds));
    juce::AudioBuffer<float> block(channels, 4096);
    double sumSquares = 0.0;
    float peak = 0.0f;
    juce::int64 nonFinite = 0;
    for (juce::int64 pos = from; pos < to; pos += 4096)
    {
        const int n = (int)std::min<juce::int64>(4096, to - pos);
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
    const double rms = to > from ? std::sqrt(sumSquares / (double)((to - from) * channels)) : 0.0;
    std::cout << "{\"frames\": " << frames << ", \"channels\": " << channels << ", \"peak\": " << peak
              << ", \"rms\": " << rms << ", \"nonFiniteSamples\": " << nonFinite << "}" << std::endl;
    return 0;
}
