// boomcurl-shot: the editor as a PNG, at a given interface scale, state and time on its frame clock.
//   boomcurl-shot OUT.png [--scale S] [--program N] [--set ID=VALUE]... [--load-state FILE]
//                         [--audio FILE.wav] [--time SECONDS] [--intro] [--toolbar STATE]
//                         [--hover X,Y] [--drag X,Y,DX,DY] [--menu CONTROL]
//                         [--later SECONDS ID=VALUE]... [--frames DIR [--every N]]
// The processor is set up as boomcurl-render sets it up; the editor opens in a window and its clock
// advances in steps of 1/60 s for --time seconds (3 by default), with the audio file (if any) running
// through the processor in matching steps. Without --intro the intro counts as played. --scale applies a
// size without storing it; without it the settings file decides, as in a host. --toolbar shows a button
// hovered or pressed, a tip, a menu open or a dialog (rename and delete first save a preset "Punchy Kick"
// into the documents folder: run them with a temporary HOME). --hover rests the pointer on a point of the
// main panel (panel units, 900 x 500); --drag presses there and moves by DX,DY before the clock starts,
// and keeps the button held while the picture is taken. --menu right-clicks the named control of the panel
// at the end and draws the menu that opens over the picture (see MenuShot.h). --later sets a parameter
// when the clock reaches the given time (as a host's automation would); --frames also writes the editor
// every N frames (2 by default) into DIR as frame-0000.png, frame-0001.png, ...

#include "MenuShot.h"
#include "Platform.h"
#include "ProcessorSetup.h"
#include "ToolbarShot.h"
#include "ui/EditorSettings.h"
#include "ui/PluginEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
constexpr int exitBadInput = 2;

struct ShotOptions
{
    juce::File output;
    ProcessorSetup setup;
    std::optional<float> scale;
    std::optional<juce::File> audio;
    std::optional<juce::Point<float>> menu;
    double seconds = 3.0;
    juce::String toolbar;
    bool intro = false;
    std::optional<juce::Point<float>> hover;
    std::optional<juce::Rectangle<float>> drag; // press point and movement
    struct Later
    {
        double time;
        ProcessorSetup setup;
    };
    std::vector<Later> later;
    std::optional<juce::File> frames;
    int every = 2;
    bool help = false;
};

juce::String usage()
{
    return juce::String("usage: boomcurl-shot OUT.png [--scale S] ") + ProcessorSetup::usage +
           "\n                     [--audio FILE.wav] [--time SECONDS] [--intro]"
           "\n                     [--hover X,Y] [--drag X,Y,DX,DY] [--menu CONTROL]"
           "\n                     [--later SECONDS ID=VALUE]... [--frames DIR [--every N]]\n                "
           "     " +
           toolbarshot::usage + "\n  CONTROL: " + menushot::targetNames().joinIntoString(", ") + "\n";
}

