// boomcurl-render: runs audio files through BoomCurlAudioProcessor block by block, the way a host does:
// one input to one output, or a batch of inputs into a folder.

#include "AudioFiles.h"
#include "LoudnessMeter.h"
#include "Platform.h"
#include "RenderOptions.h"
#include "TpdfQuantiser.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>

namespace
{
// Renders each input through a processor of its own and reports what came out. run picks one of
// three paths: listing the parameters, one render, or a batch. render checks the paths and formats
// first, streams blocks into a hidden temporary file, and moves that into place at the end. It
// reports through a RenderResult whose error text, empty on success, decides what run prints and
// returns. Messages and progress go to standard error, so standard output holds just the listing
// or the JSON.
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
        // getDefaultValue is on the 0 to 1 scale: it is converted for the plain number, while
        // getText takes it as it is.
        const auto defaultPlain = param->convertFrom0to1(param->getDefaultValue());
        std::cout << id << "\t" << param->getName(64) << "\t" << ProcessorSetup::describeRange(*param)
                  << "\tdefault " << ProcessorSetup::plainText(defaultPlain) << " ("
                  << param->getText(param->getDefaultValue(), 64) << ")" << std::endl;
    }
}

// A hidden file beside the target that becomes the target only when complete; deleted otherwise (also
// when the render is interrupted), so a target is never left half-written.
class HiddenTemporary
{
public:
    // The temporary shares the target's folder, so replacing the target needs no move between
    // folders. The random part keeps two runs on one target from sharing a temporary.
    explicit HiddenTemporary(const juce::File& targetFile)
        : target(targetFile),
          temp(joinInFolder(targetFile.getParentDirectory(),
                            "." + targetFile.getFileName() + "." +
                                juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
                                ".part"))
    {
    }
    ~HiddenTemporary() { temp.deleteFile(); }

    const juce::File& file() const { return temp; }
    // The target is replaced in one step: a reader sees the old file or the new one, never a part.
    bool commit() const { return ToolPlatform::replaceFile(temp, target); }

private:
    juce::File target, temp;
};

// One line on a terminal: percent done and speed in times real time, drawn once the work has taken about
// a second, cleared at the end. The file's name is shown with its control characters as "?" and cut to
// what the terminal's width leaves, so that the line stays one line.
class ProgressLine
{
public:
    // The total is at least 1, so update can divide by it even when there is nothing to process.
    ProgressLine(const juce::String& label, juce::int64 totalFrames, double sampleRate, bool enabled)
        : name(printable(label)), total(std::max<juce::int64>(1, totalFrames)), rate(sampleRate), on(enabled)
    {
    }
    ~ProgressLine() { clear(); }

    void update(juce::int64 done)
    {
        if (!on)
            return;
        const auto elapsed = seconds();
        // Nothing is drawn in the first second, and after that at most about ten times a second,
        // however small the blocks are.
        if (elapsed < 1.0 || elapsed - lastDrawn < 0.1)
            return;
        lastDrawn = elapsed;
        // With 48000 of 192000 frames done this gives 25 percent and, rounded down, 7 of the 30
        // marks. The multiplication comes first because the integer division would otherwise give
        // 0 until the end.
        const auto percent = (int)(100 * juce::jmin(done, total) / total);
        const int width = 30, filled = percent * width / 100;
        const auto speed = (double)done / rate / elapsed;
        const auto bar = " [" + juce::String::repeatedString("#", filled) +
                         juce::String::repeatedString(".", width - filled) + "] " + juce::String(percent) +
                         "% " + juce::String(speed, 1) + "x";
        // One column spare: a line filling the last column makes some terminals wrap.
        const auto room = terminalColumns() - 1 - bar.length();
        // At 80 columns with "25% 5.0x" the bar takes 42, leaving 37: a longer name is cut to 34
        // characters plus "...". On a very narrow terminal room can be negative; the name is then
        // just the dots and the cut below shortens the whole line.
        const auto shown = name.length() <= room ? name : name.substring(0, juce::jmax(0, room - 3)) + "...";
        const auto line = (shown + bar).substring(0, terminalColumns() - 1);
        std::cerr << "\r" << line << std::flush;
        // Remembers the longest line drawn, so that clear blanks enough columns even if the last
        // line was shorter.
        drawnLength = juce::jmax(drawnLength, line.length());
    }

