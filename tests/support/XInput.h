#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Real input for the editor tests: pointer, button, wheel and key events sent through the X server's test
// extension (XTest). They reach the framework's windows as a user's would, through its own X connection,
// so hit testing, mouse capture, grabs and the pointer warps of unbounded drags all run for real.
// Positions are screen pixels unless a component is given; every call runs on the message thread.
namespace xinput
{
// Whether the X server at $DISPLAY answers and has the test extension.
bool available();

// Waits, delivering messages, until the component's window is viewable and placed where the framework
// believes it is (mapping is asynchronous: input sent before that goes to the root window).
bool waitUntilViewable(juce::Component& component, int timeoutMs = 5000);

// A point in a component's own coordinates as a screen pixel.
juce::Point<int> toScreen(const juce::Component& component, juce::Point<float> local);

void moveTo(juce::Point<int> screen);
void moveTo(const juce::Component& component, juce::Point<float> local);
void button(int number, bool down); // 1 left, 2 middle, 3 right
void click(const juce::Component& component, juce::Point<float> local, int number = 1);
void doubleClick(const juce::Component& component, juce::Point<float> local);
// One wheel notch (buttons 4 and 5), up or down.
void wheel(bool up);
// A key by its X key name ("Shift_L", "Return", "Escape", "a"), pressed or released.
void key(const char* keysymName, bool down);
void tapKey(const char* keysymName);
// Where the pointer is now, in screen pixels (read back from the server).
juce::Point<int> pointer();

// Where the X server has the window of a component on the desktop (screen pixels); empty without one.
juce::Rectangle<int> windowArea(juce::Component& window);
// What the screen shows in an area (screen pixels), as the X server holds it: an opaque picture.
juce::Image grab(juce::Rectangle<int> screenArea);

// Lets the server and then the framework handle everything sent so far: syncs, then delivers messages
// for at least the given time.
void settle(int milliseconds = 40);
// Delivers messages until the condition holds or the time runs out; returns the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000);
} // namespace xinput
