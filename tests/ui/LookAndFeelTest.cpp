// The look-and-feel's popup menus (sizes, pixels), its colours, the embedded fonts and the shared colours.
#include "ui/LookAndFeel.h"
#include "ui/Fonts.h"
#include "ui/SharedVisuals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// GoogleTest builds a new Menus for each TEST_F, so a change to lnf or options cannot leak into
// another test. Both helpers call lnf directly with the default options, so sizes and pixels are
// checked without opening a menu window.
struct Menus : ::testing::Test
{
    bcui::LookAndFeel lnf;
    juce::PopupMenu::Options options;

    // The look-and-feel writes its answer into w and h by reference; the result carries the width
    // as x and the height as y. The 0 is the standard item height, meaning that none is given.
    juce::Point<int> itemSize(const juce::String& text, bool separator = false)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSizeWithOptions(text, separator, 0, w, h, options);
        return {w, h};
    }

    // One item drawn over transparent pixels.
    juce::Image drawItem(const juce::PopupMenu::Item& item, bool highlighted, int w = 220, int h = 28)
    {
        // Cleared to transparent, so a pixel's alpha alone tells whether the item drew there.
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        lnf.drawPopupMenuItemWithOptions(g, {0, 0, w, h}, highlighted, item, options);
        return image;
    }
};

// Looks at columns from (included) to to (excluded) over the full height. Only alpha is tested,
// not colour, so a highlight would count as well: callers draw the item unhighlighted. Alpha up to
// 40 passes as empty, which tolerates faint antialiasing.
bool hasDarkPixelInColumns(const juce::Image& image, int from, int to)
{
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getAlpha() > 40)
                return true;
    return false;
}
} // namespace

TEST_F(Menus, IdealSizes)
{
    EXPECT_EQ(itemSize({}, true), juce::Point<int>(50, 9));
    // One letter is far narrower than the minimum, so this is the floor: 112 for the text plus 30
    // around it.
    EXPECT_EQ(itemSize("W"), juce::Point<int>(142, 28));

    // The text width is rounded up before the 30 is added: 200.2 becomes 201 and gives 231, where
    // rounding to nearest would give 230.
    EXPECT_EQ(bcui::LookAndFeel::menuWidthForText(200.2f), 231);
    EXPECT_EQ(bcui::LookAndFeel::menuWidthForText(200.0f), 230);
    EXPECT_EQ(bcui::LookAndFeel::menuWidthForText(111.9f), 142);

    const juce::String longText = "Save the current settings as a new user preset";
    const float measured = bcui::menuFont().getStringWidthFloat(longText);
    // At 112 or less the minimum width would decide the size, and the next check would say nothing
    // about the measured text.
    ASSERT_GT(measured, 112.0f);
    EXPECT_EQ(itemSize(longText).x, (int)std::ceil(measured) + 30);

    int w = 0, h = 0;
    lnf.getIdealPopupMenuSectionHeaderSizeWithOptions("Factory", w, h, options);
    EXPECT_EQ(juce::Point<int>(w, h), juce::Point<int>(142, 26));

    // A header added to a menu measures itself through the look-and-feel it is shown with.
    juce::PopupMenu menu;
    bcui::addSectionHeader(menu, "User presets");
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    // Still owned by the menu's item, so the pointer is good only while the menu lives.
    auto* header = it.getItem().customComponent.get();
    ASSERT_NE(header, nullptr);
    // The header has no parent to inherit a look-and-feel from, so it is given one for the
    // measurement and released from it afterwards.
    header->setLookAndFeel(&lnf);
    header->getIdealSize(w, h);
    header->setLookAndFeel(nullptr);
    EXPECT_EQ(h, 26);
    EXPECT_FALSE(it.getItem().isEnabled);
}

