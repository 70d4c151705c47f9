/*
 * Answers the tools' system questions twice, once for Windows and once for POSIX with X11, of
 * which one set is compiled. Interrupts are the one piece of shared state: catchInterrupts
 * installs a handler that stores the signal number, and interruptSignal lets a work loop poll it.
 * The other functions keep nothing between calls.
 */
#include "Platform.h"

#include <csignal>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ToolPlatform
{
namespace
{
// A handler may write this type without tearing. It is not reset, so a loop that polls late still
// sees the interrupt; a second signal overwrites the number.
volatile std::sig_atomic_t received = 0;

extern "C" void onInterrupt(int signal)
{
    received = signal;
}
} // namespace

int interruptSignal()
{
    return received;
}

#if JUCE_WINDOWS
void catchInterrupts()
{
    // The C runtime turns Ctrl+C and Ctrl+Break into SIGINT.
    std::signal(SIGINT, onInterrupt);
}

bool errorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The window edges are inclusive, hence the + 1: Left 0 and Right 119 make 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool replaceFile(const juce::File& source, const juce::File& target)
{
    return MoveFileExW(source.getFullPathName().toWideCharPointer(),
                       target.getFullPathName().toWideCharPointer(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    const auto identity = [](const juce::File& f, BY_HANDLE_FILE_INFORMATION& info)
    {
        // Access 0 asks for metadata only, so a file that others hold open can still be compared;
        // the backup flag is what lets CreateFileW open a folder.
        auto h = CreateFileW(f.getFullPathName().toWideCharPointer(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool isAbsolutePath(const juce::String& path)
{
    const auto separator = [](juce::juce_wchar c) { return c == '\\' || c == '/'; };
    if (path.isNotEmpty() && separator(path[0]))
        return true;
    // "C:\x" passes, but "C:x" does not: it is relative to the current folder of that drive.
    return path.length() >= 3 && juce::CharacterFunctions::isLetter(path[0]) && path[1] == ':' &&
           separator(path[2]);
}

bool windowsCanOpen()
{
    return true;
}

juce::String noWindowsSentence()
{
    return {};
}
#else
void catchInterrupts()
{
    struct sigaction action
    {
    };
    // The flags stay zero, so without SA_RESTART a blocking system call can return early with
    // EINTR.
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

bool errorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

int terminalColumns()
{
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

bool replaceFile(const juce::File& source, const juce::File& target)
{
    // rename is atomic within one file system and fails across two, so source belongs beside
    // target.
    return std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb{};
    // stat, unlike lstat, follows symbolic links, so a link matches its target.
    if (stat(a.getFullPathName().toRawUTF8(), &sa) != 0 || stat(b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isAbsolutePath(const juce::String& path)
{
    return path.startsWithChar('/');
}

bool windowsCanOpen()
{
    if (Display* display = XOpenDisplay(nullptr))
    {
        XCloseDisplay(display);
        return true;
    }
    return false;
}

juce::String noWindowsSentence()
{
    return "needs an X display; none answers at DISPLAY.";
}
#endif
} // namespace ToolPlatform
