// The LV2 module's entry points. The framework's LV2 wrapper does the work; these wrap its plug-in and UI
// descriptors (compiled under other names) for what hosts need beyond it:
// - block lengths given as 8-byte integers typed atom:Int (Audacity's) are handed on as atom:Long, which
//   the wrapper accepts (it refuses to instantiate otherwise);
// - the parameters are LV2 control input ports (see Lv2Turtle.cpp): a port the host moves sets the
//   parameter, and changes made inside the plug-in (editor, toolbar programs, restored states) are written
//   back to the host's ports through the UI while it is open;
// - one bypass: the `bypass` port and the host's enable port both set the `bypass` parameter, whichever
//   changed last wins (the wrapper alone would force the parameter to the enable port on every block);
// - the wrapper's patch:Set messages for its own parameter properties, which this bundle does not declare,
//   are taken out of the output sequence.
#include "plugin/Lv2Turtle.h"
#include "plugin/Parameters.h"
#include "qs/OutsideValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

// The framework's own entry points and processor factory, renamed for its LV2 source (see CMakeLists.txt).
extern "C" const LV2_Descriptor* boomcurl_framework_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* boomcurl_framework_lv2ui_descriptor(uint32_t index);
juce::AudioProcessor* JUCE_CALLTYPE boomcurlCreateLv2Processor();

namespace
{
// The framework's LV2 wrapper creates its processor inside its instantiate call; this is how the entry
// point learns which one it was (one instantiation at a time holds the lock).
std::mutex creationLock;
juce::AudioProcessor* lastCreatedProcessor = nullptr;

const char* const turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall)(const char*);
};

float plainValue(const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1(p.getValue());
}

// The host's options, with integer block lengths retyped by their size.
class OptionsCopy
{
public:
    OptionsCopy(const LV2_Options_Option* options, const LV2_URID_Map& map)
    {
        const auto intType = map.map(map.handle, LV2_ATOM__Int);
        const auto longType = map.map(map.handle, LV2_ATOM__Long);
        for (auto* o = options; o != nullptr && o->key != 0; ++o)
        {
            auto copy = *o;
            if ((copy.type == intType || copy.type == longType) && copy.value != nullptr)
            {
                if (copy.size == sizeof(int64_t))
                    copy.type = longType;
                else if (copy.size == sizeof(int32_t))
                    copy.type = intType;
            }
            copies.push_back(copy);
        }
        copies.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    }

    const LV2_Options_Option* data() const noexcept { return copies.data(); }

private:
    std::vector<LV2_Options_Option> copies;
};

std::vector<LV2_Feature> copyFeatures(const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> result;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        result.push_back(**f);
    return result;
}

std::vector<const LV2_Feature*> pointersTo(const std::vector<LV2_Feature>& features)
{
    std::vector<const LV2_Feature*> result;
    for (auto& f : features)
        result.push_back(&f);
    result.push_back(nullptr);
    return result;
}

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

class Instance : private juce::AudioProcessorListener
{
public:
    Instance(const LV2_Descriptor& innerIn, LV2_Handle handleIn, juce::AudioProcessor& processorIn,
             const LV2_URID_Map& map)
        : inner(innerIn), handle(handleIn), processor(processorIn),
          programKey(map.map(map.handle, JucePlugin_LV2URI ":Program")),
          atomInt(map.map(map.handle, LV2_ATOM__Int)), ports(lv2turtle::portIndices(processorIn)),
          patchSet(map.map(map.handle, LV2_PATCH__Set)), atomObject(map.map(map.handle, LV2_ATOM__Object)),
          atomBlank(map.map(map.handle, LV2_ATOM__Blank))
    {
        for (auto* p : processor.getParameters())
            parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));
        bypassIndex = processor.getBypassParameter() != nullptr
                          ? processor.getBypassParameter()->getParameterIndex()
                          : -1;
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

    ~Instance() override
    {
        processor.removeListener(this);
        inner.cleanup(handle);
    }

    LV2_Handle innerHandle() const noexcept { return handle; }
    const lv2turtle::PortIndices& portIndices() const noexcept { return ports; }

    void connect(uint32_t port, void* data)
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

    void run(uint32_t frames)
    {
        applyPortValues();
        wrapperEnabled = bypassFromHost() ? 0.0f : 1.0f;
        inner.run(handle, frames);
        dropParameterMessages();
    }

    // The program a restore hands over (a preset of the bundle's own carries only its program), or -1.
    int programOf(LV2_State_Retrieve_Function retrieve, LV2_State_Handle state) const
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

    // Called after the host restored a state (never while a block runs: the bundle does not declare a
    // thread-safe restore): the restored values win over whatever the ports hold now, a port the host moves
    // afterwards still counts, and the host is told the restored values.
    //
    // A preset of a program is different: the host sets the ports to the program's values as well, before or
    // after the restore, and the processor may keep its values when it already is at that program (a host
    // reselecting the program of a state it has just restored). The ports that show the program's values
    // set the parameters then, so the host's controls and the plug-in agree whichever came first.
    void stateRestored(int program)
    {
        takePortValuesAsSeen();
        if (program >= 0)
            applyPortsShowingProgram(program);
        markAllDirty();
    }

    void markAllDirty()
    {
        for (auto& d : dirty)
            d.store(true);
    }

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
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // The thread applying the host's port values does not echo them back to the host.
        if (applyingThread.load() == std::this_thread::get_id())
            return;
        if (juce::isPositiveAndBelow(index, (int)dirty.size()))
            dirty[(size_t)index].store(true);
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void takePortValuesAsSeen()
    {
        for (size_t i = 0; i < buffers.size(); ++i)
            if (buffers[i] != nullptr)
                lastPortValues[i] = *buffers[i];
        if (hostEnabled != nullptr)
            lastEnabled = *hostEnabled;
    }

    void applyPortsShowingProgram(int program)
    {
        for (const auto& [id, plain] : boomcurl::programs[(size_t)program].values)
            for (size_t i = 0; i < parameters.size(); ++i)
            {
                auto* p = parameters[i];
                if (p == nullptr || buffers[i] == nullptr || (int)i == bypassIndex ||
                    p->getParameterID() != id)
                    continue;
                const auto port = *buffers[i];
                const auto shown = qs::legalPlainValue(*p, plain);
                if (std::isfinite(port) &&
                    std::abs(port - shown) <= 1.0e-5f * juce::jmax(1.0f, std::abs(shown)))
                    setFromPort(*p, port);
            }
    }

    // Sets a parameter to a port's value, clamped into its range and snapped as the host would (a log range
    // would turn a value below its start into NaN), without echoing it to the host.
    void setFromPort(juce::RangedAudioParameter& p, float value)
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
    void applyPortValues()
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
    bool bypassFromHost()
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

    void dropParameterMessages()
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
    std::atomic<std::thread::id> applyingThread{};
};

