// Every host state the fuzzers keep (seeds and the inputs that once broke something) set on the built
// VST3 through the framework's VST3 hosting, as a host restoring a stranger's project would: the plug-in
// keeps legal parameter values, plays finite audio and saves a complete, finite state afterwards.
#include "host/HostedPlugin.h"

#include <cmath>

namespace
{
// The framework's VST3 host keeps the plug-in's own block as base64 text in an element of its own.
juce::MemoryBlock hostStateHolding(const juce::MemoryBlock& pluginBlock)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(pluginBlock.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(state, out);
    return out;
}

std::unique_ptr<juce::XmlElement> pluginStateInside(const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize());
    if (head == nullptr || head->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(head->getChildByName("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
}
} // namespace

TEST(Vst3HostileStates, LoadPlayAndSaveClean)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, hosted::vst3Module());
    ASSERT_EQ(found.size(), 1);
    auto plugin = hosted::create(format, *found[0], 48000.0, 256);
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 256);

    int count = 0;
    for (const char* set : {"corpus", "regressions"})
        for (const auto& file : juce::File(BOOMCURL_FUZZ_DIR)
                                    .getChildFile(set)
                                    .getChildFile("state")
                                    .findChildFiles(juce::File::findFiles, false, "*.bin"))
        {
            SCOPED_TRACE(file.getFileName().toStdString());
            juce::MemoryBlock block;
            ASSERT_TRUE(file.loadFileAsData(block));
            const auto state = hostStateHolding(block);
            plugin->setStateInformation(state.getData(), (int)state.getSize());
            ++count;

            for (auto* p : plugin->getParameters())
            {
                const auto v = p->getValue();
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << p->getName(64) << " " << v;
            }
            const auto out = hosted::process(*plugin, hosted::noise(2, 2048, count), 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(out.getSample(ch, i)));

            juce::MemoryBlock saved;
            plugin->getStateInformation(saved);
            const auto xml = pluginStateInside(saved);
            ASSERT_NE(xml, nullptr);
            ASSERT_EQ(xml->getTagName(), "BoomCurlState");
            int params = 0, sessions = 0;
            const juce::XmlElement* session = nullptr;
            for (auto* child : xml->getChildIterator())
            {
                if (child->getTagName() == "QuillonSession")
                {
                    ++sessions;
                    session = child;
                }
                if (child->getTagName() != "PARAM")
                    continue;
                ++params;
                ASSERT_TRUE(child->hasAttribute("value")) << child->toString();
                EXPECT_TRUE(std::isfinite(child->getDoubleAttribute("value")));
            }
            EXPECT_EQ(params, 13);
            ASSERT_EQ(sessions, 1);
            if (file.getFileName() == "two-sessions.bin") // the first of the two is the one
            {
                ASSERT_NE(session->getChildElement(0), nullptr);
                EXPECT_EQ(session->getChildElement(0)->getChildByName("Preset")->getIntAttribute("factory"),
                          1);
            }
        }
    EXPECT_GT(count, 10);
    plugin->releaseResources();
}
