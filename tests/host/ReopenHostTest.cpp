// A host reopening a project through the framework's VST3 hosting, calling from its own thread as Ardour
// does: it may select the program it remembers, write the parameter values it saved and restore the state,
// in any order, and it writes back whatever values the plug-in reported meanwhile. The saved state must
// come back in every order.
#include "host/HostedPlugin.h"

#include <algorithm>
#include <array>
#include <string>

namespace
{
constexpr int block = 256;

void runBlocks(juce::AudioPluginInstance& plugin, int count)
{
    juce::AudioBuffer<float> silence(2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        silence.clear();
        plugin.processBlock(silence, midi);
    }
}

// Two blocks, then the host's message thread hears what came back from the plug-in (and the plug-in's
// own message thread has time to act on what the blocks left it).
void settle(juce::AudioPluginInstance& plugin)
{
    for (int round = 0; round < 3; ++round)
    {
        runBlocks(plugin, 2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(120);
    }
}

// The plug-in's own values, as a saved state has them, read back by another instance.
std::vector<float> valuesInState(juce::AudioPluginFormat& format, const juce::PluginDescription& d,
                                 const juce::MemoryBlock& state)
{
    auto reader = hosted::create(format, d);
    std::vector<float> values;
    if (reader == nullptr)
        return values;
    reader->setStateInformation(state.getData(), (int)state.getSize());
    for (auto* p : reader->getParameters())
        values.push_back(p->getValue());
    return values;
}

// The plug-in's own block inside the framework's host state: its session element.
std::unique_ptr<juce::XmlElement> sessionInState(const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    const auto* component = host != nullptr ? host->getChildByName("IComponent") : nullptr;
    if (component == nullptr)
        return nullptr;
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding(component->getAllSubText());
    const auto start = bytes.toString().indexOf("VC2!");
    if (start < 0)
        return nullptr;
    auto own = juce::AudioProcessor::getXmlFromBinary(bytes.begin() + start, (int)bytes.getSize() - start);
    auto* session = own != nullptr ? own->getChildByName("QuillonSession") : nullptr;
    return session != nullptr ? std::make_unique<juce::XmlElement>(*session) : nullptr;
}

struct Saved
{
    juce::MemoryBlock state;
    // Every parameter's value in the state: what a host that follows the plug-in's reports (Ardour) saves
    // for its own controls as well.
    std::vector<float> values;
};

// A project saved with the state's program edited: the host picked `program` first, then the user moved
// Wavefold to 37 % and Squash to 20 % through the host's controls.
Saved saveProject(juce::AudioPluginFormat& format, const juce::PluginDescription& d, int program)
{
    Saved saved;
    auto plugin = hosted::create(format, d);
    if (plugin == nullptr)
        return saved;
    plugin->prepareToPlay(48000.0, block);
    plugin->setCurrentProgram(program);
    settle(*plugin);
    plugin->getParameters()[0]->setValueNotifyingHost(0.37f);
    plugin->getParameters()[2]->setValueNotifyingHost(0.20f);
    settle(*plugin);
    plugin->getStateInformation(saved.state);
    plugin->releaseResources();
    saved.values = valuesInState(format, d, saved.state);
    return saved;
}

using Vst3Reopen = hosted::Vst3Fixture;
} // namespace

TEST_F(Vst3Reopen, TheSavedStateWinsInEveryOrder)
{
    // The program the host remembers is the state's ("Original", edited) or another one: the user chose a
    // preset in the plug-in's editor that the host's display did not follow ("Full Reset", edited, while
    // the host still shows "Original").
    struct Case
    {
        const char* name;
        int stateProgram, hostProgram;
    };
    for (const auto& c : {Case{"same program", 1, 1}, Case{"host remembers another program", 0, 1}})
    {
        const auto saved = saveProject(format, *found[0], c.stateProgram);
        ASSERT_FALSE(saved.values.empty());

        std::array<char, 3> order{'P', 'S', 'W'}; // program change, state restore, parameter writes
        do
        {
            const std::string sequence(order.begin(), order.end());
            // A program change after the state that differs from the state's program is the user's own
            // choice and applies; that is not part of reopening.
            if (c.stateProgram != c.hostProgram && sequence.find('S') < sequence.find('P'))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", order " + sequence);

            auto plugin = hosted::create(format, *found[0]);
            ASSERT_NE(plugin, nullptr);
            plugin->prepareToPlay(48000.0, block);
            for (const char step : order)
            {
                if (step == 'P')
                    plugin->setCurrentProgram(c.hostProgram);
                else if (step == 'S')
                    plugin->setStateInformation(saved.state.getData(), (int)saved.state.getSize());
                else
                    for (int i = 0; i < (int)saved.values.size(); ++i)
                        plugin->getParameters()[i]->setValue(saved.values[(size_t)i]);
            }
            settle(*plugin);
            // The host sends back what it was told, as Ardour does with the values it shows.
            for (auto* p : plugin->getParameters())
                p->setValue(p->getValue());
            settle(*plugin);

            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            const auto inState = valuesInState(format, *found[0], state);
            // The session comes back too: the preset it shows and the values it judges "Edited" against.
            const auto savedSession = sessionInState(saved.state), session = sessionInState(state);
            ASSERT_NE(savedSession, nullptr);
            ASSERT_NE(session, nullptr);
            EXPECT_TRUE(session->isEquivalentTo(savedSession.get(), false))
                << session->toString() << "\nsaved:\n"
                << savedSession->toString();
            ASSERT_EQ(inState.size(), saved.values.size());
            for (int i = 0; i < 11; ++i) // the parameters a program sets
            {
                EXPECT_NEAR(inState[(size_t)i], saved.values[(size_t)i], 1e-4)
                    << "plug-in, " << hosted::expectedNames[i];
                EXPECT_NEAR(plugin->getParameters()[i]->getValue(), saved.values[(size_t)i], 1e-4)
                    << "host, " << hosted::expectedNames[i];
            }
            plugin->releaseResources();
        } while (std::next_permutation(order.begin(), order.end()));
    }
}
