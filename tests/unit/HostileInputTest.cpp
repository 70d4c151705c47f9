// Host states, session blocks and preset files written by anyone: every value that comes in is finite and
// legal, documents are refused before they can exhaust the stack, tags match exactly, and a save always
// writes back a clean, complete state.
#include "plugin/PluginProcessor.h"
#include "qs/SafeXml.h"
#include "support/StateBlocks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace
{
juce::MemoryBlock stateOf(BoomCurlAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void load(BoomCurlAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}

float plain(BoomCurlAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

void setPlain(BoomCurlAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

bool processesFiniteAudio(BoomCurlAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, 0.8f * std::sin(0.05f * (float)i));
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                if (!std::isfinite(buffer.getSample(ch, i)))
                    return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> savedXml(BoomCurlAudioProcessor& p)
{
    const auto block = stateOf(p);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
}
} // namespace

// One rule for every value that comes in: finite numbers are clamped into the parameter's range and
// snapped; a non-finite one counts as missing. A missing value is the parameter's default in a host state,
// and 0 (then clamped into range) in a session block or a preset file.
TEST(HostileInput, ValuesAreFiniteAndInRange)
{
    const TempHome home;
    enum Expect
    {
        missing,
        lowest,
        highest
    };
    const std::pair<const char*, Expect> texts[] = {
        {"nan", missing},  {"inf", missing}, {"-inf", missing}, {"1e400", missing}, {"1e39", highest},
        {"-1e39", lowest}, {"-1e6", lowest}, {"1e6", highest},  {"-50", lowest},
    };
    struct Param
    {
        const char* id;
        float stateMissing, fileMissing; // what a missing value becomes in each kind of document
    };
    const Param params[] = {
        {"mode", 0.0f, 0.0f},     // a choice
        {"safety", 0.0f, 0.0f},   // an on/off switch
        {"drive", 0.0f, 0.0f},    // linear, -12 to 24 dB
        {"split", 100.0f, 50.0f}, // logarithmic, 50 to 200 Hz
    };

    for (const auto& param : params)
        for (const auto& entry : texts)
        {
            const auto* text = entry.first;
            const auto expect = entry.second; // a plain variable: lambdas below capture it
            SCOPED_TRACE(juce::String(param.id) + " = " + text);
            const auto expected = [&](float whenMissing)
            {
                BoomCurlAudioProcessor reference;
                const auto& range = reference.parameters.getParameter(param.id)->getNormalisableRange();
                return expect == missing ? whenMissing : expect == lowest ? range.start : range.end;
            };

            // Host state.
            {
                BoomCurlAudioProcessor p;
                p.prepareToPlay(48000.0, 512);
                // Off its default (at the top of its range), so that "back to the default" shows.
                p.parameters.getParameter(param.id)->setValueNotifyingHost(1.0f);
                load(p, rawBlockFor(juce::String("<BoomCurlState stateVersion=\"2\"><PARAM id=\"") +
                                    param.id + "\" value=\"" + text + "\"/></BoomCurlState>"));
                EXPECT_EQ(plain(p, param.id), expected(param.stateMissing));
                EXPECT_TRUE(processesFiniteAudio(p));
                const auto xml = savedXml(p);
                ASSERT_NE(xml, nullptr);
                const auto* saved = xml->getChildByAttribute("id", param.id);
                ASSERT_NE(saved, nullptr);
                EXPECT_EQ(saved->getDoubleAttribute("value", -1.0e9), expected(param.stateMissing));
            }

            // Session block: the other slot's values, applied when the user switches to it.
            {
                BoomCurlAudioProcessor p;
                auto session = juce::ValueTree::fromXml(
                    juce::String("<QuillonSession format=\"1\" active=\"0\"><Slot index=\"1\" filled=\"1\">"
                                 "<Preset name=\"x\" factory=\"-1\"/><Values><Param id=\"") +
                    param.id + "\" value=\"" + text + "\"/></Values></Slot></QuillonSession>");
                p.getSession().restoreState(session);
                p.getSession().selectSlot(1);
                EXPECT_EQ(plain(p, param.id), expected(param.fileMissing));
                for (const auto& slot : p.getSession().getState())
                    for (const auto& list : slot)
                        for (const auto& value : list)
                            EXPECT_TRUE(std::isfinite((double)value.getProperty("value")));
            }

            // Preset file.
            {
                BoomCurlAudioProcessor p;
                auto& session = p.getSession();
                const auto file = session.getPresetsFolder().getChildFile("Crafted.qspreset");
                ASSERT_TRUE(file.getParentDirectory().createDirectory());
                ASSERT_TRUE(file.replaceWithText(juce::String("<QuillonSonicPreset><Param id=\"") + param.id +
                                                 "\" value=\"" + text + "\"/></QuillonSonicPreset>"));
                ASSERT_TRUE(session.loadPreset({-1, file, "Crafted"}));
                EXPECT_EQ(plain(p, param.id), expected(param.fileMissing));
            }
        }
}

// Only the plain XML this product writes reaches the framework's parser, nested at most so deep: the
// parser recurses once per level and reads on after errors, so anything it would read past (an unknown
// entity, a stray quote in a tag) could hide nesting from a simpler check.
TEST(HostileInput, OnlyPlainXmlIsParsed)
{
    const auto nested = [](int depth)
    { return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth); };
    struct Row
    {
        juce::String text;
        int deepestAllowed; // refused with a limit below this; 0: refused at any depth
    };
    const Row table[] = {
        {nested(32), 32},
        {"<r>" + juce::String::repeatedString("<a/>", 1000) + "</r>", 1},
        {"<r><a x=\"/>\" y='>'><b/></a></r>", 2},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<r>\r\n  <a b = \"1\"\r\n     "
         "c='x'/>\r\n</r>\r\n",
         1},
        {juce::String(
             juce::CharPointer_UTF8("<a b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41; \xc3\xa9\"> \r\n\t</a>")),
         1},
        {"<a>text</a>", 0},
        {"<r>&z</r>", 0},
        {"<r>" + juce::String::repeatedString("<a>&z" + juce::String::repeatedString("</a>", 3) + ";", 3) +
             "</r>",
         0},
        {"<r><a '" + juce::String::repeatedString("<b>", 100) + "</r>", 0},
        {"<r><!-- c --></r>", 0},
        {"<r><?p x?></r>", 0},
        {"<r><![CDATA[x]]></r>", 0},
        {"<!DOCTYPE r><r/>", 0},
        {"<a></b>", 0},
        {"<a/>x", 0},
        {"<a/><b/>", 0},
        {"<a>", 0},
        {"<a b=1/>", 0},
        {"<a b=\"1\"c=\"2\"/>", 0},
        {"<a b=\"<\"/>", 0},
        {"<a>&#0;</a>", 0},
        {"<a>&#x110000;</a>", 0},
        {"<a>&#xD800;</a>", 0},
        {"", 0},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.text.substring(0, 60));
        const auto* text = row.text.toRawUTF8();
        const int n = (int)row.text.getNumBytesAsUTF8();
        EXPECT_EQ(qs::isPlainXml(text, n, 1000), row.deepestAllowed > 0);
        if (row.deepestAllowed > 0)
        {
            EXPECT_TRUE(qs::isPlainXml(text, n, row.deepestAllowed));
            EXPECT_FALSE(qs::isPlainXml(text, n, row.deepestAllowed - 1));
            EXPECT_NE(qs::parseXmlSafely(text, n), nullptr);
        }
        else
            EXPECT_EQ(qs::parseXmlSafely(text, n), nullptr);
    }
    EXPECT_EQ(qs::parseXmlSafely(nested(33).toRawUTF8(), (int)nested(33).length()), nullptr);
}

