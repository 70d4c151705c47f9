#pragma once

#include "plugin/Lv2Turtle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lv2entry
{
// One instance of the plug-in, around the framework wrapper's own:
// - the parameters are LV2 control input ports (see Lv2Turtle.cpp): a port the host moves sets the
//   parameter; changes made inside the plug-in (editor, toolbar programs, restored states) are collected
//   for the UI, which writes them to the host's ports while it is open;
// - one bypass: the `bypass` port and the host's enable port both set the `bypass` parameter, whichever
//   changed last wins (the wrapper alone would force the parameter to the enable port on every block);
// - the wrapper's patch:Set messages for its own parameter properties, which this bundle does not declare,
//   are taken out of the output sequence.
// The host's port values are applied on the audio thread at the start of each block, through the
// parameters' setValueNotifyingHost as the framework's wrappers set them.
class Instance : private juce::AudioProcessorListener
{
public:
    Instance(const LV2_Descriptor& innerIn, LV2_Handle handleIn, juce::AudioProcessor& processorIn,
             const LV2_URID_Map& map);
    ~Instance() override;

    LV2_Handle innerHandle() const noexcept { return handle; }
    const lv2turtle::PortIndices& portIndices() const noexcept { return ports; }

    void connect(uint32_t port, void* data);
    void run(uint32_t frames);

    // The program a restore hands over (a preset of the bundle's own carries only its program), or -1.
    int programOf(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const;

    // Called after the host restored a state (never while a block runs: the bundle does not declare a
    // thread-safe restore): the restored values win over whatever the ports hold now, a port the host moves
    // afterwards still counts, and the host is told the restored values.
    //
    // A preset of a program (`program` >= 0) is different: the host sets the ports to the program's values
    // as well, before or after the restore, and the processor may keep its values when it already is at that
    // program (a host reselecting the program of a state it has just restored). The ports that show the
    // program's values set the parameters then, so the host's controls and the plug-in agree whichever came
    // first.
    void stateRestored(int program);

    void markAllDirty();

    // The parameters changed inside the plug-in since the last call, with their plain values.
    template <typename Fn>
    void forEachChange(Fn&& fn)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (dirty[i].exchange(false) && parameters[i] != nullptr)
                fn(ports.firstParameter + (uint32_t)i, i, plainValue(*parameters[i]));
    }

    const LV2_Descriptor& inner;

private:
    static float plainValue(const juce::RangedAudioParameter& p);
    static void letTheMessageThreadCatchUp();

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void takePortValuesAsSeen();
    void applyPortsShowingProgram(int program);
    void setFromPort(juce::RangedAudioParameter& p, float value);
    void applyPortValues();
    bool bypassFromHost();
    void dropParameterMessages();

    LV2_Handle handle;
    juce::AudioProcessor& processor;
    const LV2_URID programKey, atomInt;
    const lv2turtle::PortIndices ports;
    const LV2_URID patchSet, atomObject, atomBlank;
    std::vector<juce::RangedAudioParameter*> parameters;
    int bypassIndex = -1;
    std::vector<const float*> buffers;
    std::vector<float> lastPortValues;
    std::vector<std::atomic<bool>> dirty;
    const float* hostEnabled = nullptr;
    float lastEnabled = 1.0f;
    float wrapperEnabled = 1.0f;
    LV2_Atom_Sequence* output = nullptr;
    // The thread applying the host's port values, whose changes are not echoed back to the host.
    std::atomic<std::thread::id> applyingThread{};
};
} // namespace lv2entry
