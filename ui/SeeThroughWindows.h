#pragma once

namespace bcui
{
// Whether the desktop draws the see-through parts of a window of its own (a popup menu's rounded corners,
// a drop shadow) over what lies beneath. Where it does not (an X server without a compositing manager,
// Wine on one), such a window must be drawn opaque: its see-through pixels would come out white or black.
// The one place this is decided; the look-and-feel's menus and shadows follow it.
bool desktopShowsSeeThroughWindows();
} // namespace bcui
