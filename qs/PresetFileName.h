#pragma once

#include <juce_core/juce_core.h>

namespace qs
{
// The one rule for the names of preset files, used when a preset is saved or renamed and when a stored
// session names its file again.
//
// A preset file is called after its preset: the name (already cleaned by the session's name rules) with
// the extension. A file whose name starts with "." is hidden by most file browsers, so a preset name that
// starts with any run of "_" followed by "." is stored with one more "_" in front (".Snare" is kept in
// "_.Snare.qspreset", "_.Kick" in "__.Kick.qspreset"); reading the file's name back drops that one "_",
// so the preset shows its own name and no two names share a file. Every other name is its file's name.
namespace presetfile
{
// Characters no preset file name holds: path separators and control characters.
bool isSeparatorOrControl(juce::juce_wchar c) noexcept;

// Whether a file name can be used as it stands for a file directly inside the presets folder: not empty,
// not "." or "..", without separators or control characters, and within the file systems' limit of 255
// UTF-8 bytes for one name. Anything else ("~", "#", ",", accents) is a plain name.
bool isPlainFileName(const juce::String& fileName);

// The file name, with the extension, that holds the preset called `presetName`.
juce::String fileNameFor(const juce::String& presetName, const juce::String& extension);

// The preset name that a file holds: its name without the extension, read back as above.
juce::String presetNameOf(const juce::File& file);
} // namespace presetfile
} // namespace qs
