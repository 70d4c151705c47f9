#pragma once

#include "qs/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qs
{
// The preset strip along the top of a plug-in's editor. For now the smallest stand-in that holds its
// place and its options: the strip, the logo and the preset's name.
class Toolbar : public juce::Component
{
public:
    struct Options
    {
        juce::Image logo;
        juce::Typeface::Ptr typeface;
        juce::String productName, version;
        juce::URL websiteUrl;
        std::function<juce::String()> getNewestVersion;
        std::function<void()> showUpdateNotice;
        std::function<float()> getScale;
        std::function<void(float)> setScale;
    };

    Toolbar(Session& session, Options options);

    const Options& getOptions() const noexcept { return options; }

    void paint(juce::Graphics&) override;

private:
    Session& session;
    Options options;
};
} // namespace qs
