#pragma once

#include "funview/FunView.h"
#include "plugin/PluginProcessor.h"
#include "qs/Toolbar.h"
#include "ui/LookAndFeel.h"
#include "ui/UpdateNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's editor: a fixed 900 x 530 design, scaled as a whole by the interface scale, holding the
// preset toolbar, the main panel and the update notice over it. It owns the scale and its settings file,
// the look-and-feel, the logos and the per-frame clock, and plays the intro once per instance.
class BoomCurlAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BoomCurlAudioProcessorEditor(BoomCurlAudioProcessor&);
    ~BoomCurlAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    float getScale() const noexcept { return uiScale; }
    // The toolbar's size choice: stores the scale in the settings file and resizes.
    void setScale(float newScale);
    // Applies a scale without storing it (tools that render the editor at a given size).
    void applyScale(float newScale);

    // One frame at time stamp t (seconds). The frame clock calls this once per display refresh; tools
    // and tests that drive the clock themselves call it directly after detachFrameClock().
    void frameTick(double t);
    void detachFrameClock();

    FunView& getPanel() noexcept { return *panel; }
    qs::Toolbar& getToolbar() noexcept { return *toolbar; }
    bcui::UpdateNotice& getUpdateNotice() noexcept { return *updateNotice; }

private:
    BoomCurlAudioProcessor& processor;
    bcui::LookAndFeel lookAndFeel;
    juce::Component content;
    float uiScale = 1.0f;
    std::unique_ptr<FunView> panel;
    std::unique_ptr<bcui::UpdateNotice> updateNotice;
    std::unique_ptr<qs::Toolbar> toolbar;
    juce::Image productLogo, makerLogo;
    std::unique_ptr<juce::VBlankAttachment> frameClock;
    double lastFrameTime = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoomCurlAudioProcessorEditor)
};
