// Test main of the host tests: the framework lives for the whole run, as in a host, and its log (where
// its assertions go in the sanitizer build) is printed, but for one message the framework's VST3 host
// gives about the framework's own plug-in side: a plug-in built with the framework asks for restarts
// (latency changes) from its own message thread, which on Linux is not the host's until an editor is
// open. The framework's host copes with it, as its comment says. The host's windows are prepared for an X
// server without a window manager as the plug-in's are.
#include "ui/WindowSystem.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
class HostLog : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (message.contains("juce_VST3PluginFormat.cpp:3635"))
            return;
        std::cerr << message << std::endl;
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    bcui::prepareWindowSystem();
    HostLog log;
    juce::Logger::setCurrentLogger(&log);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
