#pragma once

namespace bcui
{
// Readies the desktop for the framework's first window; called before the editor, the Standalone's
// window or a tool's window is made. On X11 the framework only looks up the window manager's atoms
// (WM_PROTOCOLS, WM_DELETE_WINDOW, _NET_WM_STATE and the rest) when it opens its display, and writes
// None for any that do not exist yet, which the server refuses (BadAtom) once a window sets its
// protocols. A desktop's window manager made them long ago; on an X server without one (xvfb-run) they
// are made here, once per process. Elsewhere this does nothing.
void prepareWindowSystem();
} // namespace bcui
