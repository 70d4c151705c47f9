#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Command line of boomcurl-render.
struct RenderOptions
{
    struct Setting
    {
        juce::String id;
        juce::String valueText;
    };

    bool listParams = false;
    bool help = false;
    juce::File input, output;
    std::vector<Setting> settings; // in the order given; validated against the processor later
    std::optional<int> program;
    int blockSize = 512;
    std::optional<juce::File> loadState, saveState;
    bool raw = false;
    bool json = false;

    // Parses the arguments (without the program name). On failure returns an empty optional and puts
    // one sentence for the user into `error`.
    static std::optional<RenderOptions> parse(const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
