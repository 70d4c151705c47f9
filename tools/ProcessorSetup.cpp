/*
 * Works in two phases. parseArgument only collects options while a tool reads its command line;
 * applyTo later replays them on a processor, which is when parameter ids, ranges and the state
 * file's content are checked. Failures travel as sentences for the user, with an empty string
 * meaning success. The number parsers leave their output untouched when they refuse a text.
 */
#include "ProcessorSetup.h"

#include "Platform.h"

#include "plugin/StateBlock.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
bool parseNumber(const juce::String& text, float& out)
{
    double value = 0.0;
    if (!parseDecimal(text, value))
        return false;
    out = (float)value;
    return true;
}

// Sets one parameter from a plain value (or, for a choice, its index or name), snapped as a host does.
juce::String applySetting(BoomCurlAudioProcessor& processor, const ProcessorSetup::Setting& setting)
{
    auto* param = processor.parameters.getParameter(setting.id);
    if (param == nullptr)
        return "Unknown parameter \"" + setting.id + "\"; boomcurl-render --list-params shows the ids.";

    float plain = 0.0f;
    const auto outOfRange = "The value \"" + setting.valueText + "\" for " + setting.id +
                            " is out of range: " + ProcessorSetup::describeRange(*param) + ".";

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param))
    {
        // Names are tried first, ignoring case, so a choice whose name is itself a number is
        // picked by name and not by index. Otherwise the text must be a whole index: with three
        // choices 2 passes, while 1.5 and 3 are refused.
        const auto byName = choice->choices.indexOf(setting.valueText, true);
        if (byName >= 0)
            plain = (float)byName;
        else if (!parseNumber(setting.valueText, plain) || plain != std::round(plain) || plain < 0.0f ||
                 plain > (float)(choice->choices.size() - 1))
            return outOfRange;
    }
    else
    {
        const auto& range = param->getNormalisableRange();
        if (!parseNumber(setting.valueText, plain) || plain < range.start || plain > range.end)
            return outOfRange;
    }

    const auto& range = param->getNormalisableRange();
    // The parameter takes a normalised value, so the plain one is snapped to the range's legal
    // steps first and then mapped to 0 to 1.
    param->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(plain)));
    return {};
}

juce::String loadState(BoomCurlAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.existsAsFile() || !file.loadFileAsData(block))
        return "Cannot read the state file " + file.getFullPathName() + ".";

    // Parsed here just to check it: setStateInformation returns nothing, so a wrong file could not
    // be reported to the user afterwards.
    const auto xml = boomcurl::parseStateBlock(block.getData(), (int)block.getSize());
    if (xml == nullptr || xml->getTagName() != processor.parameters.state.getType().toString())
        return file.getFullPathName() + " is not a BoomCurl state file.";

    processor.setStateInformation(block.getData(), (int)block.getSize());
    return {};
}
} // namespace

juce::File fileFromCommandLine(const juce::String& path)
{
    // The framework also counts a leading "~" as absolute and makes it the home folder, but a name that
    // reaches us with a "~" (quoted in the shell) is a plain name in the working directory.
    if (ToolPlatform::isAbsolutePath(path))
        return juce::File(path);
    return joinInFolder(juce::File::getCurrentWorkingDirectory(), path);
}

juce::File joinInFolder(const juce::File& folder, const juce::String& relativePath)
{
    // Joined as text, so that a "~" never stands at the front of the path, where the framework
    // would expand it.
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + relativePath);
}

bool parseWholeNumber(const juce::String& text, int& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("-0123456789") || trimmed.lastIndexOfChar('-') > 0 ||
        trimmed.length() > 10)
        return false;
    out = trimmed.getIntValue();
    return true;
}

bool parseDecimal(const juce::String& text, double& out)
{
    const auto t = text.trim();
    // The filter keeps out forms that strtod would accept, such as "inf", "nan" and the
    // hexadecimal "0x10". The check after the conversion then refuses leftovers ("1-2") and
    // overflow ("1e999").
    if (t.isEmpty() || !t.containsOnly("+-.0123456789eE"))
        return false;
    const std::string s = t.toStdString();
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ProcessorSetup::parseArgument(const juce::StringArray& args, int& i, juce::String& error)
{
    const auto& arg = args[i];
    if (arg != "--set" && arg != "--program" && arg != "--load-state")
        return false;
    if (i + 1 >= args.size())
    {
        error = "The option " + arg + " needs a value.";
        return true;
    }
    // i stays on the value, so the caller's own loop step moves on to the next option.
    const auto value = args[++i];

    if (arg == "--set")
    {
        const auto eq = value.indexOfChar('=');
        // Covers both a missing "=" (-1) and an empty id (0). The split is at the first "=", so
        // the value may contain more of them.
        if (eq <= 0)
            error = "The option --set needs ID=VALUE, got \"" + value + "\".";
        else
            settings.push_back({value.substring(0, eq).trim(), value.substring(eq + 1).trim()});
    }
    else if (arg == "--program")
    {
        int n = 0;
        if (!parseWholeNumber(value, n) || n < 0 || n >= boomcurl::numPrograms)
            error = "The option --program needs 0 (Full Reset) or 1 (Original), got \"" + value + "\".";
        else
            program = n;
    }
    else
        loadState = fileFromCommandLine(value);
    return true;
}

juce::String ProcessorSetup::applyTo(BoomCurlAudioProcessor& processor) const
{
    // The "::" is needed because the member loadState hides the free function of that name.
    if (loadState)
        if (auto error = ::loadState(processor, *loadState); error.isNotEmpty())
            return error;
    if (program)
    {
        processor.setCurrentProgram(*program);
        processor.getSession().finishPendingFactoryPreset(); // a host's message loop would finish it
    }
    // Settings come last so that they win over the state and the program. If one fails, those
    // before it stay applied.
    for (const auto& setting : settings)
        if (auto error = applySetting(processor, setting); error.isNotEmpty())
            return error;
    return {};
}

juce::String ProcessorSetup::plainText(float value)
{
    // The zeros go first and then the point: "100.0" becomes "100." and then "100". The point
    // shields the zeros before it; "0.5" stays as it is.
    return juce::String(value, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

juce::String ProcessorSetup::describeRange(const juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&param))
        return "0 to " + juce::String(choice->choices.size() - 1) + " (" +
               choice->choices.joinIntoString(", ") + ")";
    const auto& range = param.getNormalisableRange();
    return plainText(range.start) + " to " + plainText(range.end);
}