std::optional<ShotOptions> parse(const juce::StringArray& args, juce::String& error)
{
    ShotOptions options;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (options.setup.parseArgument(args, i, error))
        {
            if (error.isNotEmpty())
                return {};
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            continue;
        }
        if (arg == "--intro")
        {
            options.intro = true;
            continue;
        }
        if (arg == "--toolbar")
        {
            if (i + 1 >= args.size() || !toolbarshot::isState(args[i + 1].trim()))
            {
                error = juce::String("The option --toolbar needs one of ") + toolbarshot::usage + ".";
                return {};
            }
            options.toolbar = args[++i].trim();
            continue;
        }
        if (arg == "--later")
        {
            double time = 0.0;
            if (i + 2 >= args.size() || !parseDecimal(args[i + 1].trim(), time) || time < 0.0 || time > 600.0)
            {
                error = "The option --later needs a time from 0 to 600 seconds and ID=VALUE.";
                return {};
            }
            ShotOptions::Later change{time, {}};
            juce::StringArray setArgs{"--set", args[i + 2]};
            int k = 0;
            change.setup.parseArgument(setArgs, k, error);
            if (error.isNotEmpty())
                return {};
            options.later.push_back(std::move(change));
            i += 2;
            continue;
        }
        if (arg == "--frames" || arg == "--every")
        {
            if (i + 1 >= args.size())
            {
                error = "The option " + arg + " needs a value.";
                return {};
            }
            const auto value = args[++i].trim();
            if (arg == "--frames")
                options.frames = fileFromCommandLine(value);
            else if (!parseWholeNumber(value, options.every) || options.every < 1 || options.every > 600)
            {
                error =
                    "The option --every needs a whole number of frames from 1 to 600, got \"" + value + "\".";
                return {};
            }
            continue;
        }
        if (arg == "--hover" || arg == "--drag")
        {
            if (i + 1 >= args.size())
            {
                error = "The option " + arg + " needs a value.";
                return {};
            }
            const auto value = args[++i].trim();
            const auto parts = juce::StringArray::fromTokens(value, ",", "");
            const int wanted = arg == "--hover" ? 2 : 4;
            double numbers[4] = {};
            bool ok = parts.size() == wanted;
            for (int k = 0; ok && k < wanted; ++k)
                ok = parseDecimal(parts[k].trim(), numbers[k]) && std::abs(numbers[k]) <= 2000.0;
            if (!ok)
            {
                error = "The option " + arg + " needs " +
                        (wanted == 2 ? juce::String("X,Y") : juce::String("X,Y,DX,DY")) +
                        " in panel units, got \"" + value + "\".";
                return {};
            }
            if (arg == "--hover")
                options.hover = juce::Point<float>((float)numbers[0], (float)numbers[1]);
            else
                options.drag = juce::Rectangle<float>((float)numbers[0], (float)numbers[1], (float)numbers[2],
                                                      (float)numbers[3]);
            continue;
        }
        if (arg == "--menu")
        {
            const auto name = i + 1 < args.size() ? args[++i].trim() : juce::String();
            options.menu = menushot::targetPoint(name);
            if (!options.menu)
            {
                error = "The option --menu needs one of " + menushot::targetNames().joinIntoString(", ") +
                        ", got \"" + name + "\".";
                return {};
            }
            continue;
        }
        if (arg == "--scale" || arg == "--audio" || arg == "--time")
        {
            if (i + 1 >= args.size())
            {
                error = "The option " + arg + " needs a value.";
                return {};
            }
            const auto value = args[++i].trim();
            double number = 0.0;
            const bool isNumber = parseDecimal(value, number);
            if (arg == "--audio")
                options.audio = fileFromCommandLine(value);
            else if (arg == "--scale")
            {
                const auto snapped = bcui::EditorSettings::snapScale(number);
                if (!isNumber || std::abs(number - (double)snapped) > 1.0e-6)
                {
                    error = "The option --scale needs one of 0.75, 1, 1.25, 1.5 or 2, got \"" + value + "\".";
                    return {};
                }
                options.scale = snapped;
            }
            else
            {
                if (!isNumber || number < 0.0 || number > 600.0)
                {
                    error =
                        "The option --time needs a number of seconds from 0 to 600, got \"" + value + "\".";
                    return {};
                }
                options.seconds = number;
            }
            continue;
        }
        if (arg.startsWith("-") && arg.length() > 1)
        {
            error = "Unknown option " + arg + ".";
            return {};
        }
        positional.add(arg);
    }
    if (options.help)
        return options;
    if (positional.size() != 1)
    {
        error = "Give exactly one output file.";
        return {};
    }
    options.output = fileFromCommandLine(positional[0]);
    return options;
}

int fail(const juce::String& sentence)
{
    std::cerr << sentence << std::endl;
    return exitBadInput;
}

// The pointer on the panel, as the framework would report it to the panel.
juce::MouseEvent panelEvent(FunView& panel, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
                            now, at, now, clicks, false);
}

