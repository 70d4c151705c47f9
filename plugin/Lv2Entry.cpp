// The LV2 module's entry points. The framework's LV2 wrapper does the work; these wrap its plug-in and UI
// descriptors (compiled under other names) for what hosts need beyond it: the host's options adapted to
// what the wrapper accepts (Lv2Features.h), the parameters as control ports and one bypass (Lv2Instance.h),
// the host's ports told of changes inside the plug-in (Lv2Ui.h), and the bundle's description supplemented
// after the framework wrote it (Lv2Turtle.h).
#include "plugin/Lv2Features.h"
#include "plugin/Lv2Instance.h"
#include "plugin/Lv2Turtle.h"
#include "plugin/Lv2Ui.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <mutex>

// The framework's own entry points and processor factory, renamed for its LV2 source (see CMakeLists.txt).
extern "C" const LV2_Descriptor* boomcurl_framework_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* boomcurl_framework_lv2ui_descriptor(uint32_t index);
juce::AudioProcessor* JUCE_CALLTYPE boomcurlCreateLv2Processor();

namespace
{
using lv2entry::copyFeatures;
using lv2entry::featureData;
using lv2entry::Instance;
using lv2entry::pointersTo;
using lv2entry::Ui;

// The framework's LV2 wrapper creates its processor inside its instantiate call; this is how the entry
// point learns which one it was (one instantiation at a time holds the lock).
std::mutex creationLock;
// Set by boomcurlCreateLv2Processor during the wrapper's instantiate call and read right after it.
// It is null outside that window, so an older processor is never mistaken for the new one, and it
// owns nothing.
juce::AudioProcessor* lastCreatedProcessor = nullptr;

const char* const turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

// The framework's extension data for turtleRecallUri is cast to this type, so its layout has to
// match what the framework returns.
struct TurtleRecall
{
    int (*doRecall)(const char*);
};

// The host's handle is the Instance, not the wrapper's handle; calls into the wrapper need
// innerHandle() instead.
Instance* asInstance(LV2_Handle h)
{
    return static_cast<Instance*>(h);
}

// Null when the wrapper has no extension_data function or offers no state interface; saving and
// restoring then report an unknown error.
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
    // Read here because the host's retrieve function is only valid during this call; -1 means the
    // state names no usable program.
    const auto program = instance->programOf(retrieve, state);
    const auto status = iface->restore(instance->innerHandle(), retrieve, state, flags, features);
    // Has to follow the wrapper's restore: it takes the current port values as already seen, so
    // the next block does not write them over the restored ones.
    instance->stateRestored(program);
    return status;
}

const LV2_State_Interface stateInterface{saveState, restoreState};

// Returns 0 only when both steps succeed. The framework writes its description first, because the
// supplement works on those written files.
int recallTurtle(const char* libraryPath)
{
    auto* inner = boomcurl_framework_lv2_descriptor(0);
    auto* recall = static_cast<const TurtleRecall*>(inner->extension_data(turtleRecallUri));
    if (recall == nullptr || recall->doRecall(libraryPath) != 0)
        return 1;
    // A relative path is resolved against the working directory, since juce::File needs an
    // absolute one; an absolute path passes through getChildFile unchanged.
    return lv2turtle::supplement(
               juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(libraryPath)))
               ? 0
               : 1;
}

const TurtleRecall turtleRecall{recallTurtle};

// Builds the wrapper's instance from adapted copies of the host's features and wraps it in an
// Instance. Each failure returns null, which tells the host that instantiation failed.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features)
{
    auto* inner = boomcurl_framework_lv2_descriptor(0);
    auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    // The URID map is required, as both OptionsCopy and Instance map URIs through it. The options
    // may be missing: OptionsCopy turns null into an empty, terminated list.
    if (inner == nullptr || map == nullptr)
        return nullptr;

    // Has to outlive the wrapper's instantiate call, because the options feature is pointed at its
    // storage.
    const lv2entry::OptionsCopy optionsCopy(options, *map);
    auto copies = copyFeatures(features);
    for (auto& f : copies)
        if (std::strcmp(f.URI, LV2_OPTIONS__options) == 0)
            f.data = const_cast<LV2_Options_Option*>(optionsCopy.data());
    // These pointers lead into copies, so that vector must not grow or be moved from until the
    // wrapper has returned.
    const auto pointers = pointersTo(copies);

    // Covers the reset, the wrapper's call and the read, so two instantiations at once cannot pick
    // up each other's processor.
    std::unique_lock<std::mutex> creating(creationLock);
    lastCreatedProcessor = nullptr;
    auto* handle = inner->instantiate(inner, rate, bundle, pointers.data());
    auto* processor = lastCreatedProcessor;
    lastCreatedProcessor = nullptr;
    creating.unlock();
    if (handle == nullptr)
        return nullptr;
    // An Instance cannot exist without its processor, so the wrapper's handle is cleaned up here;
    // no Instance has taken it over yet.
    if (processor == nullptr)
    {
        inner->cleanup(handle);
        return nullptr;
    }
    // From here the Instance owns the wrapper's handle and cleans it up in its destructor.
    return new Instance(*inner, handle, *processor, *map);
}

