/*
 * Fades a message about a newer version in and out over the panel. showIfUpdateAvailable and
 * mouseUp merely set or clear the wanted flag; advance, called once a frame, moves fade towards
 * the matching target and derives visibility, mouse handling and repainting from it.
 */
#include "ui/UpdateNotice.h"

#include "ui/Fonts.h"

#include <cmath>

namespace bcui
{
UpdateNotice::UpdateNotice()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

void UpdateNotice::setLogo(const juce::Image& image)
{
    logo = image;
    repaint();
}

void UpdateNotice::setNewestVersion(const juce::String& version)
{
    if (version == newestVersion)
        return;
    newestVersion = version;
    ++changeCount;
    if (newestVersion.isEmpty())
        wanted = false;
}

void UpdateNotice::mouseUp(const juce::MouseEvent&)
{
    wanted = false;
}

void UpdateNotice::showIfUpdateAvailable()
{
    if (isUpdateAvailable())
        wanted = true;
}

void UpdateNotice::advance(double dt, bool introRunning)
{
    const float target = wanted && isUpdateAvailable() && !introRunning ? 1.0f : 0.0f;
    const float before = fade;
    // The step follows elapsed time: at dt = 1/60 s it covers about 15% of the remaining way.
    // Snapping within 0.001 lets fade reach exactly 0, which is what hides the notice.
    fade += (target - fade) * (1.0f - (float)std::exp(-10.0 * dt));
    if (std::abs(target - fade) < 0.001f)
        fade = target;
    const bool show = fade > 0.0f;
    if (show != isVisible())
    {
        setVisible(show);
        setInterceptsMouseClicks(show, show);
    }
    if (show && fade != before)
        repaint();
}

void UpdateNotice::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xfff0f1f3).withAlpha(0.92f * fade));
    g.fillAll();
    auto area = getLocalBounds().toFloat().withSizeKeepingCentre(360.0f, 180.0f);
    if (logo.isValid())
        g.drawImage(logo, area.removeFromTop(118.0f), juce::RectanglePlacement::centred);
    g.setColour(juce::Colour(0xff18181a).withAlpha(fade));
    g.setFont(panelFont(16.0f));
    g.drawText("Version " + newestVersion + " is available.", area, juce::Justification::centred);
}
} // namespace bcui
