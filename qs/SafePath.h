#pragma once

#include "qs/PresetFileName.h"

#include <juce_core/juce_core.h>

namespace qs
{
// The file called `name` directly inside `folder`. Unlike File::getChildFile, a name is never read as a
// path: on Linux getChildFile takes a name that starts with "~" for a path in a home folder (or, failing
// that, in the working directory). `name` must be a plain file name, without separators.
inline juce::File childFileNamed(const juce::File& folder, const juce::String& name)
{
    jassert(presetfile::isPlainFileName(name));
    auto path = folder.getFullPathName();
    if (!path.endsWith(juce::File::getSeparatorString()))
        path << juce::File::getSeparatorString();
    return juce::File(path + name);
}
} // namespace qs