// The module's own interfaces come first, since they unwrap the Instance handle before calling the
// wrapper; other URIs go to the wrapper.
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
Ui* asUi(LV2UI_Handle h)
{
    return static_cast<Ui*>(h);
}

// Data has to be the struct that the LV2 standard ties to the URI, as the cast is unchecked; void
// leaves the pointer untyped.
template <typename Data>
const Data* innerUiExtension(const char* uri)
{
    auto* inner = boomcurl_framework_lv2ui_descriptor(0);
    return inner != nullptr && inner->extension_data != nullptr
               ? static_cast<const Data*>(inner->extension_data(uri))
               : nullptr;
}

// Changes are written after the wrapper's idle work, so those made during it go out in the same
// call. The wrapper's result is passed on, as a non-zero value tells the host that the UI was
// closed.
int uiIdle(LV2UI_Handle h)
{
    auto* ui = asUi(h);
    int result = 0;
    if (auto* idle = innerUiExtension<LV2UI_Idle_Interface>(LV2_UI__idleInterface))
        result = idle->idle(ui->innerHandle());
    ui->writeChanges();
    return result;
}

// Non-zero means failure, so 1 is returned when the wrapper's UI offers no resizing.
int uiResize(LV2UI_Feature_Handle h, int width, int height)
{
    auto* resize = innerUiExtension<LV2UI_Resize>(LV2_UI__resize);
    return resize != nullptr ? resize->ui_resize(asUi(h)->innerHandle(), width, height) : 1;
}

// The options interface types its handle as LV2_Handle, but for a UI the host passes the UI's
// handle, hence asUi.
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
// The handle field stays null because a host calling a UI's resize extension passes the UI handle
// itself.
const LV2UI_Resize uiResizeInterface{nullptr, uiResize};
const LV2_Options_Interface uiOptionsInterface{uiGetOptions, uiSetOptions};

// The editor works directly on the plug-in instance, so a host that does not pass instance access
// gets no UI.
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
    // The host's instance access points to our Instance, while the wrapper's UI expects the
    // wrapper's own handle, so the copy is redirected.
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

// Runs while instantiate holds creationLock, so it must not lock it: std::mutex is not recursive,
// and the call would deadlock.
juce::AudioProcessor* JUCE_CALLTYPE boomcurlCreateLv2Processor()
{
    auto* processor = createPluginFilter();
    lastCreatedProcessor = processor;
    return processor;
}

// Null from the wrapper is passed on, which ends the host's enumeration of plug-ins.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    auto* inner = boomcurl_framework_lv2_descriptor(index);
    if (inner == nullptr)
        return nullptr;
    // Static, because the host keeps the pointer after this call returns; it is filled once, on
    // the first call that gets this far.
    static const LV2_Descriptor descriptor{inner->URI,
                                           instantiate,
                                           [](LV2_Handle h, uint32_t port, void* data)
                                           { asInstance(h)->connect(port, data); },
                                           [](LV2_Handle h)
                                           {
                                               // LV2 lets a plug-in leave activate and deactivate
                                               // null, so both are checked before the call.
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
    // Cleanup deletes the Ui made in uiInstantiate, and port events go through it rather than
    // straight to the wrapper.
    static const LV2UI_Descriptor descriptor{
        inner->URI, uiInstantiate, [](LV2UI_Handle h) { delete asUi(h); },
        [](LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* data)
        { asUi(h)->portEvent(port, size, format, data); },
        uiExtensionData};
    return &descriptor;
}