    void clear()
    {
        // If nothing was drawn, nothing is printed, so quick or disabled progress leaves the
        // stream untouched. Resetting the length makes the destructor's second call harmless.
        if (drawnLength > 0)
            std::cerr << "\r" << std::string((size_t)drawnLength, ' ') << "\r" << std::flush;
        drawnLength = 0;
    }

private:
    static juce::String printable(const juce::String& text)
    {
        juce::String out;
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // A line break or escape character in a file name would move the cursor and spoil the
            // redrawing with a carriage return.
            out += c < 0x20 || (c >= 0x7f && c < 0xa0) ? (juce::juce_wchar)'?' : c;
        }
        return out;
    }

    static int terminalColumns() { return ToolPlatform::terminalColumns(); }

    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    juce::String name;
    juce::int64 total;
    double rate;
    bool on;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double lastDrawn = 0.0;
    int drawnLength = 0;
};

// The other figures describe a finished render only when error is empty; a refused one keeps
// whatever had been filled in by then.
struct RenderResult
{
    juce::File input, output;
    juce::String error; // empty when rendered
    int latency = 0;
    double sampleRate = 0.0;
    int channels = 0;
    int bits = 32;
    juce::int64 framesWritten = 0;
    // Largest absolute value among the finite samples kept, on a linear scale and taken before any
    // dithering.
    float peak = 0.0f;
    // Counted per channel: a frame that is bad in both stereo channels adds 2.
    juce::int64 nonFinite = 0;
    double realtimeFactor = 0.0;
    std::optional<double> loudness;
};

int bitsFor(RenderOptions::Bits bits)
{
    return bits == RenderOptions::Bits::int16 ? 16 : bits == RenderOptions::Bits::int24 ? 24 : 32;
}

// Writes one block, dithered to integers when the output has them.
bool writeBlock(juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int from, int n,
                std::vector<TpdfQuantiser>& quantisers, std::vector<std::vector<int>>& ints)
{
    // render leaves the quantisers empty for float output, so emptiness is what selects the direct
    // path.
    if (quantisers.empty())
        return writer.writeFromAudioSampleBuffer(buffer, from, n);

    // The writer reads channel pointers until it meets a null, so three slots serve at most two
    // channels and the end mark.
    const int* channels[3] = {};
    for (size_t ch = 0; ch < ints.size(); ++ch)
    {
        const auto* in = buffer.getReadPointer((int)ch, from);
        // n must not exceed the block size, which is the length render gives each of these scratch
        // vectors.
        for (int i = 0; i < n; ++i)
            ints[ch][(size_t)i] = quantisers[ch](in[i]);
        channels[ch] = ints[ch].data();
    }
    return writer.write(channels, n);
}

