/*
 * Maps preset names to file names and back, and tests file names that come from elsewhere.
 * fileNameFor and presetNameOfStem share needsOneMoreUnderscore, so what one adds the other drops;
 * a change to that test must suit both directions.
 */
#include "qs/PresetFileName.h"

namespace qs::presetfile
{
namespace
{
constexpr int maxFileNameBytes = 255;

juce::String withoutLeadingUnderscores(const juce::String& s)
{
    auto p = s.getCharPointer();
    while (*p == '_')
        ++p;
    return juce::String(p);
}

// The names whose files get one more "_" in front: after any run of "_", a "." or a device's name.
bool needsOneMoreUnderscore(const juce::String& name)
{
    const auto rest = withoutLeadingUnderscores(name);
    // A name made only of underscores leaves an empty rest, which needs no extra one.
    return rest.startsWithChar('.') || isDeviceName(rest);
}

juce::String presetNameOfStem(const juce::String& stem)
{
    // "_.Snare" becomes ".Snare", while "_Kick" stays as it is because "Kick" needs no protection.
    return stem.startsWithChar('_') && needsOneMoreUnderscore(stem) ? stem.substring(1) : stem;
}
} // namespace

bool isReservedCharacter(juce::juce_wchar c) noexcept
{
    return c < 32 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
           c == '<' || c == '>' || c == '|';
}

bool isDeviceName(const juce::String& name)
{
    // "nul .txt" is cut to "nul ", trimmed and raised to "NUL", so it counts as a device.
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return true;
    // COM0 to COM9 and LPT0 to LPT9, also with the superscript digits 1, 2 and 3.
    if (stem.length() != 4 || !(stem.startsWith("COM") || stem.startsWith("LPT")))
        return false;
    const auto digit = stem[3];
    return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

bool isPlainFileName(const juce::String& fileName)
{
    // The limit counts bytes, not characters: 200 letters of two bytes each are too long.
    if (fileName.isEmpty() || fileName == "." || fileName == ".." ||
        (int)fileName.getNumBytesAsUTF8() > maxFileNameBytes)
        return false;
    for (auto p = fileName.getCharPointer(); !p.isEmpty(); ++p)
        if (isReservedCharacter(*p))
            return false;
    return true;
}

bool isPresetFileName(const juce::String& fileName, const juce::String& extension)
{
    // The length test refuses a file name that is nothing but the extension.
    return isPlainFileName(fileName) && fileName.length() > extension.length() &&
           fileName.endsWith(extension) && !isDeviceName(fileName);
}

juce::String fileNameFor(const juce::String& presetName, const juce::String& extension)
{
    return (needsOneMoreUnderscore(presetName) ? "_" + presetName : presetName) + extension;
}

juce::String olderFileNameFor(const juce::String& presetName, const juce::String& extension)
{
    const auto older = presetName + extension;
    // For ".Snare" the older name is ".Snare" plus the extension. "_.Snare" gives nothing, since a
    // file of that name reads back as ".Snare", another preset.
    if (older == fileNameFor(presetName, extension) || !isPresetFileName(older, extension) ||
        presetNameOfStem(presetName) != presetName)
        return {};
    return older;
}

juce::String presetNameOf(const juce::File& file)
{
    return presetNameOfStem(file.getFileNameWithoutExtension());
}
} // namespace qs::presetfile
