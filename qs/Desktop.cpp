#include "qs/Desktop.h"

#if JUCE_LINUX || JUCE_BSD
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace qs
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// A shell starts the desktop's opener in the background and exits straight away; it is reaped here and
// the opener, orphaned, is adopted by the system. The target travels as an argument ("$1"), never as part
// of the command text.
void openDetached(const juce::String& target)
{
    const char* const args[] = {
        "sh", "-c", "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &", "sh", target.toRawUTF8(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(args), environ) == 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
}
#endif
} // namespace

void showInFileBrowser(const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    openDetached(folder.getFullPathName());
#else
    folder.startAsProcess();
#endif
}

void openInBrowser(const juce::URL& address)
{
    const auto text = address.toString(true);
    // Only web addresses: anything else handed to the opener could start a program.
    if (!text.startsWithIgnoreCase("https://") && !text.startsWithIgnoreCase("http://"))
        return;
#if JUCE_LINUX || JUCE_BSD
    openDetached(text);
#else
    address.launchInDefaultBrowser();
#endif
}
} // namespace qs
