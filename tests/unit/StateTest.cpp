// The host-saved state block: format, upgrades of older versions, the session inside it.
#include "plugin/PluginProcessor.h"
#include "support/StateBlocks.h"

#include "qs/SafeXml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Packs XML text into the framework's binary form of a host state. The text has to parse, since
// the result is dereferenced unchecked; blocks that need raw bytes are built in other ways below.
juce::MemoryBlock blockFor(const juce::String& xmlText)
{
    const auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

float plain(BoomCurlAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

void load(BoomCurlAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}
} // namespace

TEST(State, UpgradesOlderVersions)
{
    struct Row
    {
        const char* what;
        const char* xml;
        // Plain values expected after loading.
        float tone, toneon;
    };
    // Below version 2, a "toneon" of 0 or a missing one opens "tone" to 16000, while a "toneon" of
    // 1 keeps the stored 5000. A version 2 state is taken literally, so 5000 stays even with
    // "toneon" at 0.
    const Row table[] = {
        {"version 0, tone filter off: fold dropped, tone opened fully",
         R"(<BoomCurlState><PARAM id="fold" value="3"/><PARAM id="tone" value="5000"/><PARAM id="toneon" value="0"/></BoomCurlState>)",
         16000.0f, 1.0f},
        {"version 1, tone filter on: tone kept",
         R"(<BoomCurlState stateVersion="1"><PARAM id="tone" value="5000"/><PARAM id="toneon" value="1"/></BoomCurlState>)",
         5000.0f, 1.0f},
        {"version 1 without toneon: tone opened",
         R"(<BoomCurlState stateVersion="1"><PARAM id="tone" value="5000"/></BoomCurlState>)", 16000.0f,
         0.0f},
        {"version 2: nothing rewritten",
         R"(<BoomCurlState stateVersion="2"><PARAM id="tone" value="5000"/><PARAM id="toneon" value="0"/></BoomCurlState>)",
         5000.0f, 0.0f},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.what);
        BoomCurlAudioProcessor p;
        load(p, blockFor(row.xml));
        EXPECT_NEAR(plain(p, "tone"), row.tone, 1e-2f);
        EXPECT_EQ(plain(p, "toneon"), row.toneon);
    }
}

TEST(State, SavedBlockLayout)
{
    BoomCurlAudioProcessor p;
    // Program 1 rather than the initial 0, so the saved attribute shows that the selection was
    // really written.
    p.setCurrentProgram(1);
    juce::MemoryBlock block;
    p.getStateInformation(block);

    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // Nine bytes surround the XML text: four of magic, four of length and a closing zero.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(juce::String::fromUTF8((const char*)bytes, 4), "VC2!");
    // The length counts the text alone, stored in little-endian order: a block of 109 bytes holds
    // the number 100.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32)block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("program"), 1);
    EXPECT_EQ(xml->getIntAttribute("stateVersion"), 2);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1)->getTagName(), "QuillonSession");
    EXPECT_EQ(xml->getNumChildElements(), 14); // 13 parameters, then the session

    // Loading and saving again: still version 2, session still last.
    BoomCurlAudioProcessor q;
    // The loaded state already contains a session element. If saving added a second one beside it,
    // the count would be 15 instead of 14.
    load(q, block);
    juce::MemoryBlock again;
    q.getStateInformation(again);
    const auto xml2 = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int)again.getSize());
    EXPECT_EQ(xml2->getIntAttribute("stateVersion"), 2);
    EXPECT_EQ(xml2->getChildElement(xml2->getNumChildElements() - 1)->getTagName(), "QuillonSession");
    EXPECT_EQ(xml2->getNumChildElements(), 14);
}

