#pragma once

#include <juce_core/juce_core.h>

namespace qs
{
// The one rule for the names of preset files, used when a preset is saved or renamed, when the list is
// read and when a stored session names its file again.
//
// A preset file is called after its preset: the name (already cleaned by the session's name rules) with
// the extension. Two kinds of name cannot be a file's name as they stand: a name starting with "." makes a
// file most file browsers hide, and a name Windows keeps for a device ("CON", "nul", "COM1.old", ...) opens
// the device instead of a file there. Such a name, after any run of "_", is stored with one more "_" in
// front (".Snare" is kept in "_.Snare.qspreset", "_.Kick" in "__.Kick.qspreset", "CON" in
// "_CON.qspreset"); reading the file's name back drops that one "_", so the preset shows its own name and
// no two names share a file. Every other name is its file's name. The rule is the same on every system, so
// a presets folder can move between them.
namespace presetfile
{
// Characters no preset file name holds: path separators (":" is one on Windows, where it also names a
// file's alternate data stream), the other characters Windows refuses in file names, and control
// characters. Names typed by the user lose them; a stored file name with one is refused.
bool isReservedCharacter(juce::juce_wchar c) noexcept;

// Whether a name, or the part of a file name before its first ".", is one of the names Windows keeps for
// devices (case ignored, trailing spaces too).
bool isDeviceName(const juce::String& name);

// Whether a file name can be used as it stands for a file directly inside the presets folder: not empty,
// not "." or "..", without reserved characters, and within the file systems' limit of 255 UTF-8 bytes
// for one name. Anything else ("~", "#", ",", accents) is a plain name.
bool isPlainFileName(const juce::String& fileName);

// Whether a file name stored in a session may name a preset file again: a plain file name with the
// extension after a non-empty name, and no device's name.
bool isPresetFileName(const juce::String& fileName, const juce::String& extension);

// The file name, with the extension, that holds the preset called `presetName`.
juce::String fileNameFor(const juce::String& presetName, const juce::String& extension);

// The file name under which versions before the rule above kept the preset called `presetName` (the name
// and the extension, hidden for a name starting with "."), where that differs from fileNameFor and a file
// of that name still lists as this preset; empty otherwise.
juce::String olderFileNameFor(const juce::String& presetName, const juce::String& extension);

// The preset name that a file holds: its name without the extension, read back as above.
juce::String presetNameOf(const juce::File& file);
} // namespace presetfile
} // namespace qs
