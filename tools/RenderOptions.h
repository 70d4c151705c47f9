#pragma once

#include "ProcessorSetup.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Command line of boomcurl-render.
struct RenderOptions
{
    // Sample format of the written files: 16- or 24-bit integers (TPDF-dithered) or 32-bit float.
    enum class Bits
    {
        int16,
        int24,
        float32
    };

    bool listParams = false;
    bool help = false;
    std::vector<juce::File> inputs;
    juce::File output;                // one input, one output
    std::optional<juce::File> outDir; // a batch: every input into this folder, "-boomcurl" appended
    ProcessorSetup setup;             // state, program and parameters, applied as a host would
    int blockSize = 512;
    std::optional<Bits> bits; // unset: 32-bit float, or 24 bits for FLAC (which has no float samples)
    std::optional<juce::File> saveState;
    bool raw = false;
    bool json = false;

    // Parses the arguments (without the program name). On failure returns an empty optional and puts
    // one sentence for the user into `error`.
    static std::optional<RenderOptions> parse(const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
