#pragma once

#include "ProcessorSetup.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Command line of boomcurl-render.
struct RenderOptions
{
    bool listParams = false;
    bool help = false;
    juce::File input, output;
    ProcessorSetup setup; // state, program and parameters, applied as a host would
    int blockSize = 512;
    std::optional<juce::File> saveState;
    bool raw = false;
    bool json = false;

    // Parses the arguments (without the program name). On failure returns an empty optional and puts
    // one sentence for the user into `error`.
    static std::optional<RenderOptions> parse(const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
