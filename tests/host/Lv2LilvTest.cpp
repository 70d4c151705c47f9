// The built LV2 bundle instantiated straight through lilv, with the features and options real hosts pass.
#include "host/HostedPlugin.h"
#include "host/LilvHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/instance-access/instance-access.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
using lilvhost::HostProfile;

std::string bundleDir()
{
    return juce::File(BOOMCURL_LV2_BUNDLE).getFullPathName().toStdString();
}

const lilvhost::World& world()
{
    static const lilvhost::World w(bundleDir());
    return w;
}

std::vector<std::vector<float>> noise(size_t channels, size_t frames)
{
    juce::Random random(7);
    std::vector<std::vector<float>> result(channels, std::vector<float>(frames));
    for (auto& ch : result)
        for (auto& s : ch)
            s = random.nextFloat() - 0.5f;
    return result;
}

// The plug-in's own state through its state interface, and a state handed back to it.
class StateAccess
{
public:
    explicit StateAccess(lilvhost::Instance& instanceIn)
        : instance(instanceIn), iface(static_cast<const LV2_State_Interface*>(
                                    lilv_instance_get_extension_data(instance.get(), LV2_STATE__interface)))
    {
    }

    // The parameter values the plug-in holds, as the plain values of its saved state.
    std::map<juce::String, float> values()
    {
        stored.clear();
        iface->save(lilv_instance_get_handle(instance.get()), store, this, LV2_STATE_IS_POD, nullptr);
        std::map<juce::String, float> result;
        juce::MemoryBlock block;
        block.fromBase64Encoding(juce::String::fromUTF8(stored.data()));
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize()))
            for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
                result[param->getStringAttribute("id")] = (float)param->getDoubleAttribute("value");
        return result;
    }

    // Restores a state: the plug-in's current one with the given parameter values changed.
    void restoreWith(const std::map<juce::String, float>& changes)
    {
        stored.clear();
        iface->save(lilv_instance_get_handle(instance.get()), store, this, LV2_STATE_IS_POD, nullptr);
        juce::MemoryBlock block;
        block.fromBase64Encoding(juce::String::fromUTF8(stored.data()));
        auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
        ASSERT_NE(xml, nullptr);
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            if (const auto it = changes.find(param->getStringAttribute("id")); it != changes.end())
                param->setAttribute("value", it->second);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary(*xml, changed);
        const auto text = changed.toBase64Encoding();
        stored.assign(text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
        ASSERT_EQ(iface->restore(lilv_instance_get_handle(instance.get()), retrieve, this, 0, nullptr),
                  LV2_STATE_SUCCESS);
    }

    // Restores a state that holds only a program, as a preset without values does.
    void restoreProgram(int program)
    {
        programOnly = program;
        ASSERT_EQ(iface->restore(lilv_instance_get_handle(instance.get()), retrieve, this, 0, nullptr),
                  LV2_STATE_SUCCESS);
        programOnly = -1;
    }

private:
    static LV2_State_Status store(LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t,
                                  uint32_t)
    {
        auto& self = *static_cast<StateAccess*>(h);
        self.stored.assign(static_cast<const char*>(value), static_cast<const char*>(value) + size);
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags)
    {
        auto& self = *static_cast<StateAccess*>(h);
        if (self.programOnly >= 0)
        {
            if (std::strcmp(self.instance.urids.unmap(key), BOOMCURL_LV2_URI ":Program") != 0)
                return nullptr;
            *size = sizeof(int32_t);
            *type = self.instance.urids.map(LV2_ATOM__Int);
            *flags = LV2_STATE_IS_POD;
            return &self.programOnly;
        }
        if (std::strcmp(self.instance.urids.unmap(key), BOOMCURL_LV2_URI ":StateString") != 0)
            return nullptr;
        *size = self.stored.size();
        *type = self.instance.urids.map(LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD;
        return self.stored.data();
    }

    lilvhost::Instance& instance;
    const LV2_State_Interface* iface;
    std::vector<char> stored;
    int32_t programOnly = -1;
};

void runBlocks(lilvhost::Instance& instance, int blocks)
{
    const auto input = noise(instance.numAudioIn(), 512);
    for (int i = 0; i < blocks; ++i)
        instance.process(input, 512);
}

// Loads one of the bundle's presets as hosts do through lilv: its state, and its port values written to the
// host's control ports (after the state, as lilv_state_restore does, or before it). The number of ports set.
enum class PortValues
{
    afterState,
    beforeState
};

int loadPreset(lilvhost::Instance& instance, const char* uri, PortValues order)
{
    auto* presetUri = lilv_new_uri(world().world, uri);
    auto* preset = lilv_state_new_from_world(world().world, &instance.urids.mapFeature, presetUri);
    lilv_node_free(presetUri);
    if (preset == nullptr)
        return -1;
    struct Target
    {
        lilvhost::Instance* instance;
        int set = 0;
    } target{&instance};
    const LilvSetPortValueFunc setPort =
        [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t)
    {
        auto& t = *static_cast<Target*>(data);
        if (size == sizeof(float) && t.instance->hasControl(symbol))
        {
            t.instance->control(symbol) = *static_cast<const float*>(value);
            ++t.set;
        }
    };
    if (order == PortValues::beforeState)
    {
        lilv_state_emit_port_values(preset, setPort, &target);
        lilv_state_restore(preset, instance.get(), nullptr, nullptr, 0, nullptr);
    }
    else
        lilv_state_restore(preset, instance.get(), setPort, &target, 0, nullptr);
    lilv_state_free(preset);
    return target.set;
}

class Lv2Lilv : public ::testing::TestWithParam<HostProfile>
{
};
} // namespace