RenderResult render(const RenderOptions& options, const juce::File& input, const juce::File& output,
                    AudioFiles::Container container)
{
    RenderResult result;
    result.input = input;
    result.output = output;
    // Lets each failure be a single return statement. The copy returned keeps the fields set so
    // far, and the locals' destructors do the clean-up.
    const auto refuse = [&](const juce::String& sentence)
    {
        result.error = sentence;
        return result;
    };
    const auto cannotWrite = "Cannot write " + output.getFullPathName() + ".";

    juce::String error;
    const auto reader = AudioFiles::openInput(input, error);
    if (reader == nullptr)
        return refuse(error);
    if (!output.getParentDirectory().isDirectory())
        return refuse("Cannot write " + output.getFullPathName() + ": its folder does not exist.");
    if (output.isDirectory())
        return refuse("Cannot write " + output.getFullPathName() + ": it is a folder.");
    // Comparing the paths works before either file exists; sameFile is asked as well because two
    // different paths can name one file.
    if (options.saveState &&
        (*options.saveState == output || AudioFiles::sameFile(*options.saveState, output)))
        return refuse("Will not write the state to " + options.saveState->getFullPathName() +
                      ": it is the output.");
    // All inputs are checked, not just the current one, since a batch could otherwise overwrite a
    // file it has yet to read. With a.wav and a-boomcurl.wav both given from the output folder,
    // rendering a.wav is refused because its output is the second input. An empty File stands for
    // no state file.
    for (const auto& in : options.inputs)
        for (const auto& target : {output, options.saveState.value_or(juce::File())})
            if (target != juce::File() && AudioFiles::sameFile(in, target))
                return refuse("Will not write " + target.getFullPathName() + ": it is the input " +
                              in.getFullPathName() + ".");

    const auto bits = options.bits.value_or(
        container == AudioFiles::Container::flac ? RenderOptions::Bits::int24 : RenderOptions::Bits::float32);
    // Reached only when float was asked for explicitly, as FLAC defaults to 24 bits above.
    if (container == AudioFiles::Container::flac && bits == RenderOptions::Bits::float32)
        return refuse("FLAC has no 32-bit float samples: give --bits 16 or 24 for " +
                      output.getFullPathName() + ".");
    result.bits = bitsFor(bits);

    const auto channels = (int)reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;
    result.channels = channels;
    result.sampleRate = sampleRate;

    // One processor per file, set up like a host: layout, state, program, parameters, then prepare.
    BoomCurlAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        return refuse("The processor refused a " + juce::String(channels) + "-channel layout.");
    if (auto setupError = options.setup.applyTo(processor); setupError.isNotEmpty())
        return refuse(setupError);

    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.prepareToPlay(sampleRate, options.blockSize);

    // Read after prepareToPlay, because a processor may settle its latency there.
    result.latency = processor.getLatencySamples();
    const auto tail = (juce::int64)std::ceil(processor.getTailLengthSeconds() * sampleRate);
    const auto skip = options.raw ? 0 : (juce::int64)result.latency;
    // Latency is added so that the end of the tail is pushed out of the processor. With 48000
    // frames, a latency of 64 and a tail of 24000, 72064 frames are processed; 72000 are written,
    // or all 72064 in raw mode.
    const auto toProcess = frames + result.latency + tail;

    // Must be declared before the writer: locals are destroyed in reverse order, so on an early
    // return the writer closes the file before it is deleted.
    HiddenTemporary temp(output);
    // Shared with the writer so that a failure while it is being destroyed, when no return value
    // is available, can still be seen after the reset below.
    const auto writeFailed = std::make_shared<bool>(false);
    auto writer =
        AudioFiles::createWriter(container, temp.file(), sampleRate, channels, result.bits, writeFailed);
    if (writer == nullptr)
        return refuse(cannotWrite);

    std::vector<TpdfQuantiser> quantisers;
    std::vector<std::vector<int>> ints;
    if (bits != RenderOptions::Bits::float32)
        for (int ch = 0; ch < channels; ++ch)
        {
            // Fixed seeds make the dither repeatable from run to run, and a different one per
            // channel keeps the channels from sharing one noise sequence.
            quantisers.emplace_back(result.bits,
                                    0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL * (unsigned)ch);
            ints.emplace_back((size_t)options.blockSize);
        }

    LoudnessMeter loudness(channels, sampleRate, options.blockSize);
    ProgressLine progress(input.getFileName(), toProcess, sampleRate,
                          !options.json && ToolPlatform::errorIsTerminal());
    juce::AudioBuffer<float> buffer(channels, options.blockSize);
    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();

    for (juce::int64 pos = 0; pos < toProcess; pos += options.blockSize)
    {
        if (ToolPlatform::interruptSignal() != 0)
            return refuse("Interrupted; " + output.getFullPathName() + " was not written.");

        // The last block may be short: 72064 frames in blocks of 512 end with one of 384. The
        // buffer shrinks to match without reallocating.
        const auto n = (int)std::min<juce::int64>(options.blockSize, toProcess - pos);
        buffer.setSize(channels, n, false, false, true);
        // Silence must be in place before reading, because the read fills only the frames the
        // input still has. The rest of that block, and every block after the input's end, feeds
        // the processor zeros.
        buffer.clear();
        if (pos < frames &&
            !reader->read(&buffer, 0, (int)std::min<juce::int64>(n, frames - pos), pos, true, true))
            return refuse("Cannot read " + input.getFullPathName() + " at frame " + juce::String(pos) + ".");

        processor.processBlock(buffer, midi);

        // Keep what falls after the skipped latency.
        const auto from = (int)std::clamp<juce::int64>(skip - pos, 0, n);
        // With a latency of 700 and blocks of 512, from is 512 in the first block, so nothing is
        // kept; it is 188 in the second, which keeps 324 frames, and 0 from then on.
        if (from < n)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = from; i < n; ++i)
                {
                    const auto v = buffer.getSample(ch, i);
                    // Infinities and NaNs are counted but kept out of the peak, which they would
                    // make meaningless. They are not removed from the buffer.
                    if (!std::isfinite(v))
                        ++result.nonFinite;
                    else
                        result.peak = juce::jmax(result.peak, std::abs(v));
                }
            loudness.add(buffer, from, n - from);
            if (!writeBlock(*writer, buffer, from, n - from, quantisers, ints))
                return refuse(cannotWrite);
            result.framesWritten += n - from;
        }
        progress.update(pos + n);
    }
    progress.clear();
    processor.releaseResources();

    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Uses the input's length without latency or tail, against the time spent in the block loop:
    // 10 seconds of audio in 0.5 seconds gives 20. The lower bound avoids dividing by zero.
    result.realtimeFactor = (double)frames / sampleRate / juce::jmax(elapsed, 1e-9);
    result.loudness = loudness.integratedLufs();

    writer.reset(); // finishes the file's header and closes it
    if (*writeFailed)
        return refuse(cannotWrite);
    // Catches an interrupt that came after the loop's last check, while the old target is still
    // untouched.
    if (ToolPlatform::interruptSignal() != 0)
        return refuse("Interrupted; " + output.getFullPathName() + " was not written.");
    if (!temp.commit())
        return refuse(cannotWrite);
    // The state only once the output is in place, so that an interrupted or failed render leaves neither.
    if (options.saveState)
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        // A failure from here on is reported as an error although the audio output is already in
        // place.
        HiddenTemporary tempState(*options.saveState);
        if (!tempState.file().replaceWithData(state.getData(), state.getSize()) || !tempState.commit())
            return refuse("Cannot write " + options.saveState->getFullPathName() + ".");
    }
    return result;
}

