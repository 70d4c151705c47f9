/*
 * Loads an LV2 bundle with lilv, instantiates a plug-in from it as a chosen host would, and passes
 * audio through it block by block. A World holds the loaded bundle and must outlive each Instance
 * made from it. The Instance constructor turns a HostProfile into options and features,
 * instantiates, then connects and activates the ports; a refusal shows as ok() being false. After
 * that a caller sets values through control(), calls process() or run(), and reads output controls
 * and events back. The plug-in works on raw pointers into the Instance's members, so that storage
 * has to stay in place until the plug-in is freed.
 */
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A small LV2 host straight on lilv, which hands the plug-in the features and options a given real host
// hands it, connects every port and runs blocks.
namespace lilvhost
{
class UridMap
{
public:
    // The same URI gives the same id each time. Ids count up from 1, since LV2 reserves 0 for "no
    // URID": the first URI is stored at index 0 and gets id 1.
    LV2_URID map(const char* uri)
    {
        const auto it = ids.find(uri);
        if (it != ids.end())
            return it->second;
        uris.push_back(std::make_unique<std::string>(uri));
        return ids[uri] = (LV2_URID)uris.size();
    }

    // Undoes map() by looking at index id - 1; 0 and ids not handed out yet give nullptr.
    const char* unmap(LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr;
    }

    // Both features carry this object's address as their handle, so the map must not move while a
    // plug-in holds them.
    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<UridMap*>(h)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                                { return static_cast<UridMap*>(h)->unmap(id); }};

private:
    std::map<std::string, LV2_URID> ids;
    // Each string has its own allocation, so a pointer returned by unmap() stays valid when the
    // vector grows.
    std::vector<std::unique_ptr<std::string>> uris;
};

// The options and features of one host, built over its own URID map.
struct HostProfile
{
    // Also used as a GoogleTest parameter name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Block lengths as that host types them: the size of the integer it passes and the atom type it claims.
    uint32_t blockLengthSize;
    const char* blockLengthType;
    bool passesNominalLength;
    std::vector<const char*> extraFeatures; // features without data
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
inline void PrintTo(const HostProfile& profile, std::ostream* os)
{
    *os << profile.name;
}

// Tests also pick profiles by position ([0], [1], [2]), so reordering the list changes which host
// they imitate.
inline const std::vector<HostProfile>& hostProfiles()
{
    // Audacity 3.2.4 (its LV2 feature lists): size_t lengths typed atom:Int (min, max and nominal), a 32-bit
    // sequence size, a float sample rate. Ardour 7.3 and jalv 1.6.6: 32-bit atom:Int lengths.
    static const std::vector<HostProfile> profiles{
        {"Audacity",
         8,
         LV2_ATOM__Int,
         true,
         {LV2_UI__noUserResize, LV2_UI__fixedSize, LV2_UI__idleInterface, LV2_UI_PREFIX "makeResident",
          LV2_BUF_SIZE__boundedBlockLength, LV2_BUF_SIZE__fixedBlockLength,
          "http://kxstudio.sf.net/ns/lv2ext/external-ui#Widget"}},
        {"Ardour", 4, LV2_ATOM__Int, false, {LV2_BUF_SIZE__boundedBlockLength, LV2_STATE__threadSafeRestore}},
        {"jalv",
         4,
         LV2_ATOM__Int,
         false,
         {LV2_BUF_SIZE__powerOf2BlockLength, LV2_BUF_SIZE__fixedBlockLength, LV2_BUF_SIZE__boundedBlockLength,
          LV2_STATE__threadSafeRestore}},
    };
    return profiles;
}

class World
{
public:
    explicit World(const std::string& bundleDir)
    {
        // The trailing slash is needed: lilv takes a bundle as a directory URI ending in one.
        auto* uri = lilv_new_file_uri(world, nullptr, (bundleDir + "/").c_str());
        lilv_world_load_bundle(world, uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }

    // The result belongs to the world and is not freed by the caller; it is nullptr when no loaded
    // bundle has that URI.
    const LilvPlugin* plugin(const char* uri) const
    {
        auto* node = lilv_new_uri(world, uri);
        auto* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        return p;
    }

    LilvWorld* const world = lilv_world_new();
};

// One instance with every port connected: audio buffers, the atom sequences and a float per control port.
class Instance
{
public:
    static constexpr uint32_t atomCapacity = 65536;

