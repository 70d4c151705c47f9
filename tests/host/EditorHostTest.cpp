// The plug-in's editor as real hosts show it: the VST3 and the LV2 through the framework's plug-in hosting
// in a window of the host's, and the Standalone app started as a program, showing its editor and quitting
// cleanly when its window is asked to close.
#include "host/HostedPlugin.h"
#include "support/RunProcess.h"
#include "support/TempHome.h"
#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The top-level window with this title, or 0.
::Window findWindow(Display* display, ::Window parent, const char* title)
{
    ::Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XTextProperty name{}; // the framework writes its titles as UTF-8
        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (std::string((const char*)name.value, name.nitems) == title)
                found = children[i];
            XFree(name.value);
        }
        if (found == 0)
            found = findWindow(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

TEST(HostedEditor, Vst3OpensAndClosesInAWindow)
{
    const TempHome home;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, hosted::vst3Module());
    ASSERT_EQ(found.size(), 1);
    hosted::openAndCloseEditor(format, *found[0]);
}

TEST(HostedEditor, Lv2OpensAndClosesInAWindow)
{
    const TempHome home;
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins(
        juce::FileSearchPath(juce::File(BOOMCURL_LV2_BUNDLE).getParentDirectory().getFullPathName()), false,
        false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, BOOMCURL_LV2_URI);
    ASSERT_EQ(found.size(), 1);
    hosted::openAndCloseEditor(format, *found[0]);
}

namespace
{
// Starts the Standalone on the display, waits for its editor in its window and closes the window as a
// window manager would; the app must quit cleanly.
void showAndClose(const std::string& displayName)
{
    const TempHome home;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // In a sanitizer build the app's leak check would report what the system's X, font and sound
        // libraries keep until exit; the plug-in's own code is leak-checked in process by the editor tests.
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
        setenv("DISPLAY", displayName.c_str(), 1);
        execl(BOOMCURL_STANDALONE_EXE, BOOMCURL_STANDALONE_EXE, (char*)nullptr);
        _exit(127);
    }
    // A server started as xvfb-run starts it resets whenever its last client leaves (the app may just have
    // been that): a connection made meanwhile is refused, so ask again for a while.
    Display* display = nullptr;
    for (int i = 0; i < 100 && display == nullptr; ++i)
        if ((display = XOpenDisplay(displayName.c_str())) == nullptr)
            juce::Thread::sleep(50);
    if (display == nullptr)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no X display answers at " << displayName;
    }

    ::Window window = 0;
    for (int i = 0; i < 200 && window == 0; ++i)
    {
        juce::Thread::sleep(50);
        window = findWindow(display, DefaultRootWindow(display), "BoomCurl");
    }
    EXPECT_NE(window, 0u) << "no window called BoomCurl";
    int status = -1;
    if (window != 0)
    {
        // The editor fills the window below the app's own strip (the window gets its size once the editor
        // is built, which takes a while on a busy machine).
        XWindowAttributes attributes{};
        for (int i = 0; i < 200; ++i)
        {
            XGetWindowAttributes(display, window, &attributes);
            if (attributes.width >= 900 && attributes.height >= 530)
                break;
            juce::Thread::sleep(50);
        }
        EXPECT_GE(attributes.width, 900);
        EXPECT_GE(attributes.height, 530);

        // What a window manager sends when the user closes the window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        for (int i = 0; i < 200; ++i)
        {
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            juce::Thread::sleep(50);
        }
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "the app did not quit";
    }
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    XCloseDisplay(display);
}
} // namespace

TEST(HostedEditor, StandaloneShowsTheEditorAndQuitsOnClose)
{
    const char* displayName = std::getenv("DISPLAY");
    ASSERT_NE(displayName, nullptr) << "needs an X display";
    showAndClose(displayName);
}

// As under xvfb-run: no window manager has made its atoms before the app's first window.
TEST(HostedEditor, StandaloneRunsOnAnXServerWithoutAWindowManager)
{
    const BareXServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    ASSERT_FALSE(xServerHasAtom(server.display(), "WM_PROTOCOLS")) << "the server is not bare";
    showAndClose(server.display());
}
