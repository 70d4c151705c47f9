#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's main panel. For now the smallest stand-in that holds its place in the editor frame: it
// keeps the editor's clock (the intro, the time it has been advanced by) and shows the product logo.
class FunView : public juce::Component
{
public:
    static constexpr double introLength = 2.6; // seconds

    explicit FunView(BoomCurlAudioProcessor& processor);

    void setLogo(const juce::Image& logo);
    void setUpdateLinkCallback(std::function<void()> callback) { onUpdateLink = std::move(callback); }
    // Whether the update notice knows of an update, and a counter that moves when that changes.
    struct UpdateStatus
    {
        bool available = false;
        int changeCount = 0;
    };
    void setUpdateStatusSource(std::function<UpdateStatus()> source) { updateStatus = std::move(source); }

    void startIntro();
    bool isIntroRunning() const noexcept { return introRunning; }
    // Per frame: the editor's clock in seconds and the frame time (0..0.1 s).
    void tick(double now, double dt);

    double getAnimatedTime() const noexcept { return animatedTime; }

    void paint(juce::Graphics&) override;

private:
    juce::Image logo;
    std::function<void()> onUpdateLink;
    std::function<UpdateStatus()> updateStatus;
    bool introRunning = false;
    double introStart = -1.0, introElapsed = 0.0, animatedTime = 0.0;
};
