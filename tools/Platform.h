#pragma once

#include <juce_core/juce_core.h>

// What the command-line tools ask of the operating system, in one place for each platform.
namespace ToolPlatform
{
// From here on, an interrupt (Ctrl+C; on Linux also SIGTERM, SIGHUP and SIGQUIT) only records itself:
// the work loop stops at its next block and cleans up.
void catchInterrupts();
// The signal number of the interrupt that arrived (0: none).
int interruptSignal();

// Whether standard error is a terminal, and its width in columns (80 when it says none).
bool errorIsTerminal();
int terminalColumns();

// Replaces target by source in one step (a reader sees the old file or the new one, never a part).
bool replaceFile(const juce::File& source, const juce::File& target);

// Whether the two paths name the same existing file (also through links or another spelling).
bool sameFile(const juce::File& a, const juce::File& b);

// Whether a path given on the command line names a place of its own rather than one in the working
// folder: on Linux only a path starting with "/"; on Windows one with a drive (C:\ or C:/), a server
// (\\server\share) or a leading separator (on the working folder's drive).
bool isAbsolutePath(const juce::String& path);

// Whether windows can be opened: an X server answering at DISPLAY on Linux; always on Windows.
bool windowsCanOpen();
// The sentence saying what is missing when they cannot.
juce::String noWindowsSentence();
} // namespace ToolPlatform
