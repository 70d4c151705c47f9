// The right-click help: the texts, the explanation item's two-coloured layout, the menus' items, the reset
// with its gesture, and results that arrive for a panel that has gone.
#include "funview/HelpMenus.h"
#include "funview/LearnMoreItem.h"
#include "plugin/PluginProcessor.h"
#include "support/LearnMoreRuns.h"
#include "support/Messages.h"
#include "ui/Fonts.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using bclearn::ExplainedPart;
using bclearn::HelpPairs;
using bclearn::LearnMoreItem;

namespace
{
// The two colours the item gives its text: the layout test compares them with each coloured piece,
// and the paint test uses them to decide whether a run is a term or plain text.
const juce::Colour termColour(LearnMoreItem::termColourArgb), textColour(LearnMoreItem::textColourArgb);

using testsupport::colouredPieces;

// The menu's items in order, as (id, text, enabled, ticked, custom) rows.
struct Row
{
    int id;
    juce::String text;
    bool separator, enabled, ticked, custom;
};
// Flattens the menu in display order so tests can check items by index. The iterator does not
// descend into submenus unless asked to, so only top-level items become rows; separators are rows
// too and count towards the sizes tested below.
std::vector<Row> rows(const juce::PopupMenu& menu)
{
    std::vector<Row> result;
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        result.push_back({item.itemID, item.text, item.isSeparator, item.isEnabled, item.isTicked,
                          item.customComponent != nullptr});
    }
    return result;
}

// Returns the first explanation item, or null if there is none. The pointer is borrowed: the
// menu's item keeps the component alive, so the menu must outlive its use.
LearnMoreItem* learnMoreItemOf(const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (auto* item = dynamic_cast<LearnMoreItem*>(it.getItem().customComponent.get()))
            return item;
    return nullptr;
}

// A header is drawn by a custom component and is disabled, but still carries its text in the item.
// Having a custom component is not enough to tell it apart, because the explanation's row has one
// as well.
bool isHeader(const Row& row, const juce::String& text)
{
    return row.custom && !row.enabled && row.text == text && !row.separator;
}
} // namespace

TEST(HelpTexts, SentencesByControlIdAndExplanations)
{
    // The position in this array is the control id, so the order matters: id 1 is the input
    // sentence that the knob menu test uses further down.
    const char* const expected[] = {
        "How many folds the wavefold generates.",
        "How much input goes into the compression.",
        "How much the input gets compressed before the wavefold.",
        "Frequencies below the selected value won't be affected by the processing.",
        "Which frequencies get cut.",
        "Add or take out sub frequencies.",
        "How much of the processed sound gets mixed with the original sound.",
        "How much volume goes out of the plugin.",
    };
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(bclearn::helpSentence(id), juce::String(expected[id])) << id;
    // -1 and 8 are the nearest ids outside 0..7. Unknown ids must give an empty string, which a
    // caller can treat as having no sentence.
    for (int id : {-6, -1, 8, 1000})
        EXPECT_TRUE(bclearn::helpSentence(id).isEmpty()) << id;

    struct Case
    {
        ExplainedPart part;
        const char* title;
        std::vector<std::pair<const char*, const char*>> pairs;
    };
    // An empty term marks an explanation that is a single plain text; the parts with two states
    // have one pair per state, in the order they are shown.
    const Case cases[] = {
        {ExplainedPart::cable,
         "Bypass",
         {{"", "Unplug the cable to bypass the plugin. Plug it back in to activate it."}}},
        {ExplainedPart::modeToggle,
         "Unipolar / Bipolar",
         {{"Unipolar", "Wavefold variation A."}, {"Bipolar", "Wavefold variation B."}}},
        {ExplainedPart::softClipToggle, "Soft clip", {{"", "Turns soft clipping on or off."}}},
        {ExplainedPart::phaseToggle,
         "Linear phase / Low latency",
         {{"Linear phase", "High-quality EQ (recommended for sound design and rendering)."},
          {"Low latency", "Low-quality, low-latency EQ (not recommended for final rendering)."}}},
    };
    for (const auto& c : cases)
    {
        const auto explanation = bclearn::explanationOf(c.part);
        EXPECT_EQ(explanation.title, juce::String(c.title));
        // The sizes must match before the loop runs, since it indexes the explanation's pairs by
        // the expected count.
        ASSERT_EQ(explanation.pairs.size(), c.pairs.size()) << c.title;
        for (size_t i = 0; i < c.pairs.size(); ++i)
        {
            EXPECT_EQ(explanation.pairs[i].term, juce::String(c.pairs[i].first));
            EXPECT_EQ(explanation.pairs[i].text, juce::String(c.pairs[i].second));
        }
    }
}

