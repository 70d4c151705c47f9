/*
 * Draws a grey panel whose logo fades in during an intro. startIntro arms the clock, tick moves it
 * on from the caller's time, and paint turns the elapsed time into opacity.
 */
#include "funview/FunView.h"

FunView::FunView(BoomCurlAudioProcessor&)
{
    setOpaque(true);
}

void FunView::setLogo(const juce::Image& image)
{
    logo = image;
    repaint();
}

void FunView::startIntro()
{
    introRunning = true;
    introStart = -1.0;
    introElapsed = 0.0;
}

void FunView::tick(double now, double dt)
{
    animatedTime += dt;
    if (introRunning)
    {
        if (introStart < 0.0)
            introStart = now; // the intro starts with the first tick
        introElapsed = now - introStart;
        if (introElapsed >= introLength)
            introRunning = false;
        repaint();
    }
}

void FunView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffe4e6ea));
    if (logo.isValid())
    {
        // At 1.3 s of the 2.6 s the logo is drawn at half opacity.
        const float reveal = introRunning ? (float)juce::jlimit(0.0, 1.0, introElapsed / introLength) : 1.0f;
        g.setOpacity(reveal);
        g.drawImage(logo, juce::Rectangle<float>(330.0f, 200.0f, 240.0f, 79.0f),
                    juce::RectanglePlacement::centred);
    }
}