// Audacity passes its block lengths as 8-byte integers typed atom:Int; the framework's wrapper alone
// refused to instantiate then. Every host's options give a working instance that reports its latency and
// passes the dry signal through at mix 0.
TEST_P(Lv2Lilv, InstantiatesAndProcessesWithTheHostsOptions)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, GetParam(), 44100.0, 512);
    ASSERT_TRUE(instance.ok()) << GetParam().name;
    ASSERT_TRUE(instance.hasControl("mix"));
    instance.control("mix") = 0.0f;
    const auto input = noise(instance.numAudioIn(), 12000);
    const auto output = instance.process(input, 512);
    const auto latency = (int)instance.control("latency");
    EXPECT_EQ(latency, 4704 + 67);
    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t i = 2000; i + (size_t)latency < input[ch].size(); ++i)
            ASSERT_EQ(output[ch][i + (size_t)latency], input[ch][i]) << "channel " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2Lilv, ::testing::ValuesIn(lilvhost::hostProfiles()),
                         [](const ::testing::TestParamInfo<HostProfile>& p)
                         { return std::string(p.param.name); });

// The parameters are control ports (which every host shows and keeps) with the plug-in's own names, ranges
// and starting values, after the framework's audio, atom, latency, free-wheeling and enable ports.
TEST(Lv2LilvPorts, ParametersAreControlPortsAtThePluginsValues)
{
    struct Expected
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, value;
    };
    const Expected expected[] = {{"amount", "Wavefold", 0, 100, 0},   {"drive", "Input", -12, 24, 0},
                                 {"squash", "Squash", 0, 100, 0},     {"split", "Split", 50, 200, 100},
                                 {"mode", "Mode", 0, 1, 0},           {"sub", "Sub", -24, 12, 0},
                                 {"toneon", "Tone On", 0, 1, 0},      {"tone", "Tone", 1500, 16000, 16000},
                                 {"mix", "Mix", 0, 100, 100},         {"output", "Output", -24, 12, 0},
                                 {"safety", "Soft Clipper", 0, 1, 0}, {"phase", "Phase", 0, 1, 0},
                                 {"bypass", "Bypass", 0, 1, 0}};
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    auto* controlClass = lilv_new_uri(world().world, LV2_CORE__ControlPort);
    auto* inputClass = lilv_new_uri(world().world, LV2_CORE__InputPort);
    uint32_t index = 9;
    for (const auto& e : expected)
    {
        auto* symbol = lilv_new_string(world().world, e.symbol);
        auto* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr) << e.symbol;
        EXPECT_TRUE(lilv_port_is_a(plugin, port, controlClass) && lilv_port_is_a(plugin, port, inputClass));
        EXPECT_EQ(lilv_port_get_index(plugin, port), index++) << e.symbol;
        auto* name = lilv_port_get_name(plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), e.name);
        lilv_node_free(name);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        EXPECT_FLOAT_EQ(lilv_node_as_float(def), e.value) << e.symbol;
        EXPECT_FLOAT_EQ(lilv_node_as_float(min), e.minimum) << e.symbol;
        EXPECT_FLOAT_EQ(lilv_node_as_float(max), e.maximum) << e.symbol;
        for (auto* n : {def, min, max})
            lilv_node_free(n);
    }
    lilv_node_free(controlClass);
    lilv_node_free(inputClass);

    // The starting values are the plug-in's own.
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[1], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    StateAccess state(instance);
    runBlocks(instance, 1);
    const auto values = state.values();
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ(values.at(e.symbol), e.value) << e.symbol;
}

