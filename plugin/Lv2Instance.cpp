#include "plugin/Lv2Instance.h"

#include "plugin/Parameters.h"
#include "qs/OutsideValues.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace lv2entry
{
static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the audio thread stores its id");

float Instance::plainValue(const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1(p.getValue());
}

Instance::Instance(const LV2_Descriptor& innerIn, LV2_Handle handleIn, juce::AudioProcessor& processorIn,
                   const LV2_URID_Map& map)
    : inner(innerIn), handle(handleIn), processor(processorIn),
      programKey(map.map(map.handle, JucePlugin_LV2URI ":Program")),
      atomInt(map.map(map.handle, LV2_ATOM__Int)), ports(lv2turtle::portIndices(processorIn)),
      patchSet(map.map(map.handle, LV2_PATCH__Set)), atomObject(map.map(map.handle, LV2_ATOM__Object)),
      atomBlank(map.map(map.handle, LV2_ATOM__Blank))
{
    for (auto* p : processor.getParameters())
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));
    bypassIndex =
        processor.getBypassParameter() != nullptr ? processor.getBypassParameter()->getParameterIndex() : -1;
    buffers.assign(parameters.size(), nullptr);
    lastPortValues.resize(parameters.size());
    dirty = std::vector<std::atomic<bool>>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        lastPortValues[i] = parameters[i] != nullptr ? plainValue(*parameters[i]) : 0.0f;
        dirty[i].store(true);
    }
    inner.connect_port(handle, ports.enabled, &wrapperEnabled);
    processor.addListener(this);
}

Instance::~Instance()
{
    processor.removeListener(this);
    letTheMessageThreadCatchUp();
    inner.cleanup(handle);
}

void Instance::letTheMessageThreadCatchUp()
{
    // Once the host has closed the UI, the framework's own message thread runs again, and what the closing
    // windows left it (focus changes) may still be queued when the host frees the instance from its thread:
    // the framework's objects would then go with their callbacks pending. A message posted now is
    // delivered after those; the wait is bounded, in case no thread delivers messages.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        return;
    auto delivered = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync([delivered] { delivered->signal(); }))
        delivered->wait(250);
}

void Instance::connect(uint32_t port, void* data)
{
    if (port == ports.enabled)
        hostEnabled = static_cast<const float*>(data);
    else if (port >= ports.firstParameter && port - ports.firstParameter < buffers.size())
        buffers[port - ports.firstParameter] = static_cast<const float*>(data);
    else
    {
        if (port == ports.output)
            output = static_cast<LV2_Atom_Sequence*>(data);
        inner.connect_port(handle, port, data);
    }
}

void Instance::run(uint32_t frames)
{
    applyPortValues();
    wrapperEnabled = bypassFromHost() ? 0.0f : 1.0f;
    inner.run(handle, frames);
    dropParameterMessages();
}

int Instance::programOf(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = retrieve(state, programKey, &size, &type, &flags);
    if (data == nullptr || type != atomInt || size != sizeof(int32_t))
        return -1;
    int32_t program = 0;
    std::memcpy(&program, data, sizeof(program));
    return juce::isPositiveAndBelow(program, boomcurl::numPrograms) ? program : -1;
}

void Instance::stateRestored(int program)
{
    takePortValuesAsSeen();
    if (program >= 0)
        applyPortsShowingProgram(program);
    markAllDirty();
}

void Instance::markAllDirty()
{
    for (auto& d : dirty)
        d.store(true);
}

void Instance::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    // The thread applying the host's port values does not echo them back to the host.
    if (applyingThread.load() == std::this_thread::get_id())
        return;
    if (juce::isPositiveAndBelow(index, (int)dirty.size()))
        dirty[(size_t)index].store(true);
}

void Instance::takePortValuesAsSeen()
{
    for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i] != nullptr)
            lastPortValues[i] = *buffers[i];
    if (hostEnabled != nullptr)
        lastEnabled = *hostEnabled;
}

void Instance::applyPortsShowingProgram(int program)
{
    for (const auto& [id, plain] : boomcurl::programs[(size_t)program].values)
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];
            if (p == nullptr || buffers[i] == nullptr || (int)i == bypassIndex || p->getParameterID() != id)
                continue;
            const auto port = *buffers[i];
            const auto shown = qs::legalPlainValue(*p, plain);
            if (std::isfinite(port) && std::abs(port - shown) <= 1.0e-5f * juce::jmax(1.0f, std::abs(shown)))
                setFromPort(*p, port);
        }
}

// Sets a parameter to a port's value, clamped into its range and snapped as the host would (a log range
// would turn a value below its start into NaN), without echoing it to the host.
void Instance::setFromPort(juce::RangedAudioParameter& p, float value)
{
    const auto normalised = qs::normalisedFromPlain(p, value);
    if (normalised == p.getValue())
        return;
    applyingThread.store(std::this_thread::get_id());
    p.setValueNotifyingHost(normalised);
    applyingThread.store(std::thread::id());
}

// Only ports the host moved since the last block: a port that merely still holds an older value never
// undoes a change made inside the plug-in. A value that is not a number never counts as moved.
void Instance::applyPortValues()
{
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == nullptr || (int)i == bypassIndex || parameters[i] == nullptr)
            continue;
        const auto value = *buffers[i];
        if (value == lastPortValues[i] || !std::isfinite(value))
            continue;
        lastPortValues[i] = value;
        setFromPort(*parameters[i], value);
    }
}

// The bypass the wrapper is to apply: the host's enable port or the bypass port, whichever moved last;
// the parameter's own value (the editor's cable) while neither moves.
bool Instance::bypassFromHost()
{
    if (bypassIndex < 0)
        return hostEnabled != nullptr && *hostEnabled <= 0.5f;
    auto bypassed = parameters[(size_t)bypassIndex] != nullptr
                        ? processor.getBypassParameter()->getValue() > 0.5f
                        : false;
    const auto enabled = hostEnabled != nullptr ? *hostEnabled : 1.0f;
    if (std::isfinite(enabled) && enabled != lastEnabled)
    {
        lastEnabled = enabled;
        bypassed = enabled <= 0.5f;
    }
    if (auto* port = buffers[(size_t)bypassIndex];
        port != nullptr && std::isfinite(*port) && *port != lastPortValues[(size_t)bypassIndex])
    {
        lastPortValues[(size_t)bypassIndex] = *port;
        bypassed = *port > 0.5f;
    }
    return bypassed;
}

void Instance::dropParameterMessages()
{
    if (output == nullptr || output->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return;
    auto* base = reinterpret_cast<uint8_t*>(LV2_ATOM_CONTENTS(LV2_Atom_Sequence, output));
    const auto total = output->atom.size - (uint32_t)sizeof(LV2_Atom_Sequence_Body);
    uint32_t read = 0, write = 0;
    while (read + sizeof(LV2_Atom_Event) <= total)
    {
        auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + read);
        const auto size = lv2_atom_pad_size((uint32_t)sizeof(LV2_Atom_Event) + event->body.size);
        if (read + size > total)
            break;
        const auto isObject = event->body.type == atomObject || event->body.type == atomBlank;
        const auto isSet = isObject && event->body.size >= sizeof(LV2_Atom_Object_Body) &&
                           reinterpret_cast<const LV2_Atom_Object*>(&event->body)->body.otype == patchSet;
        if (!isSet)
        {
            if (write != read)
                std::memmove(base + write, base + read, size);
            write += size;
        }
        read += size;
    }
    output->atom.size = (uint32_t)sizeof(LV2_Atom_Sequence_Body) + write;
}
} // namespace lv2entry
