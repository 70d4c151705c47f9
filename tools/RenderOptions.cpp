/*
 * Reads the command line in one pass. Each argument is offered to the shared ProcessorSetup parser
 * first, then compared with the renderer's own options, and what remains is collected as a file
 * name. The names get their meaning after the loop, once it is known whether --out-dir was given,
 * so options and files may be mixed in any order. The first error ends the parse.
 */
#include "RenderOptions.h"

namespace
{
constexpr int maxBlockSize = 1 << 16;

} // namespace

juce::String RenderOptions::usage()
{
    return "usage: boomcurl-render IN OUT [--set ID=VALUE]... [--program N] [--block N] [--bits 16|24|32f]\n"
           "                      [--load-state FILE] [--save-state FILE] [--raw] [--json]\n"
           "       boomcurl-render --out-dir DIR IN... [the same options]\n"
           "       boomcurl-render --list-params\n"
           "IN and OUT are WAV or FLAC files (OUT's format follows its extension).\n";
}

std::optional<RenderOptions> RenderOptions::parse(const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    // Takes the next argument whatever it looks like: in "--block --raw" the value is "--raw",
    // which the number check then refuses. Afterwards i stands on the value, so the loop does not
    // read it again as a file name.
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

        // True means the argument was consumed, even when its value was malformed, so only `error`
        // tells success from failure.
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
            if (!parseWholeNumber(value, n) || n < 1 || n > maxBlockSize)
            {
                error = "The option --block needs a whole number from 1 to " + juce::String(maxBlockSize) +
                        ", got \"" + value + "\".";
                return {};
            }
            options.blockSize = n;
        }
        else if (arg == "--bits")
        {
            if (!needValue(i, value))
                return {};
            if (value == "16")
                options.bits = Bits::int16;
            else if (value == "24")
                options.bits = Bits::int24;
            else if (value == "32f")
                options.bits = Bits::float32;
            else
            {
                error = "The option --bits needs 16, 24 or 32f, got \"" + value + "\".";
                return {};
            }
        }
        else if (arg == "--out-dir")
        {
            if (!needValue(i, value))
                return {};
            options.outDir = cwdFile(value);
        }
        else if (arg == "--save-state")
        {
            if (!needValue(i, value))
                return {};
            options.saveState = cwdFile(value);
        }
        else if (arg.startsWith("-") && arg.length() > 1)
        {
            error = "Unknown option " + arg + ".";
            return {};
        }
        else
            positional.add(arg);
    }

    // These two need no files, so they return before the file counts are checked; a malformed
    // option elsewhere on the line has already failed.
    if (options.help || options.listParams)
        return options;

    // In a batch `output` stays an empty File, and outDir being set is what marks this mode.
    if (options.outDir)
    {
        if (positional.isEmpty())
        {
            error = "Give at least one input file after --out-dir.";
            return {};
        }
        if (options.saveState)
        {
            error = "--save-state takes one output file, not --out-dir.";
            return {};
        }
        for (const auto& p : positional)
            options.inputs.push_back(cwdFile(p));
        return options;
    }

    if (positional.size() != 2)
    {
        error = "Give exactly one input and one output file.";
        return {};
    }
    options.inputs.push_back(cwdFile(positional[0]));
    options.output = cwdFile(positional[1]);
    return options;
}