// A preset the host loads sets the host's ports to the program's values (the state carries the program).
TEST(Lv2LilvPorts, PresetsCarryTheProgramsValues)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[1], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    // every parameter of a program (not phase and bypass)
    EXPECT_EQ(loadPreset(instance, BOOMCURL_LV2_URI ":preset2", PortValues::afterState), 11);
    EXPECT_FLOAT_EQ(instance.control("amount"), 80.0f);
    EXPECT_FLOAT_EQ(instance.control("squash"), 50.0f);
    EXPECT_FLOAT_EQ(instance.control("tone"), 8800.0f);
    EXPECT_FLOAT_EQ(instance.control("safety"), 1.0f);
    runBlocks(instance, 2);
    StateAccess state(instance);
    const auto values = state.values();
    EXPECT_FLOAT_EQ(values.at("amount"), 80.0f);
    EXPECT_FLOAT_EQ(values.at("squash"), 50.0f);
}

// A preset of a program loaded right after the host restored a state at that same program (the processor
// keeps the restored values then, taking it for a host reselecting the stored program): the preset's values
// the host writes to its ports hold in the plug-in too, whether the host writes them before or after the
// state, and also where the host's ports still showed the program's values (a host that was never told the
// restored ones), so that its writes change nothing there.
TEST(Lv2LilvPorts, ProgramPresetAfterARestoreAgreesWithTheHostsPorts)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    struct Case
    {
        const char* name;
        PortValues order;
        bool portsFollowTheRestore;
    };
    const Case cases[] = {{"ports after the state", PortValues::afterState, true},
                          {"ports before the state", PortValues::beforeState, true},
                          {"ports left at the program", PortValues::afterState, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[1], 48000.0, 512);
        ASSERT_TRUE(instance.ok());
        StateAccess state(instance);
        ASSERT_EQ(loadPreset(instance, BOOMCURL_LV2_URI ":preset2", PortValues::afterState), 11);
        runBlocks(instance, 2);

        // The user's edits of that program, restored.
        state.restoreWith({{"amount", 37.0f}, {"squash", 20.0f}});
        if (c.portsFollowTheRestore)
        {
            instance.control("amount") = 37.0f;
            instance.control("squash") = 20.0f;
        }
        runBlocks(instance, 2);
        ASSERT_FLOAT_EQ(state.values().at("amount"), 37.0f);

        ASSERT_EQ(loadPreset(instance, BOOMCURL_LV2_URI ":preset2", c.order), 11);
        runBlocks(instance, 2);
        const auto values = state.values();
        EXPECT_FLOAT_EQ(instance.control("amount"), 80.0f);
        EXPECT_FLOAT_EQ(values.at("amount"), 80.0f);
        EXPECT_FLOAT_EQ(instance.control("squash"), 50.0f);
        EXPECT_FLOAT_EQ(values.at("squash"), 50.0f);
    }
}

// Port values outside a parameter's range are clamped into it, also for the logarithmic ranges (where a
// value below the start once made the parameter NaN, and the saved state its default).
TEST(Lv2LilvPorts, OutOfRangePortValuesAreClamped)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[0], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    StateAccess state(instance);
    struct Case
    {
        const char* symbol;
        float port, expected;
    };
    const Case cases[] = {{"split", -5.0f, 50.0f},    {"tone", -1.0f, 1500.0f},    {"amount", -3.0f, 0.0f},
                          {"split", 1.0e30f, 200.0f}, {"tone", 1.0e30f, 16000.0f}, {"drive", 1.0e30f, 24.0f},
                          {"split", 0.0f, 50.0f},     {"tone", 3.0e-38f, 1500.0f}, {"mix", -1.0e30f, 0.0f}};
    for (const auto& c : cases)
    {
        instance.control(c.symbol) = c.port;
        runBlocks(instance, 1);
        const auto saved = state.values().at(c.symbol);
        EXPECT_TRUE(std::isfinite(saved)) << c.symbol << " at " << c.port;
        EXPECT_FLOAT_EQ(saved, c.expected) << c.symbol << " at " << c.port;
    }
}

// A port the host moves sets the parameter; a port that merely still holds an older value never undoes a
// restored state; the output carries no patch messages for properties the bundle does not declare.
TEST(Lv2LilvPorts, MovedPortsSetParametersAndRestoredStatesWin)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[1], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.hasControl("amount"));
    StateAccess state(instance);

    instance.control("amount") = 37.0f;
    instance.control("split") = 150.0f;
    runBlocks(instance, 1);
    EXPECT_EQ(instance.countOutputObjects(LV2_PATCH__Set), 0);
    auto values = state.values();
    EXPECT_FLOAT_EQ(values.at("amount"), 37.0f);
    EXPECT_FLOAT_EQ(values.at("split"), 150.0f);

    state.restoreWith({{"amount", 12.0f}, {"squash", 20.0f}});
    runBlocks(instance, 3);
    values = state.values();
    EXPECT_FLOAT_EQ(values.at("amount"), 12.0f);
    EXPECT_FLOAT_EQ(values.at("squash"), 20.0f);
    EXPECT_FLOAT_EQ(values.at("split"), 150.0f);

    instance.control("amount") = 55.0f; // moved again after the restore
    runBlocks(instance, 1);
    EXPECT_FLOAT_EQ(state.values().at("amount"), 55.0f);
}

