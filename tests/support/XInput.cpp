/*
 * Sends synthetic pointer, button and key events to the X server through the XTest extension, and
 * reads back the pointer position, window areas and screen pixels. Positions inside a component
 * are first turned into server pixels by toScreen. The framework handles the resulting events only
 * when its queue is pumped, which settle and waitFor do, so a bare moveTo, button, wheel or key
 * needs one of them before its effect is checked. Without a display the input calls do nothing and
 * the queries return false or empty values.
 */
#include "XInput.h"

#include "Messages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace xinput
{
namespace
{
// One connection of our own for the whole test process, kept open: the framework's windows get the events
// through the framework's connection, as they would from a user's devices.
Display* connection()
{
    // Opened once, on first use; a failed open is kept as null and not tried again.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

void flush()
{
    // XSync waits until the server has processed the requests, and False keeps events already
    // queued on this connection.
    if (auto* d = connection())
        XSync(d, False);
}
} // namespace

bool available()
{
    auto* d = connection();
    if (d == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor) != 0;
}

bool waitUntilViewable(juce::Component& component, int timeoutMs)
{
    return waitFor(
        [&component]
        {
            // The peer is fetched again on each poll, since the component may get its window only
            // while messages are being delivered.
            auto* peer = component.getPeer();
            auto* d = connection();
            if (peer == nullptr || d == nullptr)
                return false;
            XWindowAttributes attributes{};
            const auto window = (Window)peer->getNativeHandle();
            if (XGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsViewable)
                return false;
            // The window's origin on the screen, as the server sees it, must match the framework's.
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            const auto origin = peer->getBounds().getPosition();
            const auto scale = (float)peer->getPlatformScaleFactor();
            // One pixel of difference is allowed for rounding: an origin of 101 at scale 1.5 gives
            // 151.5, which the server may hold as 151 or 152.
            return std::abs(juce::roundToInt((float)origin.x * scale) - x) <= 1 &&
                   std::abs(juce::roundToInt((float)origin.y * scale) - y) <= 1;
        },
        timeoutMs);
}

juce::Point<int> toScreen(const juce::Component& component, juce::Point<float> local)
{
    const auto global = component.localPointToGlobal(local);
    float scale = 1.0f;
    if (auto* peer = component.getPeer())
        scale = (float)peer->getPlatformScaleFactor();
    // Server pixels are the framework's global coordinates times the peer's scale: (10.5, 20) at
    // scale 2 becomes (21, 40). A component without a peer uses scale 1.
    return (global * scale).roundToInt();
}

void moveTo(juce::Point<int> screen)
{
    if (auto* d = connection())
    {
        // Screen -1 means the screen the pointer is on now.
        XTestFakeMotionEvent(d, -1, screen.x, screen.y, CurrentTime);
        flush();
    }
}

void moveTo(const juce::Component& component, juce::Point<float> local)
{
    moveTo(toScreen(component, local));
}

void button(int number, bool down)
{
    if (auto* d = connection())
    {
        XTestFakeButtonEvent(d, (unsigned)number, down ? True : False, CurrentTime);
        flush();
    }
}

void click(const juce::Component& component, juce::Point<float> local, int number)
{
    moveTo(component, local);
    // The move is delivered before the press, and the press before the release, so the component
    // sees them as separate steps in order.
    settle();
    button(number, true);
    settle();
    button(number, false);
    settle();
}

void doubleClick(const juce::Component& component, juce::Point<float> local)
{
    moveTo(component, local);
    settle();
    for (int i = 0; i < 2; ++i)
    {
        button(1, true);
        // Short waits keep the two presses close enough to count as one double click, while each
        // event is still delivered by itself.
        settle(10);
        button(1, false);
        settle(10);
    }
    settle();
}

void wheel(bool up)
{
    // X reports wheel steps as buttons, 4 for up and 5 for down.
    button(up ? 4 : 5, true);
    button(up ? 4 : 5, false);
}

void key(const char* keysymName, bool down)
{
    auto* d = connection();
    if (d == nullptr)
        return;
    // The keycode names a physical key without modifiers, so "A" presses the same key as "a"
    // unless Shift is held down. An unknown name, or a symbol not on the keyboard, gives 0 and
    // nothing is sent.
    const auto code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    flush();
}

void tapKey(const char* keysymName)
{
    key(keysymName, true);
    key(keysymName, false);
}

juce::Point<int> pointer()
{
    auto* d = connection();
    if (d == nullptr)
        return {};
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return {rootX, rootY};
}

juce::Rectangle<int> windowArea(juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* d = connection();
    if (peer == nullptr || d == nullptr)
        return {};
    const auto window = (Window)peer->getNativeHandle();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own (0, 0) to the root gives its screen position in server pixels,
    // with no framework scale applied.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

juce::Image grab(juce::Rectangle<int> screenArea)
{
    auto* d = connection();
    if (d == nullptr || screenArea.isEmpty())
        return {};
    XSync(d, False);
    // The area must lie wholly on the screen, or the server answers with an error.
    XImage* shown =
        XGetImage(d, DefaultRootWindow(d), screenArea.getX(), screenArea.getY(),
                  (unsigned)screenArea.getWidth(), (unsigned)screenArea.getHeight(), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return {};
    juce::Image picture(juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);
    const auto channel = [](unsigned long pixel, unsigned long mask)
    {
        // A zero mask has no lowest set bit for the loop below to find.
        if (mask == 0)
            return (juce::uint8)0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto top = mask >> shift;
        // Scales the channel's full range to 0..255: mask 0xF800 gives shift 11 and top 31, so a
        // field of 31 becomes 255 and 16 becomes 131.
        return (juce::uint8)(((pixel & mask) >> shift) * 255 / top);
    };
    for (int y = 0; y < screenArea.getHeight(); ++y)
        for (int x = 0; x < screenArea.getWidth(); ++x)
        {
            const auto pixel = XGetPixel(shown, x, y);
            picture.setPixelAt(x, y,
                               juce::Colour(channel(pixel, shown->red_mask),
                                            channel(pixel, shown->green_mask),
                                            channel(pixel, shown->blue_mask)));
        }
    // The image from XGetImage belongs to the caller, and this frees its pixels too.
    XDestroyImage(shown);
    return picture;
}

void settle(int milliseconds)
{
    flush();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        deliverPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    // Picks up messages that arrived during the last sleep.
    deliverPendingMessages();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        flush();
        deliverPendingMessages();
        // The condition is tested before the clock, so it is checked at least once even with a
        // timeout of 0, and once more after a sleep that passes the deadline.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace xinput
