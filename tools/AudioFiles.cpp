#include "AudioFiles.h"

#include "Platform.h"

#include <FLAC/stream_decoder.h>
#include <optional>

namespace AudioFiles
{
namespace
{
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

bool isUncompressed(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName() ||
           reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}

// A file's output stream that records in `failed` (which outlives it) any write that fails or comes up
// short. The framework's stream buffers its writes and drops the result of the flush it makes when seeking
// (the format writers seek back to their headers at the end) and of its last flush, so the stream's end is
// checked on closing: every byte written must be in the file.
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream(const juce::File& file, std::shared_ptr<bool> failedFlag)
        : stream(file), failed(std::move(failedFlag))
    {
    }
    ~CheckedFileStream() override
    {
        stream.flush();
        if (stream.getStatus().failed() || stream.getFile().getSize() < end)
            *failed = true;
    }

    bool openedOk() const { return stream.openedOk(); }

    bool write(const void* data, size_t bytes) override
    {
        const auto ok = stream.write(data, bytes);
        end = juce::jmax(end, stream.getPosition());
        return note(ok);
    }
    void flush() override
    {
        stream.flush();
        note(!stream.getStatus().failed());
    }
    bool setPosition(juce::int64 position) override { return note(stream.setPosition(position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }

private:
    bool note(bool ok)
    {
        if (!ok)
            *failed = true;
        return ok;
    }

    juce::FileOutputStream stream;
    std::shared_ptr<bool> failed;
    juce::int64 end = 0;
};

// What a pass of libFLAC's decoder over a whole stream finds: its STREAMINFO, the frames it really holds
// and whether any frame was damaged. The audio itself is thrown away.
struct FlacScan
{
    juce::uint64 announced = 0, decoded = 0;
    unsigned maxBlock = 0, minFrameBytes = 0, channels = 0;
    std::optional<juce::uint64> damagedAt; // the frames decoded before the first damaged one

    static FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const[], void* self)
    {
        auto& scan = *static_cast<FlacScan*>(self);
        scan.decoded += frame->header.blocksize;
        return scan.decoded > scan.announced ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                             : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& scan = *static_cast<FlacScan*>(self);
        const auto& info = metadata->data.stream_info;
        scan.announced = info.total_samples;
        scan.maxBlock = info.max_blocksize;
        scan.minFrameBytes = info.min_framesize;
        scan.channels = info.channels;
    }
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        auto& scan = *static_cast<FlacScan*>(self);
        if (!scan.damagedAt)
            scan.damagedAt = scan.decoded;
    }
};

// The framework's FLAC reader gives silence where a stream is cut short or damaged, so a FLAC input is
// decoded once in full before it is rendered: its frames are checked against what its STREAMINFO
// announces, and that against what the file's size can hold. Empty, or one sentence.
juce::String checkFlacStream(const juce::File& file)
{
    const auto name = file.getFullPathName();
    const auto damaged = [&](const juce::String& why)
    { return name + " is damaged or cut short: " + why + "."; };

    std::unique_ptr<FLAC__StreamDecoder, decltype(&FLAC__stream_decoder_delete)> decoder(
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    FlacScan scan;
    if (decoder == nullptr || FLAC__stream_decoder_init_file(
                                  decoder.get(), name.toRawUTF8(), FlacScan::onFrame, FlacScan::onMetadata,
                                  FlacScan::onError, &scan) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "Cannot read " + name + ".";
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) || scan.damagedAt ||
        scan.maxBlock == 0)
        return damaged("its stream information cannot be read");

    // Every frame takes a header (at least 6 bytes), a subframe of at least one byte per channel and a
    // 2-byte checksum, and holds at most the announced largest block.
    const auto smallestFrame = juce::jmax<juce::uint64>(scan.minFrameBytes, 8 + (juce::uint64)scan.channels);
    const auto framesThatFit = (juce::uint64)file.getSize() / smallestFrame * scan.maxBlock;
    if (scan.announced > framesThatFit)
        return damaged("it announces " + juce::String(scan.announced) + " frames, more than its " +
                       juce::String(file.getSize()) + " bytes can hold");

    FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    // Damage followed by whole frames is in the middle; damage at the end is where the file was cut.
    if (scan.damagedAt && *scan.damagedAt < scan.decoded)
        return damaged("the frame after frame " + juce::String(*scan.damagedAt) + " does not decode");
    if (scan.decoded < scan.announced)
        return damaged("it ends after " + juce::String(scan.decoded) + " of the " +
                       juce::String(scan.announced) + " frames it announces");
    if (scan.decoded > scan.announced)
        return damaged("it holds more than the " + juce::String(scan.announced) + " frames it announces");
    if (scan.damagedAt)
        return damaged("its last frame does not decode");
    return {};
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
    if (!isUncompressed(*reader))
    {
        error = checkFlacStream(file);
        return error.isEmpty() ? std::move(reader) : nullptr;
    }
    if (frames < 0 || frames > bytes / bytesPerFrame)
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

std::unique_ptr<juce::AudioFormatWriter> createWriter(Container container, const juce::File& file,
                                                      double sampleRate, int channels, int bits,
                                                      std::shared_ptr<bool> failed)
{
    auto stream = std::make_unique<CheckedFileStream>(file, std::move(failed));
    if (!stream->openedOk())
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
    return ToolPlatform::sameFile(a, b);
}
} // namespace AudioFiles
