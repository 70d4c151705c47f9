#include "qs/PresetFileName.h"

namespace qs::presetfile
{
namespace
{
constexpr int maxFileNameBytes = 255;

// A run of "_" (maybe none) and then ".": the names whose files get one more "_" in front.
bool isUnderscoresThenDot(const juce::String& s)
{
    auto p = s.getCharPointer();
    while (*p == '_')
        ++p;
    return *p == '.';
}
} // namespace

bool isSeparatorOrControl(juce::juce_wchar c) noexcept
{
    return c < 32 || c == 0x7f || c == '/' || c == '\\';
}

bool isPlainFileName(const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." ||
        (int)fileName.getNumBytesAsUTF8() > maxFileNameBytes)
        return false;
    for (auto p = fileName.getCharPointer(); !p.isEmpty(); ++p)
        if (isSeparatorOrControl(*p))
            return false;
    return true;
}

juce::String fileNameFor(const juce::String& presetName, const juce::String& extension)
{
    return (isUnderscoresThenDot(presetName) ? "_" + presetName : presetName) + extension;
}

juce::String presetNameOf(const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    return stem.startsWithChar('_') && isUnderscoresThenDot(stem) ? stem.substring(1) : stem;
}
} // namespace qs::presetfile
