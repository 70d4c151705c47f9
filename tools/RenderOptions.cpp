/*
 * Turns the renderer's arguments into one options record, in a single pass from left to right.
 * Each argument goes to the shared processor setup first, then to the renderer's own options, and
 * what is left counts as a file name. The first error ends the pass with an empty result and a
 * sentence in error. Files are only named here, not opened or checked.
 */
#include "RenderOptions.h"

namespace
{
constexpr int maxBlockSize = 1 << 16;

} // namespace

juce::String RenderOptions::usage()
{
    return "usage: boomcurl-render IN.wav OUT.wav [--set ID=VALUE]... [--program N] [--block N]\n"
           "                      [--load-state FILE] [--save-state FILE] [--raw] [--json]\n"
           "       boomcurl-render --list-params\n";
}

std::optional<RenderOptions> RenderOptions::parse(const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    // Moves i on to the value, so the loop doesn't read it again as an option. The message is
    // built before i moves and so names the option itself.
    const auto needValue = [&](int& i, juce::String& value)
    {
        if (i + 1 >= args.size())
        {
            error = "The option " + args[i] + " needs a value.";
            return false;
        }
        value = args[++i];
        return true;
    };
    const auto cwdFile = fileFromCommandLine;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        juce::String value;

        if (options.setup.parseArgument(args, i, error))
        {
            if (error.isNotEmpty())
                return {};
        }
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--raw")
            options.raw = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--block")
        {
            int n = 0;
            if (!needValue(i, value))
                return {};
            // The order matters: n holds the typed number only once parseWholeNumber has
            // succeeded.
            if (!parseWholeNumber(value, n) || n < 1 || n > maxBlockSize)
            {
                error = "The option --block needs a whole number from 1 to " + juce::String(maxBlockSize) +
                        ", got \"" + value + "\".";
                return {};
            }
            options.blockSize = n;
        }
        else if (arg == "--save-state")
        {
            if (!needValue(i, value))
                return {};
            options.saveState = cwdFile(value);
        }
        else if (arg.startsWith("-") && arg.length() > 1)
        {
            // A lone "-" doesn't get here and counts as a file name.
            error = "Unknown option " + arg + ".";
            return {};
        }
        else
            positional.add(arg);
    }

    // Neither request needs files, so input and output stay empty; a caller has to look at both
    // flags before using them.
    if (options.help || options.listParams)
        return options;

    if (positional.size() != 2)
    {
        error = "Give exactly one input and one output file.";
        return {};
    }
    options.input = cwdFile(positional[0]);
    options.output = cwdFile(positional[1]);
    return options;
}
