#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace bcui
{
// The notice that would tell the user about a newer version of the plug-in, over the main panel. This
// product makes no network request, so no update is ever known: the notice never shows itself, reports
// no update to the panel and an empty newest version to the toolbar. It still takes part in the frame
// like any overlay (a fade that advances with the frame and waits for the intro), so that a source of
// update news can be added without touching the editor.
class UpdateNotice : public juce::Component
{
public:
    UpdateNotice();

    void setLogo(const juce::Image& logo);
    // Per frame: fades in while shown (after the intro), out otherwise.
    void advance(double dt, bool introRunning);
    // Shows the notice if an update is known to be available; otherwise nothing happens.
    void showIfUpdateAvailable();
    // Visible and fully faded in: the panel underneath stands still then.
    bool isFullyShown() const noexcept { return isVisible() && fade >= 0.999f; }

    // For the panel's update link, and the toolbar's menu.
    bool isUpdateAvailable() const noexcept { return !newestVersion.isEmpty(); }
    int getChangeCount() const noexcept { return changeCount; }
    const juce::String& getNewestVersion() const noexcept { return newestVersion; }

    void paint(juce::Graphics&) override;
    // A click anywhere on the notice puts it away.
    void mouseUp(const juce::MouseEvent&) override;

private:
    friend struct UpdateNoticeTestAccess; // the tests play the part of news arriving
    void setNewestVersion(const juce::String& version);

    juce::Image logo;
    juce::String newestVersion; // none known: nothing asks for one
    int changeCount = 0;
    bool wanted = false;
    float fade = 0.0f;
};
} // namespace bcui