    Instance(const World& worldIn, const LilvPlugin* pluginIn, const HostProfile& profile, double rate,
             uint64_t block)
        : world(worldIn), plugin(pluginIn), maxBlock(block), sampleRate((float)rate)
    {
        blockLong = block;
        blockInt = (int32_t)block;
        // The options store pointers, not values, so they point at members that live as long as
        // the instance. An 8-byte profile needs the 64-bit member, because the plug-in may read as
        // many bytes as the option's size says.
        const void* blockValue =
            profile.blockLengthSize == 8 ? (const void*)&blockLong : (const void*)&blockInt;
        const auto blockType = urids.map(profile.blockLengthType);
        const auto add = [&](const char* key, uint32_t size, LV2_URID type, const void* value) {
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.map(key), size, type, value});
        };
        add(LV2_BUF_SIZE__sequenceSize, sizeof(sequenceSize), urids.map(LV2_ATOM__Int), &sequenceSize);
        const void* minValue = profile.blockLengthSize == 8 ? (const void*)&minLong : (const void*)&minInt;
        add(LV2_BUF_SIZE__minBlockLength, profile.blockLengthSize, blockType, minValue);
        add(LV2_BUF_SIZE__maxBlockLength, profile.blockLengthSize, blockType, blockValue);
        if (profile.passesNominalLength)
            add("http://lv2plug.in/ns/ext/buf-size#nominalBlockLength", profile.blockLengthSize, blockType,
                blockValue);
        add(LV2_PARAMETERS__sampleRate, sizeof(sampleRate), urids.map(LV2_ATOM__Float), &sampleRate);
        // A zeroed entry ends the options array.
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        features.push_back({LV2_URID__map, &urids.mapFeature});
        features.push_back({LV2_URID__unmap, &urids.unmapFeature});
        // Taken only once the options are complete, as a further push_back could move the array
        // and leave this pointer dangling.
        features.push_back({LV2_OPTIONS__options, options.data()});
        features.push_back({LV2_LOG__log, &log});
        for (auto* uri : profile.extraFeatures)
            features.push_back({uri, nullptr});
        // A separate pass for the same reason: pointers into `features` hold only after its last
        // push_back. The null pointer after them ends the list.
        for (auto& f : features)
            featurePointers.push_back(&f);
        featurePointers.push_back(nullptr);

        instance = lilv_plugin_instantiate(plugin, rate, featurePointers.data());
        if (instance == nullptr)
            return;
        connectAll();
    }

    // Runs before the members are destroyed, so the plug-in is freed while its buffers, options
    // and URID map still exist.
    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    // Check this before running: after a refused instantiation nothing is connected and `controls`
    // is empty.
    bool ok() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }

    // UINT32_MAX stands for an unknown symbol. It is never a key of `controls`, so hasControl()
    // gives false for it and control() throws std::out_of_range.
    uint32_t portIndex(const char* symbol) const
    {
        auto* node = lilv_new_string(world.world, symbol);
        auto* port = lilv_plugin_get_port_by_symbol(plugin, node);
        lilv_node_free(node);
        return port != nullptr ? lilv_port_get_index(plugin, port) : UINT32_MAX;
    }

    // The float the port is connected to: writing it sets an input for the next block, and reading
    // it gives what the plug-in last wrote to an output such as the latency.
    float& control(const char* symbol) { return controls.at(portIndex(symbol)); }
    bool hasControl(const char* symbol) const { return controls.count(portIndex(symbol)) != 0; }

    // Runs one block of `frames` from `input` (interleaved by channel: input[ch][i]) into `output`.
    void run(const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output,
             size_t offset, uint32_t frames)
    {
        // `input` needs a channel for each audio input, and `frames` must not exceed the block
        // length given to the constructor, which is the size of the port buffers.
        for (size_t ch = 0; ch < audioIn.size(); ++ch)
            std::memcpy(audioIn[ch].data(), input[ch].data() + offset, frames * sizeof(float));
        resetSequences();
        lilv_instance_run(instance, frames);
        for (size_t ch = 0; ch < audioOut.size(); ++ch)
            std::memcpy(output[ch].data() + offset, audioOut[ch].data(), frames * sizeof(float));
    }

    // The last block is cut to what remains: 12000 frames in blocks of 512 make 23 full blocks and
    // one of 224. `block` must be at least 1, and the channels equally long.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input, uint32_t block)
    {
        std::vector<std::vector<float>> output(audioOut.size(), std::vector<float>(input[0].size()));
        for (size_t pos = 0; pos < input[0].size(); pos += block)
            run(input, output, pos, (uint32_t)std::min<size_t>(block, input[0].size() - pos));
        return output;
    }

    // The objects of the given type the plug-in wrote to its output sequence in the last block.
    int countOutputObjects(const char* otype)
    {
        // Call this after a block has run: before that the buffer holds the empty chunk from
        // resetSequences(), not a sequence to walk.
        const auto type = urids.map(otype);
        int count = 0;
        LV2_ATOM_SEQUENCE_FOREACH(reinterpret_cast<LV2_Atom_Sequence*>(outSequence.data()), ev)
        {
            // Blank is the older atom type for objects, so both spellings count.
            if ((ev->body.type == urids.map(LV2_ATOM__Object) ||
                 ev->body.type == urids.map(LV2_ATOM__Blank)) &&
                reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype == type)
                ++count;
        }
        return count;
    }

    UridMap urids;
    std::map<uint32_t, float> controls;
    size_t numAudioIn() const { return audioIn.size(); }