TEST(LearnMoreItem, TermsAndTextsInTheirColoursWithTheSeparator)
{
    // The dash is given as UTF-8 bytes and decoded explicitly, because a juce::String made from a
    // plain char pointer expects ASCII.
    const auto dash = juce::String::fromUTF8("\xe2\x80\x94");
    EXPECT_EQ(LearnMoreItem::separator, " " + dash + " ");

    // Two paragraphs: term + " — " in the term colour, the text in the text colour, each.
    LearnMoreItem mode(bclearn::explanationOf(ExplainedPart::modeToggle).pairs);
    // The whole string fixes the joins: one line break between the paragraphs and none after the
    // last.
    EXPECT_EQ(mode.getText().getText(),
              "Unipolar " + dash + " Wavefold variation A.\nBipolar " + dash + " Wavefold variation B.");
    // The expected pieces carry neither the space after the dash nor the paragraph break, although
    // the full text above has both.
    const std::vector<std::pair<juce::Colour, juce::String>> expected = {
        {termColour, "Unipolar " + dash},
        {textColour, "Wavefold variation A."},
        {termColour, "Bipolar " + dash},
        {textColour, "Wavefold variation B."}};
    EXPECT_EQ(colouredPieces(mode), expected);
    // The second paragraph starts a line of its own.
    ASSERT_GE(mode.getLayout().getNumLines(), 2);
    bool bipolarStartsALine = false;
    // For each laid-out line, takes the text from that line's first character to the very end, so
    // the check succeeds only if a line begins with the second term. Leading white space is
    // trimmed in case the range starts at the break.
    for (int l = 0; l < mode.getLayout().getNumLines(); ++l)
        bipolarStartsALine |= mode.getText()
                                  .getText()
                                  .substring(mode.getLayout().getLine(l).stringRange.getStart())
                                  .trimStart()
                                  .startsWith("Bipolar");
    EXPECT_TRUE(bipolarStartsALine);

    // A pair without a term: the text alone, no separator.
    LearnMoreItem cable(bclearn::explanationOf(ExplainedPart::cable).pairs);
    EXPECT_FALSE(cable.getText().getText().contains(dash));
    const auto pieces = colouredPieces(cable);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].first, textColour);
    // Line breaks are turned into spaces so the comparison does not depend on where the text
    // wraps.
    EXPECT_EQ(pieces[0].second.replace("\n", " "),
              "Unplug the cable to bypass the plugin. Plug it back in to activate it.");

    // Every attribute uses the item's font: the menu font at 0.88 of its height.
    const auto menuFont = bcui::LookAndFeel().getPopupMenuFont();
    EXPECT_FLOAT_EQ(mode.getFont().getHeight(), menuFont.getHeight() * 0.88f);
    for (int i = 0; i < mode.getText().getNumAttributes(); ++i)
        EXPECT_EQ(mode.getText().getAttribute(i).font, mode.getFont());
    EXPECT_EQ(mode.getText().getLineSpacing(), 2.0f);
}