// One bypass: the bypass port and the host's enable port both reach the `bypass` parameter, and whichever
// moved last holds (the framework's wrapper alone forced it back to the enable port on every block).
TEST(Lv2LilvPorts, BypassPortAndEnablePortAreOneBypass)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[2], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.hasControl("bypass"));
    StateAccess state(instance);
    const auto bypass = [&] { return state.values().at("bypass"); };

    struct Step
    {
        float bypassPort, enabledPort, expected;
    };
    // A port that is not a number counts as not moved (it once forced its bypass on every block).
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {{1, 1, 1},   {0, 1, 0},   {0, 0, 1},   {0, 1, 0},   {1, 1, 1},   {1, 0, 1},
                          {0, 0, 0},   {0, 1, 0},   {1, nan, 1}, {1, nan, 1}, {nan, 0, 1}, {nan, 0, 1},
                          {nan, 1, 0}, {nan, 1, 0}, {0, nan, 0}, {1, nan, 1}};
    for (const auto& s : steps)
    {
        instance.control("bypass") = s.bypassPort;
        instance.control("enabled") = s.enabledPort;
        runBlocks(instance, 4);
        EXPECT_FLOAT_EQ(bypass(), s.expected)
            << "bypass port " << s.bypassPort << ", enabled " << s.enabledPort;
    }
}

// The plug-in's UI tells the host every change made inside the plug-in (here a restored state and a program
// the plug-in loads itself) by writing the new value to the parameter's port, and all values when it opens.
TEST(HostedEditor, Lv2UiWritesThePluginsChangesToTheHostsPorts)
{
    auto* plugin = world().plugin(BOOMCURL_LV2_URI);
    ASSERT_NE(plugin, nullptr);
    lilvhost::Instance instance(world(), plugin, lilvhost::hostProfiles()[1], 48000.0, 512);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.hasControl("amount"));
    runBlocks(instance, 1);

    auto* library = dlopen((bundleDir() + "/libBoomCurl.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* getUi = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(getUi, nullptr);
    const auto* ui = getUi(0);
    ASSERT_NE(ui, nullptr);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 530, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    struct Written
    {
        lilvhost::Instance* instance;
        std::map<uint32_t, std::vector<float>> values;
        std::vector<float> of(const char* symbol) { return values[instance->portIndex(symbol)]; }
    } written{&instance, {}};
    const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance.get())};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature map{LV2_URID__map, &instance.urids.mapFeature};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&access, &parentFeature, &map, &idleFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    auto* handle = ui->instantiate(
        ui, BOOMCURL_LV2_URI, bundleDir().c_str(),
        [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
        {
            if (protocol == 0 && size == sizeof(float))
                static_cast<Written*>(const_cast<void*>(c))
                    ->values[port]
                    .push_back(*static_cast<const float*>(data));
        },
        &written, &widget, features);
    ASSERT_NE(handle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    const auto idleFor = [&](int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            idle->idle(handle);
            juce::Thread::sleep(10);
        }
    };

    idleFor(5);
    EXPECT_EQ(written.values.size(), 13u); // every parameter once, at its value
    EXPECT_EQ(written.of("split"), std::vector<float>{100.0f});
    EXPECT_EQ(written.of("mix"), std::vector<float>{100.0f});

    written.values.clear();
    StateAccess state(instance);
    state.restoreWith({{"amount", 12.0f}, {"squash", 20.0f}});
    idleFor(5);
    EXPECT_EQ(written.of("amount"), std::vector<float>{12.0f});
    EXPECT_EQ(written.of("squash"), std::vector<float>{20.0f});
    EXPECT_TRUE(written.of("mix").empty()); // unchanged values are not written again

    written.values.clear();
    state.restoreProgram(1);
    idleFor(5);
    EXPECT_EQ(written.of("amount"), std::vector<float>{80.0f});
    EXPECT_EQ(written.of("squash"), std::vector<float>{50.0f});
    EXPECT_EQ(written.of("tone"), std::vector<float>{8800.0f});

    ui->cleanup(handle);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
