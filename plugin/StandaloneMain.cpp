// The Standalone's entry: the framework's own application, created once the framework has started, with
// the window system prepared first (the application's window opens in its constructor, before the
// processor and its editor exist).
#include "ui/WindowSystem.h"

#include <juce_events/juce_events.h>

juce::JUCEApplicationBase* juce_CreateApplication(); // the framework's Standalone app

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    bcui::prepareWindowSystem();
    return juce_CreateApplication();
}
} // namespace

extern "C" JUCE_MAIN_FUNCTION
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(JUCE_MAIN_FUNCTION_ARGS);
}