juce::var toJson(const RenderResult& result, const RenderOptions& options, bool batch)
{
    juce::DynamicObject::Ptr obj(new juce::DynamicObject());
    // Only a batch lists failed files in its JSON, so only there are the paths and the error
    // needed; a failed single render ends in run before this is called.
    if (batch)
    {
        obj->setProperty("input", result.input.getFullPathName());
        obj->setProperty("output", result.output.getFullPathName());
        if (result.error.isNotEmpty())
        {
            obj->setProperty("error", result.error);
            return juce::var(obj.get());
        }
    }
    obj->setProperty("latencySamples", result.latency);
    obj->setProperty("sampleRate", result.sampleRate);
    obj->setProperty("blockSize", options.blockSize);
    obj->setProperty("channels", result.channels);
    obj->setProperty("bits", result.bits);
    obj->setProperty("frames", result.framesWritten);
    obj->setProperty("peak", result.peak);
    // Silence gives null, since its logarithm is minus infinity, which JSON cannot hold. A peak of
    // 0.5 gives about -6.02.
    obj->setProperty("peakDbfs",
                     result.peak > 0.0f ? juce::var(20.0 * std::log10((double)result.peak)) : juce::var());
    obj->setProperty("loudnessLufs", result.loudness ? juce::var(*result.loudness) : juce::var());
    obj->setProperty("realtimeFactor", result.realtimeFactor);
    obj->setProperty("nonFiniteSamples", result.nonFinite);
    return juce::var(obj.get());
}

