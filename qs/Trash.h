#pragma once

#include <juce_core/juce_core.h>

namespace qs
{
// Moves a file to the desktop's trash so that the user can restore it. On Linux this is the
// freedesktop.org trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash): the file goes into "files"
// under a free name and a ".trashinfo" record with its original path and the deletion time goes into
// "info". Elsewhere the framework's own call. False when the file could not be moved.
bool moveToTrash(const juce::File& file);

// What the desktop calls that place in its own words: "Recycle Bin" on Windows, "Trash" elsewhere.
juce::String trashName();
} // namespace qs