Instance* asInstance(LV2_Handle h)
{
    return static_cast<Instance*>(h);
}

const LV2_State_Interface* innerState(const Instance& instance)
{
    if (instance.inner.extension_data == nullptr)
        return nullptr;
    return static_cast<const LV2_State_Interface*>(instance.inner.extension_data(LV2_STATE__interface));
}

LV2_State_Status saveState(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t flags, const LV2_Feature* const* features)
{
    auto* instance = asInstance(h);
    auto* iface = innerState(*instance);
    return iface != nullptr ? iface->save(instance->innerHandle(), store, state, flags, features)
                            : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restoreState(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t flags, const LV2_Feature* const* features)
{
    auto* instance = asInstance(h);
    auto* iface = innerState(*instance);
    if (iface == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    const auto program = instance->programOf(retrieve, state);
    const auto status = iface->restore(instance->innerHandle(), retrieve, state, flags, features);
    instance->stateRestored(program);
    return status;
}

const LV2_State_Interface stateInterface{saveState, restoreState};

int recallTurtle(const char* libraryPath)
{
    auto* inner = boomcurl_framework_lv2_descriptor(0);
    auto* recall = static_cast<const TurtleRecall*>(inner->extension_data(turtleRecallUri));
    if (recall == nullptr || recall->doRecall(libraryPath) != 0)
        return 1;
    return lv2turtle::supplement(
               juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(libraryPath)))
               ? 0
               : 1;
}

const TurtleRecall turtleRecall{recallTurtle};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features)
{
    auto* inner = boomcurl_framework_lv2_descriptor(0);
    auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    if (inner == nullptr || map == nullptr)
        return nullptr;

    const OptionsCopy optionsCopy(options, *map);
    auto copies = copyFeatures(features);
    for (auto& f : copies)
        if (std::strcmp(f.URI, LV2_OPTIONS__options) == 0)
            f.data = const_cast<LV2_Options_Option*>(optionsCopy.data());
    const auto pointers = pointersTo(copies);

    std::unique_lock<std::mutex> creating(creationLock);
    lastCreatedProcessor = nullptr;
    auto* handle = inner->instantiate(inner, rate, bundle, pointers.data());
    auto* processor = lastCreatedProcessor;
    lastCreatedProcessor = nullptr;
    creating.unlock();
    if (handle == nullptr)
        return nullptr;
    if (processor == nullptr)
    {
        inner->cleanup(handle);
        return nullptr;
    }
    return new Instance(*inner, handle, *processor, *map);
}

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    if (std::strcmp(uri, turtleRecallUri) == 0)
        return &turtleRecall;
    auto* inner = boomcurl_framework_lv2_descriptor(0);
    return inner != nullptr && inner->extension_data != nullptr ? inner->extension_data(uri) : nullptr;
}

// ---- The UI --------------------------------------------------------------------------------------
class Ui
{
public:
    Ui(const LV2UI_Descriptor& innerIn, LV2UI_Handle handleIn, Instance& instanceIn,
       LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn)
        : inner(innerIn), handle(handleIn), instance(instanceIn), write(writeIn), controller(controllerIn)
    {
        sent.assign(instance.portIndices().numParameters, std::numeric_limits<float>::quiet_NaN());
        instance.markAllDirty();
    }

