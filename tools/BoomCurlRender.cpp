// boomcurl-render: runs a WAV file through BoomCurlAudioProcessor block by block, the way a host does.

#include "RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace
{
// Renders one WAV file offline through the processor and writes the result as a new WAV, with an
// optional state file and a JSON summary. run() does the work in a fixed order: check the paths
// and format, set the processor up, prepare it, stream blocks, then move the finished files into
// place. Results and listings go to stdout, while errors and the progress bar go to stderr, so
// stdout can be parsed. Failures return through fail(), which gives exit code 2.
constexpr int exitBadInput = 2;

int fail(const juce::String& sentence)
{
    std::cerr << sentence << std::endl;
    return exitBadInput;
}

void listParams(BoomCurlAudioProcessor& processor)
{
    for (auto* id : boomcurl::parameterIdsInOrder)
    {
        auto* param = processor.parameters.getParameter(id);
        // The default is stored normalised from 0 to 1, so it is converted to plain units for the
        // numeric column; getText below takes the normalised value.
        const auto defaultPlain = param->convertFrom0to1(param->getDefaultValue());
        std::cout << id << "\t" << param->getName(64) << "\t" << ProcessorSetup::describeRange(*param)
                  << "\tdefault " << ProcessorSetup::plainText(defaultPlain) << " ("
                  << param->getText(param->getDefaultValue(), 64) << ")" << std::endl;
    }
}

class ProgressBar
{
public:
    ProgressBar(juce::int64 totalFrames, bool enabled)
        : total(std::max<juce::int64>(1, totalFrames)), on(enabled)
    {
    }

    void update(juce::int64 done)
    {
        if (!on)
            return;
        const auto percent = (int)(100 * juce::jmin(done, total) / total);
        // Redraws only when the whole percentage changes, so short blocks don't flood the
        // terminal. At 57 %, 57 * 40 / 100 gives 22 filled cells and 18 dots.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int width = 40, filled = percent * width / 100;
        std::cerr << "\r[" << std::string((size_t)filled, '#') << std::string((size_t)(width - filled), '.')
                  << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (on)
            std::cerr << std::endl;
    }

private:
    juce::int64 total;
    bool on;
    // Starts at -1 so that the first update draws even at 0 %.
    int lastPercent = -1;
};

struct RenderResult
{
    int latency = 0;
    juce::int64 framesWritten = 0;
    float peak = 0.0f;
    juce::int64 nonFinite = 0;
};

int run(const RenderOptions& options)
{
    BoomCurlAudioProcessor processor;

    // Comes before the file checks, so listing needs no input file, and before the setup is
    // applied.
    if (options.listParams)
    {
        listParams(processor);
        return 0;
    }

    if (!options.input.existsAsFile())
        return fail("Cannot find the input file " + options.input.getFullPathName() + ".");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(options.input.createInputStream().release(), true));
    if (reader == nullptr)
        return fail(options.input.getFullPathName() + " is not a WAV file.");

    const auto channels = (int)reader->numChannels;
    if (channels < 1 || channels > 2)
        return fail(options.input.getFullPathName() + " has " + juce::String(channels) +
                    " channels; only mono and stereo files can be processed.");
    const auto sampleRate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    if (sampleRate <= 0.0)
        return fail(options.input.getFullPathName() + " is not a WAV file.");

    if (!options.output.getParentDirectory().isDirectory())
        return fail("Cannot write " + options.output.getFullPathName() + ": its folder does not exist.");
    // Checked before rendering, so a missing folder is reported before any processing time is
    // spent.
    if (options.saveState && !options.saveState->getParentDirectory().isDirectory())
        return fail("Cannot write " + options.saveState->getFullPathName() + ": its folder does not exist.");

    // Set up like a host: layout, state, program, parameters, then prepare.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        return fail("The processor refused a " + juce::String(channels) + "-channel layout.");

    if (auto error = options.setup.applyTo(processor); error.isNotEmpty())
        return fail(error);

    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.prepareToPlay(sampleRate, options.blockSize);

    RenderResult result;
    // Latency and tail are read after prepareToPlay, since a processor may only know them once it
    // has its sample rate.
    result.latency = processor.getLatencySamples();
    const auto tail = (juce::int64)std::ceil(processor.getTailLengthSeconds() * sampleRate);
    const auto skip = options.raw ? 0 : (juce::int64)result.latency;
    // Silence is fed after the input ends, to push out the delayed samples and the tail. Without
    // raw the output is frames + tail long; with raw it also keeps the leading latency.
    const auto toProcess = frames + result.latency + tail;

    // Audio goes to a temporary file, so an early return leaves an existing output untouched. It
    // is declared before the writer, so the writer closes the file before the temporary is
    // deleted.
    juce::TemporaryFile tempOut(options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = tempOut.getFile().createOutputStream();
        if (stream == nullptr)
            return fail("Cannot write " + options.output.getFullPathName() + ".");
        // JUCE writes 32-bit WAV as floating point, so peaks above 1.0 are kept. The stream stays
        // with the unique_ptr until the writer exists, because a failed call does not take
        // ownership.
        writer.reset(wav.createWriterFor(stream.get(), sampleRate, (unsigned)channels, 32, {}, 0));
        if (writer == nullptr)
            return fail("Cannot write " + options.output.getFullPathName() + ".");
        stream.release(); // now owned by the writer
    }

    // The bar appears only on a terminal and for input longer than five seconds, which is 220500
    // frames at 44.1 kHz.
    ProgressBar progress(toProcess, isatty(STDERR_FILENO) && frames > (juce::int64)(5 * sampleRate));
    juce::AudioBuffer<float> buffer(channels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 pos = 0; pos < toProcess; pos += options.blockSize)
    {
        const auto n = (int)std::min<juce::int64>(options.blockSize, toProcess - pos);
        // The last block may be shorter; the final argument lets the buffer shrink without
        // reallocating. Clearing it then leaves silence wherever the file has no more samples.
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        if (pos < frames)
            reader->read(&buffer, 0, (int)std::min<juce::int64>(n, frames - pos), pos, true, true);

        processor.processBlock(buffer, midi);

        // Keep what falls after the skipped latency.
        const auto from = (int)std::clamp<juce::int64>(skip - pos, 0, n);
        // With a skip of 700 and blocks of 512, the first block gives from = 512 and writes
        // nothing, the second starts at 188 and writes 324 frames, and later blocks are written
        // whole.
        if (from < n)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = from; i < n; ++i)
                {
                    const auto v = buffer.getSample(ch, i);
                    // Non-finite samples are counted per channel and kept out of the peak, but
                    // still written to the file.
                    if (!std::isfinite(v))
                        ++result.nonFinite;
                    else
                        result.peak = juce::jmax(result.peak, std::abs(v));
                }
            if (!writer->writeFromAudioSampleBuffer(buffer, from, n - from))
                return fail("Cannot write " + options.output.getFullPathName() + ".");
            result.framesWritten += n - from;
        }
        progress.update(pos + n);
    }
    progress.finish();
    processor.releaseResources();

    // Destroying the writer completes the WAV header and closes the file, which must happen before
    // the temporary replaces the target.
    writer.reset();
    if (options.saveState)
    {
        juce::MemoryBlock state;
        // The state is taken after the render and saved first; if that fails, the audio target is
        // not replaced.
        processor.getStateInformation(state);
        juce::TemporaryFile tempState(*options.saveState);
        if (!tempState.getFile().replaceWithData(state.getData(), state.getSize()) ||
            !tempState.overwriteTargetFileWithTemporary())
            return fail("Cannot write " + options.saveState->getFullPathName() + ".");
    }
    if (!tempOut.overwriteTargetFileWithTemporary())
        return fail("Cannot write " + options.output.getFullPathName() + ".");

    if (options.json)
    {
        juce::DynamicObject::Ptr obj(new juce::DynamicObject());
        obj->setProperty("latencySamples", result.latency);
        obj->setProperty("sampleRate", sampleRate);
        obj->setProperty("blockSize", options.blockSize);
        obj->setProperty("channels", channels);
        obj->setProperty("frames", result.framesWritten);
        obj->setProperty("peak", result.peak);
        obj->setProperty("nonFiniteSamples", result.nonFinite);
        std::cout << juce::JSON::toString(juce::var(obj.get()), true) << std::endl;
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    return toolMain(argc, argv, RenderOptions::parse, RenderOptions::usage(), run);
}