// Inside an accepted state: children are taken only with their exact tags, the first session block is
// the one, the session restores only the parameters presets hold, and the next save writes every value.
TEST(HostileInput, StateChildren)
{
    BoomCurlAudioProcessor p;
    setPlain(p, "amount", 30.0f);
    load(p, rawBlockFor("<BoomCurlState stateVersion=\"2\" program=\"1\"><param id=\"amount\" value=\"80\"/>"
                        "<PARAM id=\"mix\" value=\"40\"/><quillonsession format=\"1\" active=\"1\"/>"
                        "</BoomCurlState>"));
    EXPECT_EQ(plain(p, "amount"), 0.0f) << "a lower-case param is not a PARAM: no value, so the default";
    EXPECT_EQ(plain(p, "mix"), 40.0f);
    EXPECT_EQ(p.getSession().getDisplayName(), "Original") << "no session block: reset onto the program";

    // Every parameter is saved with its value, also those the loaded state did not mention.
    {
        const auto xml = savedXml(p);
        ASSERT_NE(xml, nullptr);
        int params = 0;
        for (auto* child : xml->getChildIterator())
        {
            if (child->getTagName() != "PARAM")
                continue;
            ++params;
            EXPECT_TRUE(child->hasAttribute("value")) << child->toString();
            EXPECT_TRUE(std::isfinite(child->getDoubleAttribute("value")));
        }
        EXPECT_EQ(params, boomcurl::numParameters);
        EXPECT_EQ(xml->getChildByAttribute("id", "amount")->getDoubleAttribute("value", -1.0), 0.0);
    }

    // Two session blocks: the first is used, and the save holds only it.
    load(p, rawBlockFor(
                "<BoomCurlState stateVersion=\"2\"><QuillonSession format=\"1\" active=\"0\">"
                "<Slot index=\"0\" filled=\"1\"><Preset name=\"\" factory=\"1\"/></Slot></QuillonSession>"
                "<QuillonSession format=\"1\" active=\"0\"><Slot index=\"0\" filled=\"1\">"
                "<Preset name=\"\" factory=\"0\"/></Slot></QuillonSession></BoomCurlState>"));
    EXPECT_EQ(p.getSession().getDisplayName(), "Original");
    {
        const auto xml = savedXml(p);
        ASSERT_NE(xml, nullptr);
        int sessions = 0;
        for (auto* child : xml->getChildIterator())
            sessions += child->getTagName() == "QuillonSession" ? 1 : 0;
        EXPECT_EQ(sessions, 1);
        EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1)->getTagName(), "QuillonSession");
        load(p, stateOf(p));
        EXPECT_EQ(p.getSession().getDisplayName(), "Original") << "saved and loaded again";
    }

    // A crafted session block naming parameters that presets never hold: they change nothing.
    load(p, rawBlockFor("<BoomCurlState stateVersion=\"2\"><QuillonSession format=\"1\" active=\"0\">"
                        "<Slot index=\"1\" filled=\"1\"><Preset name=\"B\" factory=\"-1\"/><Values>"
                        "<Param id=\"amount\" value=\"50\"/><Param id=\"bypass\" value=\"1\"/>"
                        "<Param id=\"phase\" value=\"1\"/><Param id=\"toneon\" value=\"0\"/></Values></Slot>"
                        "</QuillonSession></BoomCurlState>"));
    setPlain(p, "toneon", 1.0f);
    p.getSession().selectSlot(1);
    EXPECT_EQ(plain(p, "amount"), 50.0f);
    EXPECT_EQ(plain(p, "bypass"), 0.0f);
    EXPECT_EQ(plain(p, "phase"), 0.0f);
    EXPECT_EQ(plain(p, "toneon"), 1.0f);
}