TEST(LearnMoreItem, WrapsAt236AndMeasuresItsLayout)
{
    struct Case
    {
        HelpPairs pairs;
        int minLines;
    };
    // The line counts are lower bounds, as the exact wrapping depends on the font's widths. The
    // last case needs at least 4: two paragraphs, each too long for one line.
    const Case cases[] = {
        {{{{}, "Which frequencies get cut."}}, 1},
        {{{{}, bclearn::helpSentence(3)}}, 2},
        {bclearn::explanationOf(ExplainedPart::phaseToggle).pairs, 4},
    };
    for (const auto& c : cases)
    {
        LearnMoreItem item(c.pairs);
        const auto& layout = item.getLayout();
        EXPECT_GE(layout.getNumLines(), c.minLines) << item.getText().getText();
        // Half a unit above the wrap width of 236 allows for rounding in the glyph positions.
        for (int l = 0; l < layout.getNumLines(); ++l)
            EXPECT_LE(layout.getLine(l).getLineBoundsX().getEnd(), 236.5f) << l;

        int w = 0, h = 0;
        item.getIdealSize(w, h);
        // The width is the 236 of text plus 10 on the left and 14 on the right. In height, 2 of
        // the 12 extra units lie above the text and the other 10, plus whatever the rounding up
        // adds, below it.
        EXPECT_EQ(w, 260);
        EXPECT_EQ(h, (int)std::ceil(layout.getHeight()) + 12);
        EXPECT_EQ(item.getLayoutArea(), juce::Rectangle<float>(10.0f, 2.0f, 236.0f, layout.getHeight()));

        // Line spacing 2: the same text laid out without it is 2 units shorter per line break.
        auto tight = item.getText();
        // This is a copy, so removing the spacing leaves the item's own text untouched.
        tight.setLineSpacing(0.0f);
        juce::TextLayout tightLayout;
        tightLayout.createLayout(tight, 236.0f, 1.0e6f);
        // Both layouts must wrap into the same number of lines, or the height difference would
        // contain whole lines and not just spacing.
        ASSERT_EQ(tightLayout.getNumLines(), layout.getNumLines());
        // Together the two bounds accept spacing counted per gap or per line. With 4 lines the
        // difference must lie within 8 ± 2.01 and above 5.99, so both 6 (three gaps) and 8 (four
        // lines) pass, while a missing spacing gives 0 and fails.
        EXPECT_NEAR(layout.getHeight() - tightLayout.getHeight(), 2.0f * (float)layout.getNumLines(), 2.01f);
        EXPECT_GT(layout.getHeight() - tightLayout.getHeight(),
                  2.0f * (float)(layout.getNumLines() - 1) - 0.01f);
    }
}

TEST(LearnMoreItem, PaintsTermsDarkerThanTextsInsideItsArea)
{
    LearnMoreItem item(bclearn::explanationOf(ExplainedPart::modeToggle).pairs);
    int w = 0, h = 0;
    item.getIdealSize(w, h);
    item.setSize(w, h);
    // The image starts fully transparent, so any pixel with alpha was painted by the item.
    juce::Image image(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(image);
        item.paint(g);
    }
    // Darkest pixel over each coloured piece's glyphs: the term's reach its colour, the text's never
    // go darker than theirs.
    const auto area = item.getLayoutArea();
    // Starting at 255 makes a colour with no solid pixels fail its upper bound below, so an item
    // that paints nothing cannot pass.
    int darkestTerm = 255, darkestText = 255, outside = 0;
    for (int l = 0; l < item.getLayout().getNumLines(); ++l)
    {
        const auto& line = item.getLayout().getLine(l);
        for (auto* run : line.runs)
        {
            // Run positions are relative to their line and the line's origin to the layout, so
            // both are added to the area's corner. The origin's y is the baseline: the ascent goes
            // up from it and the descent down.
            const auto x0 = area.getX() + line.lineOrigin.x + run->getRunBoundsX().getStart();
            const auto x1 = area.getX() + line.lineOrigin.x + run->getRunBoundsX().getEnd();
            const auto y0 = area.getY() + line.lineOrigin.y - line.ascent;
            const auto y1 = area.getY() + line.lineOrigin.y + line.descent;
            for (int y = (int)y0 + 1; y < (int)y1; ++y)
                for (int x = (int)x0 + 1; x < (int)x1; ++x)
                {
                    const auto c = image.getPixelAt(x, y);
                    // Only nearly opaque pixels count; the soft edges of glyphs do not show the
                    // run's full colour.
                    if (c.getAlpha() < 250)
                        continue;
                    auto& darkest = run->colour == termColour ? darkestTerm : darkestText;
                    darkest = std::min(darkest, (int)c.getRed());
                }
        }
    }
    // One unit around the area is tolerated for antialiasing that spills over its edge.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!area.expanded(1.0f).contains((float)x, (float)y) && image.getPixelAt(x, y).getAlpha() > 0)
                ++outside;
    // The limits are on the red channel: a term must reach 32 or darker, and the text's darkest
    // pixel must lie between 90 and 94. The text has a lower limit too, so that drawing it in the
    // term's colour fails.
    EXPECT_LE(darkestTerm, 0x1e + 2);
    EXPECT_GE(darkestText, 0x5c - 2);
    EXPECT_LE(darkestText, 0x5c + 2);
    EXPECT_EQ(outside, 0);

    EXPECT_FALSE(item.isTriggeredAutomatically()); // a click neither chooses it nor closes the menu
}

