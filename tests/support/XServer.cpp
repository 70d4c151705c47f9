/*
 * Opens a connection to the default display and closes it again.
 */
#include "XServer.h"

#include <X11/Xlib.h>

bool xServerAnswers()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}
