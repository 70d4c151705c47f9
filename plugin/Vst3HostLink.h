#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the plug-in tells a VST3 host beyond the framework's wrapper: that the user chose one of the host's
// programs in the editor. The wrapper reports that only as a change of its program parameter, which some
// hosts (Ardour among them) do not show in their preset display; they follow the unit handler's
// program-list notice instead. Message thread only; a no-op outside VST3 hosts.
class Vst3HostLink
{
public:
    Vst3HostLink() = default;
    ~Vst3HostLink();

    // The host's component handler, as the wrapper hands it over (may be null). Held with a reference.
    void setComponentHandler(Steinberg::FUnknown* handler);

    // Tells the host that the program with this index is now the current one.
    void programChosen(int index) const;

    // The program list's identifier in the framework's wrapper (its program parameter's identifier).
    static constexpr juce::int32 programListId = 0x70727374; // 'prst'

private:
    Steinberg::FUnknown* handler = nullptr;

    JUCE_DECLARE_NON_COPYABLE(Vst3HostLink)
};