TEST(HelpMenus, ParameterAndExplanationMenus)
{
    // A knob's: title, reset, the "Learn more" block with its sentence.
    const auto knob = bclearn::buildHelpMenu("Input", true, {{{}, bclearn::helpSentence(1)}});
    auto r = rows(knob);
    // Separators and headers count: header, separator, reset, separator, header, explanation.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_TRUE(isHeader(r[0], "Input"));
    EXPECT_TRUE(r[1].separator);
    EXPECT_EQ(r[2].id, 1);
    EXPECT_EQ(r[2].text, "Reset to default");
    EXPECT_TRUE(r[2].enabled);
    EXPECT_FALSE(r[2].ticked);
    EXPECT_FALSE(r[2].custom);
    EXPECT_TRUE(r[3].separator);
    EXPECT_TRUE(isHeader(r[4], "Learn more"));
    EXPECT_EQ(r[5].id, 2);
    EXPECT_EQ(r[5].text, "Learn more");
    auto* item = learnMoreItemOf(knob);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getPairs().size(), 1u);
    EXPECT_EQ(item->getPairs()[0].text, bclearn::helpSentence(1));

    // Without a sentence: no "Learn more" block.
    r = rows(bclearn::buildHelpMenu("Something", true, {}));
    // Empty pairs drop the second separator, its header and the explanation together, taking the
    // menu from 6 rows to 3.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].text, "Reset to default");

    // The cable's and the toggles': no reset, just the explanation.
    for (auto part : {ExplainedPart::cable, ExplainedPart::modeToggle, ExplainedPart::softClipToggle,
                      ExplainedPart::phaseToggle})
    {
        const auto explanation = bclearn::explanationOf(part);
        const auto menu = bclearn::buildHelpMenu(explanation.title, false, explanation.pairs);
        r = rows(menu);
        ASSERT_EQ(r.size(), 4u) << explanation.title;
        EXPECT_TRUE(isHeader(r[0], explanation.title));
        EXPECT_TRUE(r[1].separator);
        EXPECT_TRUE(isHeader(r[2], "Learn more"));
        // The explanation keeps id 2 even with no reset before it, so ids do not shift with the
        // menu's contents.
        EXPECT_EQ(r[3].id, 2);
        for (const auto& row : r)
            EXPECT_NE(row.text, "Reset to default");
        ASSERT_NE(learnMoreItemOf(menu), nullptr);
        EXPECT_EQ(learnMoreItemOf(menu)->getPairs().size(), explanation.pairs.size());
    }
}

TEST(HelpMenus, DiscMenuTicksAndIsWideEnoughForItsTicks)
{
    // All four combinations are built, so swapped flags or a tick that follows the wrong one would
    // show.
    for (bool reflections : {false, true})
        for (bool spin : {false, true})
        {
            const auto menu = bclearn::buildDiscMenu(reflections, spin);
            const auto r = rows(menu);
            ASSERT_EQ(r.size(), 4u);
            EXPECT_TRUE(isHeader(r[0], "CD"));
            EXPECT_TRUE(r[1].separator);
            // Ids 1 and 2 stand for the two toggles here, but for the reset and the explanation in
            // the help menus, so a result has meaning only together with the menu it came from.
            EXPECT_EQ(r[2].id, 1);
            EXPECT_EQ(r[2].text, "Sound bends the reflections");
            EXPECT_EQ(r[2].ticked, reflections);
            EXPECT_EQ(r[3].id, 2);
            EXPECT_EQ(r[3].text, "Wavefold spins the disc");
            EXPECT_EQ(r[3].ticked, spin);
        }

    // A ticked item's text is drawn in the item's width less 26 and the 18 of the tick column: the menu is
    // at least that much wider than its longest ticked text, so the text is not cut.
    bcui::LookAndFeel lnf;
    const auto longest = std::ceil(lnf.getPopupMenuFont().getStringWidthFloat("Sound bends the reflections"));
    const int width = bclearn::minimumMenuWidth(bclearn::buildDiscMenu(true, true));
    EXPECT_GE(width - 26 - 18, (int)longest);
    // Without a ticked item there is no tick column to make room for, and the minimum is 0.
    EXPECT_EQ(bclearn::minimumMenuWidth(bclearn::buildDiscMenu(false, false)), 0);
    // Drawn at that width, the text ends in its full length (no ellipsis): the pixels right of the text's
    // end and left of the tick stay empty.
    juce::PopupMenu::Item ticked("Sound bends the reflections");
    ticked.isTicked = true;
    juce::Image cut(juce::Image::ARGB, width, 28, true), full(juce::Image::ARGB, width + 200, 28, true);
    {
        juce::Graphics g(cut);
        lnf.drawPopupMenuItemWithOptions(g, {0, 0, width, 28}, false, ticked, {});
        juce::Graphics g2(full);
        // The same item is reused, so the tick is cleared only after the narrow image has been
        // drawn. The wide one then shows the bare text with 200 units to spare.
        ticked.isTicked = false;
        lnf.drawPopupMenuItemWithOptions(g2, {0, 0, width + 200, 28}, false, ticked, {});
    }
    // The text's pixels are the same as those of the same text drawn with all the room it wants.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 14 + (int)longest; ++x)
            ASSERT_EQ(cut.getPixelAt(x, y).getARGB(), full.getPixelAt(x, y).getARGB()) << x << "," << y;
}