TEST_F(Menus, HighlightOnlyOnEnabledItems)
{
    juce::PopupMenu::Item item("Reset");
    // A point near the top left corner, inside the highlight but clear of the text, so it shows
    // the highlight or nothing.
    const auto highlightedPixel = [](const juce::Image& image) { return image.getPixelAt(6, 4); };

    const auto enabled = drawItem(item, true);
    EXPECT_EQ(highlightedPixel(enabled).getARGB(), 0xfff0f0f0u);

    item.isEnabled = false;
    // Still drawn with highlighted set to true: the item's own enabled state has to suppress the
    // highlight.
    const auto disabled = drawItem(item, true);
    EXPECT_EQ(highlightedPixel(disabled).getAlpha(), 0); // no highlight
    // Its text is grey, not black.
    bool grey = false, black = false;
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = 0; x < disabled.getWidth(); ++x)
        {
            const auto c = disabled.getPixelAt(x, y);
            // Only fully covered pixels are judged, because the colour read back from a partly
            // transparent, premultiplied pixel is subject to rounding.
            if (c.getAlpha() == 255)
            {
                grey |= c.getRed() == 0x9f && c.getGreen() == 0x9f;
                black |= c.getRed() < 0x40;
            }
        }
    EXPECT_TRUE(grey);
    EXPECT_FALSE(black);
}

TEST_F(Menus, LongTickedTextStopsBeforeTheTickColumn)
{
    // The text must be too long for the 220 pixel item, otherwise the gap before the tick would be
    // empty without any shortening.
    juce::PopupMenu::Item item("A very long preset name that cannot possibly fit into this menu item at all");
    item.isTicked = true;
    const int w = 220;
    const auto image = drawItem(item, false, w);
    EXPECT_TRUE(hasDarkPixelInColumns(image, 14, 40));          // the text
    // With w = 220 the gap checked is columns 190 to 194, and the tick is then looked for in
    // columns 195 to 206.
    EXPECT_FALSE(hasDarkPixelInColumns(image, w - 30, w - 25)); // 18 reserved + 12 margin, before the tick
    EXPECT_TRUE(hasDarkPixelInColumns(image, w - 25, w - 13));  // the tick (its stroke starts at w - 23.5)

    // A separator is one grey line and nothing else.
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    // Passed as highlighted, so the empty pixels checked below also show that a separator takes no
    // highlight.
    const auto line = drawItem(separator, true, 100, 9);
    // The line is 1 unit thick centred on y = 4: half of rows 3 and 4 each.
    for (int y : {3, 4})
    {
        // Half coverage gives an alpha of about 128, and recovering the colour from premultiplied
        // bytes can be off by one, hence the tolerances.
        EXPECT_NEAR(line.getPixelAt(50, y).getRed(), 0xd7, 1);
        EXPECT_NEAR(line.getPixelAt(50, y).getAlpha(), 128, 2);
    }
    // Column 5 is empty because the line does not reach the item's left edge; row 1 is empty
    // because nothing is drawn above the line.
    EXPECT_EQ(line.getPixelAt(5, 4).getAlpha(), 0);
    EXPECT_EQ(line.getPixelAt(50, 1).getAlpha(), 0);
}

TEST(LookAndFeelColours, SetAtConstruction)
{
    bcui::LookAndFeel lnf;
    const std::pair<int, juce::uint32> table[] = {
        {juce::BubbleComponent::backgroundColourId, 0xff18181a},
        {juce::BubbleComponent::outlineColourId, 0xff18181a},
        {juce::TooltipWindow::textColourId, 0xfffcfcfc},
        {juce::PopupMenu::backgroundColourId, 0x00000000},
        {juce::PopupMenu::textColourId, 0xff000000},
        {juce::PopupMenu::headerTextColourId, 0xff9f9f9f},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xfff0f0f0},
        {juce::PopupMenu::highlightedTextColourId, 0xff000000},
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ(lnf.findColour(id).getARGB(), argb) << std::hex << id;
    juce::Component c;
    // The shadower is a temporary that is gone at the end of this statement, before the component
    // it was made for.
    EXPECT_NE(lnf.createDropShadowerForComponent(c), nullptr);
}