private:
    void connectAll()
    {
        auto* audio = lilv_new_uri(world.world, LV2_CORE__AudioPort);
        auto* control = lilv_new_uri(world.world, LV2_CORE__ControlPort);
        auto* atom = lilv_new_uri(world.world, LV2_ATOM__AtomPort);
        auto* input = lilv_new_uri(world.world, LV2_CORE__InputPort);
        const auto n = lilv_plugin_get_num_ports(plugin);
        std::vector<float> mins(n), maxs(n), defaults(n);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        for (uint32_t i = 0; i < n; ++i)
        {
            auto* port = lilv_plugin_get_port_by_index(plugin, i);
            const auto isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                // When the outer vector grows, the inner ones are moved and keep their heap
                // storage, so pointers already connected stay valid.
                buffers.emplace_back(maxBlock);
                lilv_instance_connect_port(instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a(plugin, port, control))
            {
                // lilv reports NaN for a port without a default; such a port starts at 0. Output
                // controls get an entry too.
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                // Map nodes keep their address as entries are added, so the port can point
                // straight at the value.
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            else if (lilv_port_is_a(plugin, port, atom))
                lilv_instance_connect_port(instance, i, isInput ? inSequence.data() : outSequence.data());
        }
        for (auto* node : {audio, control, atom, input})
            lilv_node_free(node);
        resetSequences();
        lilv_instance_activate(instance);
    }

    // Needed before each block, because the plug-in overwrites the output's header with what it
    // wrote. The input becomes a sequence with no events: its size covers the body header alone.
    // The output is offered as a chunk whose size is the room after the atom header, 65536 - 8 =
    // 65528 bytes.
    void resetSequences()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(inSequence.data());
        in->atom.type = urids.map(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(outSequence.data());
        out->atom.type = urids.map(LV2_ATOM__Chunk);
        out->atom.size = atomCapacity - sizeof(LV2_Atom);
    }

    static int printLog(LV2_Log_Handle, LV2_URID, const char*, ...) { return 0; }
    static int vprintLog(LV2_Log_Handle, LV2_URID, const char*, va_list) { return 0; }

    const World& world;
    const LilvPlugin* plugin;
    uint64_t maxBlock;
    int32_t sequenceSize = 8192;
    int64_t minLong = 1;
    int32_t minInt = 1;
    int64_t blockLong = 0;
    int32_t blockInt = 0;
    float sampleRate;
    LV2_Log_Log log{nullptr, printLog, vprintLog};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    // 64-bit words give the 8-byte alignment atoms require; 65536 / 8 = 8192 words. All atom
    // inputs share this buffer, and all atom outputs share the other.
    std::vector<uint64_t> inStorage = std::vector<uint64_t>(atomCapacity / 8);
    std::vector<uint64_t> outStorage = std::vector<uint64_t>(atomCapacity / 8);
    struct Bytes
    {
        std::vector<uint64_t>& words;
        uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    };
    Bytes inSequence{inStorage};
    Bytes outSequence{outStorage};
};
} // namespace lilvhost