void playPanel(FunView& panel, const ShotOptions& options)
{
    panel.getTopLevelComponent()->repaint();
    if (options.drag)
    {
        const auto from = options.drag->getPosition();
        const juce::Point<float> by(options.drag->getWidth(), options.drag->getHeight());
        const auto held = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        panel.mouseDown(panelEvent(panel, from, held));
        for (int i = 1; i <= 10; ++i)
            panel.mouseDrag(panelEvent(panel, from + by * (float)i / 10.0f, held));
    }
    else if (options.hover)
        panel.mouseMove(panelEvent(panel, *options.hover, {}, 0));
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    juce::TemporaryFile temp(file);
    {
        auto stream = temp.getFile().createOutputStream();
        juce::PNGImageFormat png;
        if (stream == nullptr || !png.writeImageToStream(image, *stream))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

int run(const ShotOptions& options)
{
    if (!options.output.getParentDirectory().isDirectory())
        return fail("Cannot write " + options.output.getFullPathName() + ": its folder does not exist.");
    if (options.frames && !options.frames->isDirectory())
        return fail("Cannot write frames into " + options.frames->getFullPathName() +
                    ": it is not a folder.");
    if (!ToolPlatform::windowsCanOpen())
        return fail("boomcurl-shot opens the editor in a window and " + ToolPlatform::noWindowsSentence());

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (options.audio)
    {
        juce::WavAudioFormat wav;
        if (!options.audio->existsAsFile())
            return fail("Cannot find the audio file " + options.audio->getFullPathName() + ".");
        reader.reset(wav.createReaderFor(options.audio->createInputStream().release(), true));
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return fail(options.audio->getFullPathName() + " is not a WAV file.");
        if (reader->numChannels < 1 || reader->numChannels > 2)
            return fail(options.audio->getFullPathName() + " has " + juce::String(reader->numChannels) +
                        " channels; only mono and stereo files can be played.");
    }

    BoomCurlAudioProcessor processor;
    const int channels = reader != nullptr ? (int)reader->numChannels : 2;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        return fail("The processor refused a " + juce::String(channels) + "-channel layout.");
    if (auto error = options.setup.applyTo(processor); error.isNotEmpty())
        return fail(error);
    if (!options.intro)
        processor.claimIntro(); // played already

    const double rate = reader != nullptr ? reader->sampleRate : 48000.0;
    const int maxStep = (int)std::ceil(rate / 60.0);
    processor.setRateAndBufferSizeDetails(rate, maxStep);
    processor.prepareToPlay(rate, maxStep);

    std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
        dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
    if (options.scale)
        editor->applyScale(*options.scale);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    editor->detachFrameClock(); // this tool's steps are the clock
    playPanel(editor->getPanel(), options);

    juce::AudioBuffer<float> buffer(channels, maxStep);
    juce::MidiBuffer midi;
    juce::int64 played = 0;
    const auto ticks = (int)std::lround(options.seconds * 60.0);
    std::vector<bool> applied(options.later.size(), false);
    for (int k = 1; k <= ticks; ++k)
    {
        // The audio of this frame: up to the sample the clock has reached.
        const auto until = (juce::int64)std::llround(rate * k / 60.0);
        const auto n = (int)(until - played);
        buffer.clear();
        if (reader != nullptr)
            reader->read(&buffer, 0, n, played, true, channels > 1);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, 0, n);
        processor.processBlock(view, midi);
        played = until;
        for (size_t c = 0; c < options.later.size(); ++c)
            if (!applied[c] && options.later[c].time <= k / 60.0)
            {
                applied[c] = true;
                if (auto error = options.later[c].setup.applyTo(processor); error.isNotEmpty())
                    return fail(error);
            }
        editor->frameTick(k / 60.0);
        if (options.frames && k % options.every == 0)
        {
            const auto name = "frame-" + juce::String(k / options.every - 1).paddedLeft('0', 4) + ".png";
            const auto file = options.frames->getChildFile(name);
            if (!writePng(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f), file))
                return fail("Cannot write " + file.getFullPathName() + ".");
        }
    }

    juce::Image image;
    if (options.menu)
    {
        juce::String error;
        image = menushot::shoot(*editor, *options.menu, error);
        if (!image.isValid())
            return fail(error);
    }
    else
        image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    if (options.toolbar.isNotEmpty())
    {
        if (auto error = toolbarshot::stage(*editor, processor.getSession(), options.toolbar);
            error.isNotEmpty())
            return fail(error);
        image = toolbarshot::withMenus(*editor,
                                       editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f));
        juce::PopupMenu::dismissAllActiveMenus();
    }
    if (!writePng(image, options.output))
        return fail("Cannot write " + options.output.getFullPathName() + ".");
    editor.reset();
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    return toolMain(argc, argv, parse, usage(), run);
}