TEST(State, ProgramAndSession)
{
    // Without a session block, the session starts on the factory preset of the saved program.
    BoomCurlAudioProcessor p;
    load(
        p,
        blockFor(
            R"(<BoomCurlState stateVersion="2" program="5"><PARAM id="amount" value="12"/></BoomCurlState>)"));
    // The stored program 5 is limited to the last one, 1.
    EXPECT_EQ(p.getCurrentProgram(), 1);
    EXPECT_EQ(p.getSession().getDisplayName(), "Original");
    // The state has "amount" at 12 while the baseline of "Original" has 80, so the session counts
    // as edited.
    EXPECT_TRUE(p.getSession().isEdited());

    // With one, slots and names come back.
    p.getSession().selectSlot(1);
    juce::MemoryBlock block;
    p.getStateInformation(block);
    BoomCurlAudioProcessor q;
    load(q, block);
    EXPECT_EQ(q.getSession().getActiveSlot(), 1);
    EXPECT_EQ(q.getSession().getDisplayName(), "Original");
    EXPECT_NEAR(plain(q, "amount"), 12.0f, 1e-3f);
}

TEST(State, LengthFieldBeyondTheBlockReadsWhatIsThere)
{
    auto block =
        blockFor(R"(<BoomCurlState stateVersion="2"><PARAM id="amount" value="33"/></BoomCurlState>)");
    // The second 32-bit word, right after the magic. It is made to claim 1000 bytes more than the
    // whole block, and the value must still load from the bytes that are there.
    auto* length = static_cast<juce::uint32*>(block.getData()) + 1;
    *length = juce::ByteOrder::swapIfBigEndian((juce::uint32)block.getSize() + 1000);
    BoomCurlAudioProcessor p;
    load(p, block);
    EXPECT_NEAR(plain(p, "amount"), 33.0f, 1e-3f);
}

TEST(State, MalformedBlocksChangeNothing)
{
    // Starts away from the initial program and slot, so a reset to defaults would show up as a
    // difference too.
    BoomCurlAudioProcessor p;
    p.setCurrentProgram(1);
    p.getSession().selectSlot(1);
    juce::MemoryBlock before;
    p.getStateInformation(before);

    // A block that would load if left alone, with another program and another amount. A variant
    // made from it that got through would change the state.
    const auto valid = blockFor(
        R"(<BoomCurlState stateVersion="2" program="0"><PARAM id="amount" value="3"/></BoomCurlState>)");
    // Works on a copy and alters nothing but the length field, leaving magic and text intact.
    const auto withLength = [&](juce::uint32 length)
    {
        auto b = valid;
        static_cast<juce::uint32*>(b.getData())[1] = juce::ByteOrder::swapIfBigEndian(length);
        return b;
    };
    auto wrongMagic = valid;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock badXml;
    badXml.append("VC2!", 4);
    // 11 bytes of cut-off text plus the closing zero. The frame itself is consistent, so it is the
    // XML that has to be refused.
    const juce::uint32 n = 12;
    badXml.append(&n, 4);
    badXml.append("<BoomCurlSt", 11);
    badXml.append("\0", 1);

    // Text that ends inside a multi-byte UTF-8 sequence (the framework's parser would read past it).
    juce::MemoryBlock badUtf8;
    badUtf8.append("VC2!", 4);
    const juce::String head = "<BoomCurlState program=\"1";
    // The 2 stands for the lead byte appended below and the closing zero.
    const juce::uint32 m = (juce::uint32)head.getNumBytesAsUTF8() + 2;
    badUtf8.append(&m, 4);
    badUtf8.append(head.toRawUTF8(), head.getNumBytesAsUTF8());
    // 0xE5 opens a three-byte sequence, but a zero follows in place of the two continuation bytes.
    badUtf8.append("\xe5\0", 2);

    // Wraps the body in a proper current root, so the refusal has to come from the body: its depth
    // or its size.
    const auto inRoot = [](const juce::String& body)
    { return "<BoomCurlState stateVersion=\"2\">" + body + "</BoomCurlState>"; };
    // The numbers sit just past what is accepted: 40 nested levels against 32, and 5 MiB of
    // padding against 4 MiB. The length 0x80000010 turns negative if read as a signed 32-bit
    // number.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        {"garbage", juce::MemoryBlock("not a state block at all", 24)},
        {"empty", juce::MemoryBlock()},
        {"a real state cut in half", juce::MemoryBlock(before.getData(), before.getSize() / 2)},
        {"invalid UTF-8", badUtf8},
        {"short", juce::MemoryBlock(valid.getData(), 8)},
        {"wrong magic", wrongMagic},
        {"zero length", withLength(0)},
        {"top bit set", withLength(0x80000010u)},
        {"bad XML", badXml},
        {"foreign root", blockFor(R"(<OtherPlugin stateVersion="2"/>)")},
        {"root tag in lower case",
         rawBlockFor(R"(<boomcurlstate stateVersion="2"><PARAM id="amount" value="80"/></boomcurlstate>)")},
        {"nested deeper than 32 levels", rawBlockFor(inRoot(juce::String::repeatedString("<a>", 40) +
                                                            juce::String::repeatedString("</a>", 40)))},
        {"larger than 4 MiB", rawBlockFor(inRoot("<PARAM id=\"amount\" value=\"80\" pad=\"" +
                                                 juce::String::repeatedString("x", 5 << 20) + "\"/>"))},
    };
    for (const auto& [what, block] : cases)
    {
        // The empty case is passed as a null pointer with size 0.
        p.setStateInformation(block.getSize() > 0 ? block.getData() : nullptr, (int)block.getSize());
        juce::MemoryBlock after;
        p.getStateInformation(after);
        // Compares the complete saved block byte for byte, which covers parameters, program, slots
        // and preset names in one go.
        EXPECT_EQ(after, before) << what;
    }
}