// The batch's output for `input`: its name with "-boomcurl" before the extension, in `folder`. The
// extension stays when it names the container written, else it becomes that container's.
juce::File batchOutputFor(const juce::File& folder, const juce::File& input, AudioFiles::Container container)
{
    const auto wanted = AudioFiles::extensionOf(container);
    // The comparison ignores case but the input's spelling is kept: if ".wav" is wanted, Kick.WAV
    // becomes Kick-boomcurl.WAV.
    const auto extension =
        input.getFileExtension().equalsIgnoreCase(wanted) ? input.getFileExtension() : wanted;
    return joinInFolder(folder, input.getFileNameWithoutExtension() + "-boomcurl" + extension);
}

int run(const RenderOptions& options)
{
    if (options.listParams)
    {
        BoomCurlAudioProcessor processor;
        listParams(processor);
        return 0;
    }
    // Set before any rendering, so that an interrupt is noticed between blocks and render returns
    // normally, letting its temporaries be deleted.
    ToolPlatform::catchInterrupts();

    if (!options.outDir)
    {
        // Relies on there being at least one input; front on an empty list is undefined.
        const auto result = render(options, options.inputs.front(), options.output,
                                   AudioFiles::containerForName(options.output));
        // Tested before the error so that an interrupt gives the shell's usual code, such as 130
        // for signal 2, and not the code for bad input.
        if (ToolPlatform::interruptSignal() != 0)
            return 128 + ToolPlatform::interruptSignal();
        if (result.error.isNotEmpty())
            return fail(result.error);
        if (options.json)
            std::cout << juce::JSON::toString(toJson(result, options, false), true) << std::endl;
        return 0;
    }

    if (!options.outDir->isDirectory())
        return fail("Cannot write into " + options.outDir->getFullPathName() +
                    ": the folder does not exist.");

    juce::Array<juce::var> results;
    // Holds only outputs that succeeded. If a/kick.wav renders, b/kick.wav is skipped because it
    // maps to the same name; if the first failed, the second may still use it.
    std::set<juce::String> written;
    bool anyFailed = false;
    for (const auto& input : options.inputs)
    {
        // The container follows the input's own format (its content, not its name).
        juce::String ignored;
        // The message is dropped because render opens the input again and reports the failure
        // itself. WAV then serves only to form an output name.
        const auto probe = AudioFiles::openInput(input, ignored);
        const auto container =
            probe != nullptr ? AudioFiles::containerOf(*probe) : AudioFiles::Container::wav;
        const auto output = batchOutputFor(*options.outDir, input, container);

        RenderResult result;
        if (written.count(output.getFullPathName()) != 0)
        {
            result.input = input;
            result.output = output;
            result.error = "Skipped " + input.getFullPathName() +
                           ": an earlier input of the same name was written to " + output.getFullPathName() +
                           ".";
        }
        else
            result = render(options, input, output, container);

        // An interrupt ends the whole batch without printing JSON; outputs already finished stay.
        if (ToolPlatform::interruptSignal() != 0)
            return 128 + ToolPlatform::interruptSignal();
        // A failed or skipped file does not stop the batch: it is reported at once, still gets its
        // JSON entry, and makes the final exit code nonzero.
        if (result.error.isNotEmpty())
        {
            anyFailed = true;
            std::cerr << result.error << std::endl;
        }
        else
            written.insert(output.getFullPathName());
        results.add(toJson(result, options, true));
    }
    if (options.json)
        std::cout << juce::JSON::toString(juce::var(results), true) << std::endl;
    return anyFailed ? exitBadInput : 0;
}
} // namespace

int main(int argc, char* argv[])
{
    return toolMain(argc, argv, RenderOptions::parse, RenderOptions::usage(), run);
}
