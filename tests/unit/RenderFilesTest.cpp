// boomcurl-render on real batches: several inputs into a folder, FLAC and WAV, dithered integer output,
// loudness and peak in its report, and files that must be refused or left alone.
#include "RenderToolFixture.h"

#include <cmath>
#include <complex>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr double twoPi = 6.283185307179586;

juce::AudioBuffer<float> sine(int channels, int frames, double rate, double hz, double amplitude)
{
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(ch, i, (float)(amplitude * std::sin(twoPi * hz * i / rate)));
    return buffer;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(ch, i) != b.getSample(ch, i))
                return false;
    return true;
}

juce::StringArray hiddenFilesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (f.getFileName().startsWith("."))
            names.add(f.getFileName());
    return names;
}

// The renderer's command line as exec takes it; the strings live as long as the returned object.
struct RenderCommand
{
    explicit RenderCommand(const std::vector<std::string>& arguments) : strings{BOOMCURL_RENDER_EXE}
    {
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        for (auto& a : strings)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// Starts the renderer without waiting for it; its output goes to /dev/null.
pid_t startRender(const std::vector<std::string>& arguments)
{
    RenderCommand command(arguments);
    auto& args = command.pointers;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the renderer with all three standard streams on a pseudo-terminal (of `columns`, or the system's
// default size) and returns what it printed there. It is sent SIGINT once `until` has appeared, or after
// `seconds`, whichever comes first.
std::string renderOnTerminal(const std::vector<std::string>& arguments, const std::string& until,
                             double seconds, int& exitCode, unsigned short columns = 0)
{
    RenderCommand command(arguments);
    auto& args = command.pointers;

    int master = -1;
    winsize size{24, columns, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid == 0)
    {
        execv(args[0], args.data());
        _exit(127);
    }
    std::string seen;
    char chunk[4096];
    const auto start = juce::Time::getMillisecondCounterHiRes();
    bool interrupted = false;
    for (;;)
    {
        if (!interrupted && ((!until.empty() && seen.find(until) != std::string::npos) ||
                             juce::Time::getMillisecondCounterHiRes() - start > seconds * 1000.0))
        {
            kill(pid, SIGINT);
            interrupted = true;
        }
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) == 0)
            continue;
        const auto n = ::read(master, chunk, sizeof(chunk));
        if (n <= 0)
            break; // EIO once the child has gone
        seen.append(chunk, (size_t)n);
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return seen;
}

// BS.1770's K-weighting at 48 kHz (its two published biquads), as a power gain at `hz`.
double kWeightingPowerGain(double hz)
{
    const auto z = std::polar(1.0, -twoPi * hz / 48000.0); // z^-1
    const auto biquad = [&](double b0, double b1, double b2, double a1, double a2)
    { return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z); };
    const auto h =
        biquad(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585) *
        biquad(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return std::norm(h);
}
} // namespace

// A batch renders every good file with its own processor, reports the bad one on one line and skips it,
// and ends with exit status 2. Each output equals the same file rendered alone, which a processor carried
// over from the file before (with that file's tail in its filters) would not give.
TEST_F(RenderTool, BatchRendersEachFileAndSkipsABadOne)
{
    writeNoise(file("a.wav"), 2, 6000);
    juce::AudioBuffer<float> monoNoise(1, 9000);
    juce::Random random(7);
    for (int i = 0; i < monoNoise.getNumSamples(); ++i)
        monoNoise.setSample(0, i, 0.8f * (random.nextFloat() - 0.5f));
    writeAudio(file("~b.flac"), monoNoise, 44100.0, 24, true);
    file("bad.wav").replaceWithText("this is not audio");
    writeAudio(file("d.wav"), sine(2, 7000, 96000.0, 440.0, 0.5), 96000.0, 16, true); // FLAC inside
    const auto out = file("out");
    ASSERT_TRUE(out.createDirectory());

    const std::vector<std::string> settings = {"--set", "amount=60", "--set", "mode=Bipolar"};
    auto args = std::vector<std::string>{"--out-dir",     out.getFullPathName().toStdString(),
                                         path("a.wav"),   path("~b.flac"),
                                         path("bad.wav"), path("d.wav"),
                                         "--json"};
    args.insert(args.end(), settings.begin(), settings.end());
    const auto result = render(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("bad.wav"), std::string::npos) << result.err;

    const auto json = juce::JSON::parse(juce::String(result.out));
    ASSERT_TRUE(json.isArray()) << result.out;
    ASSERT_EQ(json.size(), 4);
    EXPECT_TRUE(json[2].hasProperty("error"));
    for (int i : {0, 1, 3})
    {
        EXPECT_FALSE(json[i].hasProperty("error")) << i;
        EXPECT_EQ((int)json[i]["nonFiniteSamples"], 0);
    }
    EXPECT_EQ((double)json[1]["sampleRate"], 44100.0);
    EXPECT_EQ((int)json[1]["bits"], 24); // FLAC's default: it has no float samples
    EXPECT_EQ((double)json[3]["sampleRate"], 96000.0);

    // Names kept with "-boomcurl" appended; the "~" is part of the name; the container follows the content.
    juce::StringArray names;
    for (const auto& f : out.findChildFiles(juce::File::findFiles, false))
        names.add(f.getFileName());
    names.sort(false);
    EXPECT_EQ(names.joinIntoString(" "), "a-boomcurl.wav d-boomcurl.flac ~b-boomcurl.flac");

    struct Alone
    {
        const char* input;
        const char* batchOutput;
        const char* aloneOutput;
    };
    for (const auto& row : {Alone{"a.wav", "a-boomcurl.wav", "a-alone.wav"},
                            Alone{"~b.flac", "~b-boomcurl.flac", "b-alone.flac"},
                            Alone{"d.wav", "d-boomcurl.flac", "d-alone.flac"}})
    {
        SCOPED_TRACE(row.input);
        auto single = std::vector<std::string>{path(row.input), path(row.aloneOutput)};
        single.insert(single.end(), settings.begin(), settings.end());
        const auto alone = render(single);
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        const auto batchAudio = readAll(juce::File(out.getFullPathName() + "/" + row.batchOutput));
        EXPECT_GT(batchAudio.getMagnitude(0, batchAudio.getNumSamples()), 0.01f);
        EXPECT_TRUE(sameSamples(batchAudio, readAll(file(row.aloneOutput))));
    }
}

// 16- and 24-bit output, WAV and FLAC: silence stays exactly silent; a sine below half a step comes out
// as TPDF-dithered integers that keep it (plain rounding would give nothing but zeros) with the noise of
// triangular dither (error power 1/4 step squared; rectangular dither would give 1/6).
TEST_F(RenderTool, IntegerOutputIsDitheredAndSilenceStaysSilent)
{
    const int frames = 48000;
    {
        juce::AudioBuffer<float> zeros(2, frames);
        zeros.clear();
        writeAudio(file("silent.wav"), zeros, 48000.0);
    }
    const double hz = 1000.0;

    for (const auto& [bits, extension] :
         {std::pair{16, ".wav"}, std::pair{24, ".wav"}, std::pair{16, ".flac"}, std::pair{24, ".flac"}})
    {
        SCOPED_TRACE(std::to_string(bits) + extension);
        const auto steps = std::ldexp(1.0, bits - 1);
        const auto outName = juce::String("out") + extension;
        const auto bitsArg = std::to_string(bits);

        auto result = render({path("silent.wav"), path(outName), "--bits", bitsArg, "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(juce::JSON::parse(juce::String(result.out))["peakDbfs"].isVoid());
        EXPECT_TRUE(juce::JSON::parse(juce::String(result.out))["loudnessLufs"].isVoid());
        {
            auto reader = read(file(outName));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->bitsPerSample, (unsigned)bits);
            EXPECT_FALSE(reader->usesFloatingPointData);
        }
        const auto silent = readAll(file(outName));
        ASSERT_GT(silent.getNumSamples(), frames);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(silent.getMagnitude(ch, 0, silent.getNumSamples()), 0.0f);

        const double amplitude = 0.4; // in steps
        writeAudio(file("quiet.wav"), sine(2, frames, 48000.0, hz, amplitude / steps), 48000.0);
        result = render({path("quiet.wav"), path(outName), "--bits", bitsArg, "--set", "mix=0"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto quiet = readAll(file(outName));
        ASSERT_GE(quiet.getNumSamples(), frames);
        for (int ch = 0; ch < 2; ++ch)
        {
            double projection = 0.0, errorPower = 0.0;
            int nonZero = 0, notWhole = 0;
            const int from = 960, to = frames; // past the fade-in, whole cycles
            for (int i = from; i < to; ++i)
            {
                const double v = quiet.getSample(ch, i) * steps;
                notWhole += std::abs(v - std::round(v)) > 1e-6 ? 1 : 0;
                nonZero += v != 0.0 ? 1 : 0;
                const double s = std::sin(twoPi * hz * i / 48000.0);
                projection += v * s;
                errorPower += (v - amplitude * s) * (v - amplitude * s);
            }
            const int n = to - from;
            EXPECT_EQ(notWhole, 0);
            EXPECT_GT(nonZero, n / 4);
            EXPECT_NEAR(2.0 * projection / n, amplitude, 0.03);
            EXPECT_NEAR(errorPower / n, 0.25, 0.03);
        }
    }
}

// Integrated loudness of a 1 kHz sine of peak 0.1 (-20 dBFS) against BS.1770's own definition: -0.691 dB
// plus the power, summed over the channels, of the signal through the standard's K-weighting filters.
TEST_F(RenderTool, LoudnessOfASineMatchesTheStandard)
{
    const double amplitude = 0.1, hz = 1000.0;
    for (int channels : {2, 1})
    {
        SCOPED_TRACE(channels);
        writeAudio(file("sine.wav"), sine(channels, 20 * 48000, 48000.0, hz, amplitude), 48000.0);
        const auto result = render({path("sine.wav"), path("out.wav"), "--set", "mix=0", "--json"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto json = juce::JSON::parse(juce::String(result.out));

        const double expected =
            -0.691 + 10.0 * std::log10(channels * kWeightingPowerGain(hz) * amplitude * amplitude / 2.0);
        EXPECT_NEAR(expected, channels == 2 ? -20.0 : -23.01, 0.02); // the standard's calibration points
        EXPECT_NEAR((double)json["loudnessLufs"], expected, 0.1);
        EXPECT_NEAR((double)json["peakDbfs"], 20.0 * std::log10(amplitude), 0.01);
        // How fast the machine is is not the renderer's to promise: the figure must only be a real speed.
        const double factor = json["realtimeFactor"];
        EXPECT_TRUE(std::isfinite(factor) && factor > 0.0) << factor;
    }
}

// Files that must not be processed: a header announcing more frames than the file holds, an output or a
// saved state that is the input itself (by name, symbolic or hard link). Formats are known by content, not by
// name.
TEST_F(RenderTool, HostileFilesAreRefusedAndInputsKept)
{
    // 44 bytes of header announcing nearly 2 GB of 16-bit stereo, then 400 bytes.
    juce::MemoryOutputStream lie;
    const auto u32 = [&](juce::uint32 v) { lie.writeInt((int)v); };
    const auto u16 = [&](juce::uint16 v) { lie.writeShort((short)v); };
    lie.write("RIFF", 4);
    u32(0x7FFFFF00u);
    lie.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    lie.write("data", 4);
    u32(0x7FFFFE00u);
    for (int i = 0; i < 400; ++i)
        lie.writeByte((char)(i * 7));
    ASSERT_EQ(lie.getDataSize(), 444u);
    ASSERT_TRUE(file("lie.wav").replaceWithData(lie.getData(), lie.getDataSize()));

    auto result = render({path("lie.wav"), path("out.wav")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("more than its 444 bytes"), std::string::npos) << result.err;
    EXPECT_FALSE(file("out.wav").exists());

    const auto input = writeNoise(file("in.wav"), 2, 3000);
    juce::MemoryBlock before;
    ASSERT_TRUE(file("in.wav").loadFileAsData(before));
    ASSERT_EQ(symlink(path("in.wav").c_str(), path("soft.wav").c_str()), 0);
    ASSERT_EQ(link(path("in.wav").c_str(), path("hard.wav").c_str()), 0);
    for (const char* output : {"in.wav", "soft.wav", "hard.wav"})
    {
        SCOPED_TRACE(output);
        result = render({path("in.wav"), path(output), "--set", "amount=90"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("it is the input"), std::string::npos) << result.err;
        result = render({path("in.wav"), path("out.wav"), "--save-state", path(output)});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("it is the input"), std::string::npos) << result.err;
        juce::MemoryBlock after;
        ASSERT_TRUE(file("in.wav").loadFileAsData(after));
        EXPECT_TRUE(after == before);
        EXPECT_TRUE(hiddenFilesIn(dir).isEmpty());
        EXPECT_FALSE(file("out.wav").exists());
    }

    // A saved state cannot be the output either, by name or through a link to an existing output.
    ASSERT_TRUE(file("in.wav").copyFileTo(file("old.wav")));
    ASSERT_EQ(symlink(path("old.wav").c_str(), path("old-link.wav").c_str()), 0);
    for (const auto& [output, state] :
         {std::pair{"out.wav", "out.wav"}, std::pair{"old.wav", "old-link.wav"}})
    {
        SCOPED_TRACE(state);
        result = render({path("in.wav"), path(output), "--save-state", path(state)});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "Will not write the state to " + path(state) + ": it is the output.\n");
        EXPECT_FALSE(file("out.wav").exists());
        EXPECT_TRUE(file("old.wav").hasIdenticalContentTo(file("in.wav")));
        EXPECT_TRUE(hiddenFilesIn(dir).isEmpty());
    }

    // WAV content under a FLAC name and FLAC content under a WAV name are read all the same.
    ASSERT_TRUE(file("in.wav").copyFileTo(file("wav-inside.flac")));
    writeAudio(file("flac-inside.wav"), input, 48000.0, 24, true);
    for (const char* name : {"wav-inside.flac", "flac-inside.wav"})
    {
        SCOPED_TRACE(name);
        result = render({path(name), path("out.wav"), "--set", "mix=0"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto output = readAll(file("out.wav"));
        ASSERT_EQ(output.getNumChannels(), 2);
        EXPECT_NEAR(output.getSample(0, 2000), input.getSample(0, 2000), 1e-6f);
    }
}

// FLAC inputs the framework's reader would turn into silence: cut in half, a damaged frame in the middle, a
// STREAMINFO announcing more frames than the file holds or can hold. Each is refused in one sentence and
// nothing is written; the whole file renders.
TEST_F(RenderTool, DamagedFlacIsRefused)
{
    // Silence first: its frames take a few bytes each, so half the file's bytes could hold all the frames
    // and only decoding finds the missing ones.
    auto audio = sine(2, 48000, 48000.0, 440.0, 0.5);
    audio.clear(0, 24000);
    writeAudio(file("whole.flac"), audio, 48000.0, 16, true);
    juce::MemoryBlock whole;
    ASSERT_TRUE(file("whole.flac").loadFileAsData(whole));
    ASSERT_EQ(juce::String((const char*)whole.getData(), 4), "fLaC");

    const auto withTotal = [&](juce::uint64 total)
    {
        // STREAMINFO's 36-bit sample count: the low nibble of byte 21 and bytes 22 to 25.
        juce::MemoryBlock b(whole);
        auto* bytes = static_cast<juce::uint8*>(b.getData());
        bytes[21] = (juce::uint8)((bytes[21] & 0xF0) | ((total >> 32) & 0x0F));
        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = (juce::uint8)(total >> (24 - 8 * i));
        return b;
    };
    juce::MemoryBlock flipped(whole);
    for (size_t i = whole.getSize() / 2; i < whole.getSize() / 2 + 16; ++i)
        static_cast<juce::uint8*>(flipped.getData())[i] ^= 0x5A;

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        const char* says;
    };
    for (const auto& c :
         {Case{"cut.flac", juce::MemoryBlock(whole.getData(), whole.getSize() / 2), "it ends after"},
          Case{"flipped.flac", flipped, "does not decode"},
          Case{"longer.flac", withTotal(48000 + 4096), "ends after 48000 of the 52096 frames"},
          Case{"huge.flac", withTotal((1ull << 36) - 1), "more than its"}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file(c.name).replaceWithData(c.content.getData(), c.content.getSize()));
        const auto result = render({path(c.name), path("out.wav")});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find("is damaged or cut short: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(file("out.wav").exists());
        EXPECT_TRUE(hiddenFilesIn(dir).isEmpty());
    }
    const auto result = render({path("whole.flac"), path("out.wav")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A disc that fills up at the file's very end (here: a file size limit 10 bytes short of the output, so
// only the last buffered bytes fail, after the writer has seeked back to its header) is one sentence and
// exit status 2, with no output and no temporary left.
TEST_F(RenderTool, WriteFailureAtTheEndLeavesNoFile)
{
    writeNoise(file("in.wav"), 2, 20000);
    for (const char* extension : {".wav", ".flac"})
    {
        SCOPED_TRACE(extension);
        const auto reference = juce::String("reference") + extension,
                   output = juce::String("out") + extension;
        ASSERT_EQ(render({path("in.wav"), path(reference)}).exitCode, 0);
        const auto size = file(reference).getSize();

        // Writes past the limit fail with EFBIG instead of raising SIGXFSZ; the renderer inherits both.
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        auto limited = before;
        limited.rlim_cur = (rlim_t)size - 10;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const auto result = render({path("in.wav"), path(output)});
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);

        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "Cannot write " + path(output) + ".\n");
        EXPECT_FALSE(file(output).exists());
        EXPECT_TRUE(hiddenFilesIn(dir).isEmpty());
    }
}

// Names relative to the working directory are taken literally: "~x.wav" is a file there and "~/x.wav" one
// in its folder "~", never the home folder; likewise for --save-state, --out-dir and --load-state.
TEST_F(RenderTool, RelativeNamesStartingWithATildeStayInTheWorkingDirectory)
{
    const auto input = writeNoise(file("~in.wav"), 2, 3000);
    ASSERT_TRUE(file("~").createDirectory());
    ASSERT_TRUE(file("~batch").createDirectory());
    const auto home = file("home");
    ASSERT_TRUE(home.createDirectory());

    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(dir.setAsCurrentWorkingDirectory());
    const auto run = [&](std::vector<std::string> args)
    {
        args.insert(args.begin(), BOOMCURL_RENDER_EXE);
        return runProcess(args, {"HOME=" + home.getFullPathName().toStdString()});
    };
    const auto single = run({"~in.wav", "~out.wav", "--set", "mix=0", "--save-state", "~s.state"});
    const auto inFolder = run({"~in.wav", "~/out.wav", "--set", "mix=0", "--load-state", "~s.state"});
    const auto batch = run({"--out-dir", "~batch", "~in.wav", "--set", "mix=0"});
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(inFolder.exitCode, 0) << inFolder.err;
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_TRUE(file("~s.state").existsAsFile());
    for (const auto* name : {"~out.wav", "~/out.wav", "~batch/~in-boomcurl.wav"})
    {
        SCOPED_TRACE(name);
        const auto output = readAll(file(name));
        ASSERT_EQ(output.getNumChannels(), 2);
        EXPECT_NEAR(output.getSample(1, 2500), input.getSample(1, 2500), 1e-6f);
    }
    EXPECT_EQ(home.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
              0);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end a render cleanly: status 128 + the signal, no output, no saved
// state and no temporary file.
TEST_F(RenderTool, InterruptLeavesNoFile)
{
    writeNoise(file("long.wav"), 1, 60 * 48000); // in one-sample blocks: many seconds of work

    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    {
        SCOPED_TRACE(signal);
        const auto pid =
            startRender({path("long.wav"), path("out.wav"), "--block", "1", "--save-state", path("s.state")});
        ASSERT_GT(pid, 0);
        // Wait until the render is under way, writing its hidden temporary.
        for (int i = 0; i < 500 && hiddenFilesIn(dir).isEmpty(); ++i)
            usleep(10000);
        ASSERT_FALSE(hiddenFilesIn(dir).isEmpty());
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of cleaning up";
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_FALSE(file("out.wav").exists());
        EXPECT_FALSE(file("s.state").exists());
        EXPECT_TRUE(hiddenFilesIn(dir).isEmpty()) << hiddenFilesIn(dir).joinIntoString(" ");
    }
}

// On a terminal a render of more than about a second draws one progress line (percent and speed), which is
// cleared when the render ends (here: is interrupted once the line has shown); with --json nothing is drawn.
// The input, with one-sample blocks, takes far longer than the second on any machine. A file's name is
// drawn without its control characters and cut to the terminal's width.
TEST_F(RenderTool, ProgressLineOnATerminalOnly)
{
    writeNoise(file("long.wav"), 1, 60 * 48000);

    int exitCode = -1;
    auto seen = renderOnTerminal({path("long.wav"), path("out.wav"), "--block", "1"}, "x", 120.0, exitCode);
    EXPECT_EQ(exitCode, 128 + SIGINT) << seen;
    const auto line = seen.find("long.wav [");
    ASSERT_NE(line, std::string::npos) << seen;
    EXPECT_NE(seen.find("% ", line), std::string::npos) << seen;
    const auto cleared = seen.rfind("\r" + std::string(20, ' '));
    ASSERT_NE(cleared, std::string::npos) << "the line is cleared at the end: " << seen;
    EXPECT_GT(cleared, seen.rfind('%'));
    EXPECT_EQ(seen.find('\n'), seen.rfind('\n')) << "one line only, besides the closing sentence: " << seen;

    seen = renderOnTerminal({path("long.wav"), path("out.wav"), "--block", "1", "--json"}, {}, 2.5, exitCode);
    EXPECT_EQ(exitCode, 128 + SIGINT) << seen;
    EXPECT_EQ(seen.find('%'), std::string::npos) << seen;
    EXPECT_EQ(seen.find("long.wav ["), std::string::npos) << seen;

    // A name with control characters (an escape sequence, a tab, a line feed), longer than a 60-column
    // terminal: shown with "?" for each, cut so that every drawing of the line fits in 59 columns.
    const auto oddName = "\x1b[2J\t\nloud-" + std::string(80, 'n') + ".wav";
    ASSERT_EQ(symlink(path("long.wav").c_str(), path(oddName).c_str()), 0);
    seen = renderOnTerminal({path(oddName), path("out.wav"), "--block", "1"}, "x", 120.0, exitCode, 60);
    EXPECT_EQ(exitCode, 128 + SIGINT) << seen;
    // (how much of the name fits depends on the width of the speed figure beside it)
    EXPECT_NE(seen.find("?[2J??loud-n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\x1b'), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\t'), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\n'), seen.rfind('\n')) << seen;
    int drawings = 0;
    for (const auto& drawing : juce::StringArray::fromTokens(juce::String(seen), "\r", {}))
        if (drawing.contains("%"))
        {
            ++drawings;
            EXPECT_LE(drawing.length(), 59) << drawing;
            EXPECT_TRUE(drawing.contains("...")) << drawing;
        }
    EXPECT_GT(drawings, 0) << seen;
}