// "Show presets folder" starts the desktop's opener and leaves no finished child process behind.
TEST(HostileInput, ShowingThePresetsFolderLeavesNoZombie)
{
    const TempHome home;
    const auto bin = home.getFolder().getChildFile("bin");
    const auto opened = home.getFolder().getChildFile("opened.txt");
    ASSERT_TRUE(bin.createDirectory());
    const auto opener = bin.getChildFile("xdg-open");
    ASSERT_TRUE(opener.replaceWithText(
        "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    const juce::String oldPath = std::getenv("PATH");
    setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    BoomCurlAudioProcessor p;
    for (int i = 0; i < 3; ++i)
        p.getSession().showPresetsFolder();
    for (int i = 0; i < 200 && !opened.existsAsFile(); ++i)
        juce::Thread::sleep(10);
    juce::Thread::sleep(200); // the openers have finished by now
    setenv("PATH", oldPath.toRawUTF8(), 1);
    EXPECT_EQ(opened.loadFileAsString(), p.getSession().getPresetsFolder().getFullPathName());

    int zombies = 0;
    for (const auto& dir : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        // /proc/<pid>/stat: "pid (name) state ppid ..."
        const auto stat = dir.getChildFile("stat").loadFileAsString();
        const auto fields =
            juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
        if (fields.size() > 2 && fields[1] == "Z" && fields[2].getIntValue() == (int)getpid())
            ++zombies;
    }
    EXPECT_EQ(zombies, 0);
}

// A host may hand a parameter a NaN (the framework's clamping lets a normalised NaN through): the audio stays
// finite, what is saved holds the parameter's default instead, and loading a preset makes it whole again.
TEST(HostileInput, NaNFromTheHost)
{
    const TempHome home;
    BoomCurlAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    ASSERT_TRUE(processesFiniteAudio(p));
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The framework itself complains whenever a parameter holding a NaN is set or read (a normalised value
    // outside 0..1), in the tree that logs its assertions: that complaint is about the input, so the log is
    // quiet from the moment the NaNs go in until a preset has made the parameters whole again.
    struct QuietLog : juce::Logger
    {
        QuietLog() { juce::Logger::setCurrentLogger(this); }
        ~QuietLog() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String&) override {}
    };
    std::optional<QuietLog> quiet;
    quiet.emplace();
    for (const char* id : {"amount", "drive", "squash", "split", "sub", "tone", "mix", "output", "mode"})
        p.parameters.getParameter(id)->setValue(nan); // what the VST3 wrapper does with a host's value
    EXPECT_TRUE(processesFiniteAudio(p));

    const auto xml = savedXml(p);
    ASSERT_NE(xml, nullptr);
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasAttribute("value"))
        {
            EXPECT_TRUE(std::isfinite(child->getDoubleAttribute("value"))) << child->toString();
        }
    }
    for (const auto& slot : p.getSession().getState())
        for (const auto& list : slot)
            for (const auto& value : list)
                EXPECT_TRUE(std::isfinite((double)value.getProperty("value"))) << list.toXmlString();

    ASSERT_EQ(p.getSession().saveAsNew("Host"), "");
    const auto file = p.getSession().getCurrentPreset().file.loadFileAsString();
    EXPECT_FALSE(file.containsIgnoreCase("nan")) << file;

    const bool loaded = p.getSession().loadPreset({1, {}, "Original"});
    quiet.reset();
    ASSERT_TRUE(loaded);
    for (const char* id : {"amount", "drive", "squash", "split", "sub", "tone", "mix", "output", "mode"})
        EXPECT_TRUE(std::isfinite(p.parameters.getParameter(id)->getValue())) << id;
    EXPECT_EQ(plain(p, "amount"), 80.0f);
    EXPECT_TRUE(processesFiniteAudio(p));
}