TEST(HelpMenus, ResetToDefaultIsOneGestureAndOneUndoStep)
{
    BoomCurlAudioProcessor processor;
    auto* drive = processor.parameters.getParameter("drive");
    ASSERT_NE(drive, nullptr);

    // Records each gesture callback with the parameter's value at that moment. The callback itself
    // passes only an index and a flag, so the value is read through p, which must be set before
    // the listener is added.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        std::vector<std::pair<bool, float>> events; // (begin, value at the time)
        juce::RangedAudioParameter* p = nullptr;
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override
        {
            events.emplace_back(starting, p->getValue());
        }
    } gestures;
    gestures.p = drive;

    drive->setValueNotifyingHost(0.9f);
    deliverPendingMessages();
    // The set-up change to 0.9 must leave nothing to undo; any step found after the reset is then
    // the reset's own.
    ASSERT_FALSE(processor.getSession().canUndo());
    drive->addListener(&gestures);
    EXPECT_TRUE(bclearn::resetToDefault(drive));
    // The listener is a local that is destroyed before the processor, so it has to be removed or
    // the parameter would keep a dangling pointer. Removing it here also keeps the later undo out
    // of the recorded events.
    drive->removeListener(&gestures);
    deliverPendingMessages();

    EXPECT_FLOAT_EQ(drive->getValue(), drive->getDefaultValue());
    ASSERT_EQ(gestures.events.size(), 2u);
    EXPECT_TRUE(gestures.events[0].first);
    EXPECT_FLOAT_EQ(gestures.events[0].second, 0.9f); // begun before the change
    EXPECT_FALSE(gestures.events[1].first);
    EXPECT_FLOAT_EQ(gestures.events[1].second, drive->getDefaultValue()); // ended after it

    ASSERT_TRUE(processor.getSession().canUndo());
    processor.getSession().undo();
    deliverPendingMessages();
    EXPECT_NEAR(drive->getValue(), 0.9f, 1.0e-3f);
    // A single undo brought back 0.9 and used up the history, so the whole reset was one step.
    EXPECT_FALSE(processor.getSession().canUndo());

    // A null parameter is refused with false, so callers can pass on a failed lookup.
    EXPECT_FALSE(bclearn::resetToDefault(nullptr));
}

TEST(HelpMenus, ResultsReachOnlyALivingComponent)
{
    auto component = std::make_unique<juce::Component>();
    std::vector<int> results;
    // The handler holds references to the component and to the results, so the results vector is
    // declared first and outlives it.
    const auto handler = bclearn::whileAlive(*component, [&](int r) { results.push_back(r); });
    handler(1);
    // 0 is what JUCE reports for a menu dismissed without a choice; it is passed on like any other
    // result.
    handler(0);
    component.reset();
    // The value 1 got through earlier, so only the component's destruction can explain its being
    // dropped now.
    handler(1);
    handler(2);
    EXPECT_EQ(results, (std::vector<int>{1, 0}));
}
