#include "AudioFiles.h"

#include <sys/stat.h>

namespace AudioFiles
{
namespace
{
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

// A compressed file cannot announce more frames than this per byte: even digital silence in FLAC's
// largest blocks takes a few bytes per 4096 frames.
constexpr juce::int64 maxCompressedFramesPerByte = 4096;

bool isUncompressed(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName() ||
           reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openInput(const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();
    if (!file.existsAsFile())
    {
        error = "Cannot find the input file " + name + ".";
        return {};
    }

    // Each format looks at the stream's content in turn; the extension plays no part.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file.createInputStream()));
    if (reader == nullptr)
    {
        error = name + " is not a WAV, AIFF or FLAC file.";
        return {};
    }

    const auto channels = (int)reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        error = name + " has " + juce::String(channels) +
                " channels; only mono and stereo files can be processed.";
        return {};
    }
    const auto rate = reader->sampleRate;
    if (!(rate >= lowestRate && rate <= highestRate))
    {
        error = name + " announces a sample rate of " + juce::String(rate) +
                " Hz; rates from 8000 to 384000 Hz can be processed.";
        return {};
    }

    const auto frames = reader->lengthInSamples;
    const auto bytes = file.getSize();
    const auto bytesPerFrame = (juce::int64)channels * (juce::int64)juce::jmax(1u, reader->bitsPerSample / 8);
    const auto framesThatFit =
        isUncompressed(*reader) ? bytes / bytesPerFrame : bytes * maxCompressedFramesPerByte;
    if (frames < 0 || frames > framesThatFit)
    {
        error = name + " announces " + juce::String(frames) + " frames, more than its " +
                juce::String(bytes) + " bytes can hold; the file is damaged or cut short.";
        return {};
    }
    return reader;
}

Container containerForName(const juce::File& file)
{
    return file.hasFileExtension("flac") ? Container::flac : Container::wav;
}

Container containerOf(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::FlacAudioFormat().getFormatName() ? Container::flac
                                                                             : Container::wav;
}

juce::String extensionOf(Container container)
{
    return container == Container::flac ? ".flac" : ".wav";
}

std::unique_ptr<juce::AudioFormatWriter> createWriter(Container container,
                                                      std::unique_ptr<juce::OutputStream> stream,
                                                      double sampleRate, int channels, int bits)
{
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    const int quality = container == Container::flac ? 5 : 0; // FLAC's usual compression level
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, (unsigned)channels, bits, {}, quality));
    if (writer != nullptr)
        stream.release(); // now owned by the writer
    return writer;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb{};
    if (stat(a.getFullPathName().toRawUTF8(), &sa) != 0 || stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace AudioFiles
