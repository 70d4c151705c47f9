#pragma once

#include "plugin/PluginProcessor.h"

#include <iostream>
#include <optional>
#include <vector>

// The part of a tool's command line that sets the processor up the way a host would: a saved state, a
// program and single parameters (--load-state FILE, --program N, --set ID=VALUE). Shared by the renderer
// and the screenshot tool.
struct ProcessorSetup
{
    struct Setting
    {
        juce::String id;
        juce::String valueText;
    };

    std::vector<Setting> settings; // in the order given; checked against the processor when applied
    std::optional<int> program;
    std::optional<juce::File> loadState;

    static constexpr const char* usage = "[--set ID=VALUE]... [--program N] [--load-state FILE]";

    // Takes args[i] (and its value, advancing i) when it is one of the options above. False when it is
    // not; on a malformed value, true with one sentence for the user in `error`.
    bool parseArgument(const juce::StringArray& args, int& i, juce::String& error);

    // As a host: the state first, then the program, then each setting. An empty string, or one sentence
    // saying what is wrong.
    juce::String applyTo(BoomCurlAudioProcessor& processor) const;

    // "0 to 100", or for a choice "0 to 1 (Off, On)".
    static juce::String describeRange(const juce::RangedAudioParameter& parameter);
    static juce::String plainText(float value);
};

// A relative path on a tool's command line is taken from the working directory.
juce::File fileFromCommandLine(const juce::String& path);

// `relativePath` below `folder`, taken literally (a leading "~" is part of the name, not the home folder).
juce::File joinInFolder(const juce::File& folder, const juce::String& relativePath);

// A whole number as typed (optional leading minus, at most 10 digits).
bool parseWholeNumber(const juce::String& text, int& out);

// A finite decimal number as typed ("12", "-3.5", "1e3"), nothing else around it.
bool parseDecimal(const juce::String& text, double& out);

// The tools' main: the framework up for the whole run, the arguments parsed (bad input: one sentence on
// stderr and exit code 2), --help printed, otherwise run. `parse` takes the arguments and an error string
// and returns an optional options record with a `help` flag.
template <typename Parse, typename Run>
int toolMain(int argc, char* argv[], Parse parse, const juce::String& usage, Run run)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = parse(args, error);
    if (!options)
    {
        std::cerr << error << std::endl;
        return 2;
    }
    if (options->help)
    {
        std::cout << usage;
        return 0;
    }
    return run(*options);
}