    ~Ui() { inner.cleanup(handle); }

    LV2UI_Handle innerHandle() const noexcept { return handle; }

    // Tells the host every parameter that changed inside the plug-in, as its port's new value.
    void writeChanges()
    {
        instance.forEachChange(
            [this](uint32_t port, size_t index, float value)
            {
                if (write == nullptr || value == sent[index])
                    return;
                sent[index] = value;
                write(controller, port, sizeof(float), 0, &value);
            });
    }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* data)
    {
        const auto& ports = instance.portIndices();
        if (format == 0 && size == sizeof(float) && data != nullptr && port >= ports.firstParameter &&
            port - ports.firstParameter < sent.size())
            sent[port - ports.firstParameter] = *static_cast<const float*>(data);
        if (inner.port_event != nullptr)
            inner.port_event(handle, port, size, format, data);
    }

    const LV2UI_Descriptor& inner;

private:
    LV2UI_Handle handle;
    Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    std::vector<float> sent;
};

Ui* asUi(LV2UI_Handle h)
{
    return static_cast<Ui*>(h);
}

template <typename Data>
const Data* innerUiExtension(const char* uri)
{
    auto* inner = boomcurl_framework_lv2ui_descriptor(0);
    return inner != nullptr && inner->extension_data != nullptr
               ? static_cast<const Data*>(inner->extension_data(uri))
               : nullptr;
}

int uiIdle(LV2UI_Handle h)
{
    auto* ui = asUi(h);
    int result = 0;
    if (auto* idle = innerUiExtension<LV2UI_Idle_Interface>(LV2_UI__idleInterface))
        result = idle->idle(ui->innerHandle());
    ui->writeChanges();
    return result;
}

int uiResize(LV2UI_Feature_Handle h, int width, int height)
{
    auto* resize = innerUiExtension<LV2UI_Resize>(LV2_UI__resize);
    return resize != nullptr ? resize->ui_resize(asUi(h)->innerHandle(), width, height) : 1;
}

uint32_t uiGetOptions(LV2_Handle h, LV2_Options_Option* options)
{
    auto* iface = innerUiExtension<LV2_Options_Interface>(LV2_OPTIONS__interface);
    return iface != nullptr ? iface->get(asUi(h)->innerHandle(), options) : (uint32_t)LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t uiSetOptions(LV2_Handle h, const LV2_Options_Option* options)
{
    auto* iface = innerUiExtension<LV2_Options_Interface>(LV2_OPTIONS__interface);
    return iface != nullptr ? iface->set(asUi(h)->innerHandle(), options) : (uint32_t)LV2_OPTIONS_ERR_UNKNOWN;
}

const LV2UI_Idle_Interface uiIdleInterface{uiIdle};
const LV2UI_Resize uiResizeInterface{nullptr, uiResize};
const LV2_Options_Interface uiOptionsInterface{uiGetOptions, uiSetOptions};

LV2UI_Handle uiInstantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    auto* inner = boomcurl_framework_lv2ui_descriptor(0);
    auto* instance =
        static_cast<Instance*>(const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI)));
    if (inner == nullptr || instance == nullptr)
        return nullptr;

    auto copies = copyFeatures(features);
    for (auto& f : copies)
        if (std::strcmp(f.URI, LV2_INSTANCE_ACCESS_URI) == 0)
            f.data = instance->innerHandle();
    const auto pointers = pointersTo(copies);

    auto* handle = inner->instantiate(inner, pluginUri, bundle, write, controller, widget, pointers.data());
    if (handle == nullptr)
        return nullptr;
    return new Ui(*inner, handle, *instance, write, controller);
}

const void* uiExtensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &uiIdleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &uiResizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &uiOptionsInterface;
    return innerUiExtension<void>(uri);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE boomcurlCreateLv2Processor()
{
    auto* processor = createPluginFilter();
    lastCreatedProcessor = processor;
    return processor;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    auto* inner = boomcurl_framework_lv2_descriptor(index);
    if (inner == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{inner->URI,
                                           instantiate,
                                           [](LV2_Handle h, uint32_t port, void* data)
                                           { asInstance(h)->connect(port, data); },
                                           [](LV2_Handle h)
                                           {
                                               auto* instance = asInstance(h);
                                               if (instance->inner.activate != nullptr)
                                                   instance->inner.activate(instance->innerHandle());
                                           },
                                           [](LV2_Handle h, uint32_t frames) { asInstance(h)->run(frames); },
                                           [](LV2_Handle h)
                                           {
                                               auto* instance = asInstance(h);
                                               if (instance->inner.deactivate != nullptr)
                                                   instance->inner.deactivate(instance->innerHandle());
                                           },
                                           [](LV2_Handle h) { delete asInstance(h); },
                                           extensionData};
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    auto* inner = boomcurl_framework_lv2ui_descriptor(index);
    if (inner == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor{
        inner->URI, uiInstantiate, [](LV2UI_Handle h) { delete asUi(h); },
        [](LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* data)
        { asUi(h)->portEvent(port, size, format, data); },
        uiExtensionData};
    return &descriptor;
}