TEST(Fonts, EmbeddedTypefaces)
{
    const auto panel = bcui::panelFont(13.5f);
    // The framework on Windows names a face loaded from memory by its full name and gives it no style.
    EXPECT_TRUE(panel.getTypefacePtr()->getName().startsWith("Inter Display"))
        << panel.getTypefacePtr()->getName();
#if !JUCE_WINDOWS
    EXPECT_EQ(panel.getTypefacePtr()->getName(), "Inter Display");
    // Spaces are removed so that "Semi Bold" and "SemiBold" both match.
    EXPECT_EQ(panel.getTypefacePtr()->getStyle().removeCharacters(" "), "SemiBold");
#endif
    EXPECT_FLOAT_EQ(panel.getHeight(), 13.5f);
    // Compares typeface pointers: fonts of different heights must share one typeface object.
    EXPECT_EQ(bcui::panelFont(20.0f).getTypefacePtr(), panel.getTypefacePtr()); // decoded once

    const auto toolbar = bcui::EmbeddedFonts::toolbarTypeface();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->getName().startsWith("Inter")) << toolbar->getName();
    // Needed besides the name check, since "Inter Display" also starts with "Inter".
    EXPECT_NE(toolbar, panel.getTypefacePtr());
#if !JUCE_WINDOWS
    EXPECT_EQ(toolbar->getName(), "Inter");
    EXPECT_EQ(toolbar->getStyle(), "Medium");
#endif

    // Registered under their family names for the look-and-feel's font matching.
    bcui::LookAndFeel lnf;
    // Both spellings of the style must lead to the same shared typeface object, not merely to one
    // that looks alike.
    EXPECT_EQ(lnf.getTypefaceForFont(juce::Font("Inter Display", "SemiBold", 12.0f)), panel.getTypefacePtr());
    EXPECT_EQ(lnf.getTypefaceForFont(juce::Font("Inter Display", "Semi Bold", 12.0f)),
              panel.getTypefacePtr());
    EXPECT_EQ(lnf.getTypefaceForFont(juce::Font("Inter", "Medium", 12.0f)), toolbar);
    // A style that is not embedded gives null, not the nearest face of the family.
    EXPECT_EQ(bcui::EmbeddedFonts::find("Inter", "Black"), nullptr);

    const auto menu = bcui::menuFont();
    EXPECT_FLOAT_EQ(menu.getHeight(), 17.0f);
    EXPECT_TRUE(menu.getTypefacePtr()->getName().isNotEmpty()); // a face that draws
    EXPECT_GT(menu.getStringWidthFloat("Presets"), 0.0f);
    // The expected face depends on the fonts installed on the machine running the test, so each
    // case has its own check.
    if (juce::Font::findAllTypefaceNames().contains("Segoe UI"))
        EXPECT_EQ(menu.getTypefacePtr()->getName(), "Segoe UI");
    else
        EXPECT_EQ(menu.getTypefacePtr(), toolbar); // the embedded face, not the system's substitute
    std::cout << "menu font \"Segoe UI\" Regular resolves to " << menu.getTypefacePtr()->getName() << " "
              << menu.getTypefacePtr()->getStyle() << std::endl;
}

TEST(SharedColours, GenerationRisesOnceToOne)
{
    EXPECT_EQ(bcui::textColour().getARGB(), 0xff18181au);
    EXPECT_EQ(bcui::backgroundColour().getARGB(), 0xfff0f1f3u);
    // The generation is state shared by the whole process: this holds only if nothing run earlier
    // in it has called setUpSharedColours().
    EXPECT_EQ(bcui::colourGeneration(), 0u);
    bcui::setUpSharedColours();
    EXPECT_EQ(bcui::colourGeneration(), 1u);
    // A repeated call must leave the generation at 1.
    bcui::setUpSharedColours();
    EXPECT_EQ(bcui::colourGeneration(), 1u);
}
