#pragma once

#include <juce_core/juce_core.h>

// Where the desktop keeps the files moved to its trash, for a test whose home folder is `home`: the
// freedesktop.org trash's "files" on Linux; on Windows Wine's Recycle Bin, which wine-run.sh names
// (it keeps it in the prefix's Unix home, not in the test's home).
inline juce::File trashedFilesFolder(const juce::File& home)
{
#if JUCE_WINDOWS
    juce::ignoreUnused(home);
    return juce::File(juce::SystemStats::getEnvironmentVariable("BOOMCURL_WINE_RECYCLE_BIN", {}));
#else
    return home.getChildFile(".local/share/Trash/files");
#endif
}