// What comes from outside is parsed only when it is strictly UTF-8: the framework's strings overrun their
// buffer on an overlong sequence (found by the session-tree fuzzer).
TEST(State, OnlyStrictUtf8IsParsed)
{
    const std::pair<const char*, bool> table[] = {
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8", true}, // 2, 3 and 4-byte forms
        {"\xed\x9f\xbf \xf4\x8f\xbf\xbf", true},             // last before the surrogates, U+10FFFF
        {"\xc0\xae", false},                                 // overlong '.'
        {"\xe0\x99\x96", false},                             // overlong 3-byte form
        {"\xf0\x8f\xbf\xbf", false},                         // overlong 4-byte form
        {"\xed\xa0\x80", false},                             // a surrogate
        {"\xf4\x90\x80\x80", false},                         // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},                     // 5-byte form
        {"\x80", false},                                     // continuation first
        {"ab\xe2\x82", false},                               // cut off at the end
    };
    for (const auto& [text, valid] : table)
    {
        // strlen gives the full length here because no row contains a zero byte.
        EXPECT_EQ(qs::isStrictUtf8(text, (int)std::strlen(text)), valid) << text;
        // The text goes into an attribute of an otherwise well-formed document, so a refusal by
        // the parser can only be due to the encoding.
        std::string doc = std::string("<a b=\"") + text + "\"/>";
        EXPECT_EQ(qs::parseXmlSafely(doc.data(), (int)doc.size()) != nullptr, valid) << text;
    }
}

// The editor claims the intro on the message thread while the host saves and restores states on its own.
TEST(State, IntroFlagAgainstHostThreads)
{
    BoomCurlAudioProcessor p;
    juce::MemoryBlock saved;
    // Taken before the first claim, so loading it makes the intro available again.
    p.getStateInformation(saved);
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            juce::MemoryBlock block;
            // 300 saves, with a load on every third round (0, 3, up to 297), which makes 100
            // loads.
            for (int i = 0; i < 300; ++i)
            {
                p.getStateInformation(block);
                if (i % 3 == 0)
                    load(p, saved); // a state saved before the intro: not played
            }
            done = true;
        });
    // May go above 1, because a load after a successful claim lets the next claim succeed again.
    int claimed = 0;
    while (!done)
        claimed += p.claimIntro() ? 1 : 0;
    // The join comes before the last check, as a load between its two claims could let both
    // succeed.
    host.join();
    EXPECT_GE(claimed, 1);
    // Whether the first claim succeeds depends on how the threads interleaved; two successes in a
    // row are impossible once no load can come between them.
    EXPECT_FALSE(p.claimIntro() && p.claimIntro()) << "claimed once, then played";
}
