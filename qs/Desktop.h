#pragma once

#include <juce_core/juce_core.h>

namespace qs
{
// Shows a folder in the desktop's file browser and returns at once, leaving nothing behind in the host
// process (on Linux the opener runs detached, so no finished child waits there to be reaped).
void showInFileBrowser(const juce::File& folder);

// Opens a web address in the default browser the same way.
void openInBrowser(const juce::URL& address);
} // namespace qs
