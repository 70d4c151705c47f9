#include "ui/WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>

#include <iterator>

namespace bcui
{
namespace
{
// What the framework looks up without creating (juce_linux_XWindowSystem.cpp): its protocols and window
// state, window types, frame extents, work area and decoration hints.
// clang-format off
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
    "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"};
// clang-format on

void makeWindowManagerAtoms()
{
    // The framework makes the first Xlib call of an application thread-safe; here ours comes first.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        XInitThreads();
    auto name = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    if (name.isEmpty())
        name = ":0.0"; // as the framework
    Display* display = XOpenDisplay(name.toRawUTF8());
    if (display == nullptr)
        return; // no X server: the framework finds none either
    constexpr int count = (int)std::size(windowManagerAtoms);
    Atom atoms[count] = {};
    XInternAtoms(display, const_cast<char**>(windowManagerAtoms), count, False, atoms);
    XSync(display, False);
    // The framework opens its own connection now, while this one still holds the server: an X server
    // that resets when its last client leaves (Xvfb as xvfb-run starts it) would drop the atoms again.
    juce::Desktop::getInstance();
    XCloseDisplay(display);
}
} // namespace

void prepareWindowSystem()
{
    static const bool prepared = (makeWindowManagerAtoms(), true);
    juce::ignoreUnused(prepared);
}
} // namespace bcui

#else

namespace bcui
{
void prepareWindowSystem() {}
} // namespace bcui

#endif
