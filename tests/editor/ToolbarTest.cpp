// The preset toolbar in the real editor, driven by real pointer events: enabled states and their pixels,
// tips and their timing, click and press semantics, the menus, A/B, the shortened name and the size menu.
#include "ToolbarWindow.h"

#include "plugin/Parameters.h"
#include "qs/TextFit.h"
#include "ui/EditorSettings.h"

#include <chrono>

namespace
{
using Toolbar = qs::Toolbar;
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");

// Visibility alone is not enough: a component can keep its visible flag while it has no parent and
// so is not on screen.
bool tipShowing(Toolbar& t)
{
    return t.getTip().isVisible() && t.getTip().getParentComponent() != nullptr;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One row of a menu in plain values, so that a whole menu can be compared as text through
// linesOf() and describe().
struct MenuLine
{
    juce::String text;
    int id;
    bool enabled, ticked, header;
};

// The iterator is told to descend into submenus, so their rows follow the parent row in the same
// flat list. A separator becomes "-" with id 0, and a row with a custom component is taken for a
// header.
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back({"-", 0, false, false, false});
        else
            lines.push_back(
                {item.text, item.itemID, item.isEnabled, item.isTicked, item.customComponent != nullptr});
    }
    return lines;
}

// Joins the rows with "|". A header gets "#" in front and no id, other rows get "=id" unless it is
// 0, then " off" if disabled and " v" if ticked. An enabled, ticked row "100%" with id 102 reads
// "100%=102 v".
juce::String describe(const std::vector<MenuLine>& lines)
{
    juce::StringArray parts;
    for (const auto& l : lines)
        parts.add((l.header ? "#" : "") + l.text + (l.id != 0 && !l.header ? "=" + juce::String(l.id) : "") +
                  (l.enabled || l.text == "-" || l.header ? "" : " off") + (l.ticked ? " v" : ""));
    return parts.joinIntoString("|");
}
} // namespace

TEST_F(ToolbarWindow, EmptyHistoriesDrawGreyIgnorePressesAndSayNothingToUndo)
{
    auto& t = toolbar();
    ASSERT_FALSE(session().canUndo());
    // Button bounds are in toolbar units, while the snapshot is taken at twice the size, so the
    // area is doubled and widened to whole pixels.
    const auto undoArea = (t.getButtonBounds(Toolbar::undoButton) * 2.0f).getSmallestIntegerContainer();
    const auto redoArea = (t.getButtonBounds(Toolbar::redoButton) * 2.0f).getSmallestIntegerContainer();
    {
        const auto image = snapshot(2.0f);
        EXPECT_GT(countPixels(image, undoArea, 0xffb4b4b9), 10);
        EXPECT_GT(countPixels(image, redoArea, 0xffb4b4b9), 10);
        EXPECT_EQ(countPixels(image, undoArea, 0xff3a3a3c), 0);
    }

    press(Toolbar::undoButton);
    EXPECT_EQ(t.getPressedButton(), 0) << "a disabled button takes no press";
    release();
    // Taken after the ignored press; compared again further down to show that hovering and tips
    // leave the session alone.
    const int changes = session().getChangeCount();

    // A press silences the tip for as long as the pointer stays on that button, so the pointer
    // leaves the strip before it hovers there again.
    xinput::moveTo({1500, 1100});
    hover(Toolbar::undoButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }));
    EXPECT_EQ(t.getTip().getText(), "Nothing to undo");
    hover(Toolbar::redoButton);
    // The text is part of the condition because the Undo tip may still be showing when the pointer
    // arrives; waiting for visibility alone could read the old text.
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t) && t.getTip().getText() == "Nothing to redo"; }));
    EXPECT_EQ(session().getChangeCount(), changes);

    // A turned control: Undo is drawn dark and names it.
    xinput::moveTo({1500, 1100});
    // The button is enabled some time after the parameter changes, hence the wait on the next line
    // rather than a direct check.
    turnParameter(boomcurl::ParamIds::drive, 0.8f);
    ASSERT_TRUE(xinput::waitFor([&] { return t.isButtonEnabled(Toolbar::undoButton); }));
    xinput::settle(300); // the hover fade has ended
    {
        const auto image = snapshot(2.0f);
        EXPECT_GT(countPixels(image, undoArea, 0xff3a3a3c), 10);
        EXPECT_EQ(countPixels(image, undoArea, 0xffb4b4b9), 0);
    }
    hover(Toolbar::undoButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }));
    EXPECT_EQ(t.getTip().getText(), "Undo " + parameterName(boomcurl::ParamIds::drive));

    xinput::moveTo({1500, 1100});
    xinput::settle();
    // Factory index 1 with no file. The load is an undo step of its own, on top of the turned
    // control, so the tip now names the preset instead.
    session().loadPreset({1, {}, "Original"});
    hover(Toolbar::undoButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }));
    EXPECT_EQ(t.getTip().getText(), "Undo Preset");

    // Clicking Undo goes back to the preset before.
    click(Toolbar::undoButton);
    EXPECT_EQ(session().getDisplayName(), "Full Reset");
}

TEST_F(ToolbarWindow, TipsFollowTheirTimingRules)
{
    auto& t = toolbar();
    auto start = std::chrono::steady_clock::now();
    hover(Toolbar::previousButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }, 3000));
    // Only the lower limit shows the delay: the clock starts before the pointer moves, so the
    // measured time includes the move and cannot come out shorter than the real wait.
    EXPECT_GE(secondsSince(start), 0.65);
    EXPECT_EQ(t.getTip().getText(), "Previous preset");

    // The next button's tip follows at once.
    start = std::chrono::steady_clock::now();
    hover(Toolbar::nextButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t) && t.getTip().getText() == "Next preset"; }));
    // 0.4 s lies below the 0.65 s that a first tip must take, so passing means that the delay was
    // skipped.
    EXPECT_LT(secondsSince(start), 0.4);

    // After a press no tip, not even while the mouse moves over the same button...
    xinput::button(1, true);
    xinput::button(1, false);
    xinput::settle();
    EXPECT_FALSE(tipShowing(t));
    // A small offset that stays on the same button but still produces a pointer movement.
    xinput::moveTo(t, centreOf(Toolbar::nextButton) + juce::Point<float>(3.0f, 2.0f));
    // Nearly twice the first tip's delay, so a tip that was merely late would have appeared by
    // now.
    xinput::settle(1200);
    EXPECT_FALSE(tipShowing(t));
    // ...until it moves to another button.
    hover(Toolbar::copyButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }, 3000));
    EXPECT_EQ(t.getTip().getText(), "Copy A to B");

    // The rightmost tip stays 4 pixels inside the editor's right edge, under the button.
    hover(Toolbar::moreButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t) && t.getTip().getText() == "More"; }));
    // The bounds are relative to the tip's parent. The toolbar is 30 units high, so a top edge of
    // 33 leaves 3 units below it.
    const auto tip = t.getTip().getBounds();
    EXPECT_EQ(tip.getRight(), t.getParentComponent()->getWidth() - 4);
    EXPECT_EQ(tip.getY(), 33);
    EXPECT_EQ(tip.getHeight(), 21);

    // Leaving the strip hides it.
    xinput::moveTo({1500, 1100});
    ASSERT_TRUE(xinput::waitFor([&] { return !tipShowing(t); }));
}

TEST_F(ToolbarWindow, ClicksActOnReleaseOverTheSameButtonMenusOnPress)
{
    auto& t = toolbar();
    const int changes = session().getChangeCount();
    const auto name = session().getDisplayName();
    // Pressed on one button and released on another: neither may act, so both the change count and
    // the name must stay as they were.
    press(Toolbar::previousButton);
    xinput::moveTo(t, centreOf(Toolbar::nameButton));
    xinput::settle();
    release();
    EXPECT_EQ(session().getChangeCount(), changes);
    EXPECT_EQ(session().getDisplayName(), name);

    // The steps below rely on this starting point: next goes from "Full Reset" to "Original", and
    // previous leads back.
    ASSERT_EQ(name, "Full Reset");
    click(Toolbar::nextButton);
    EXPECT_EQ(session().getDisplayName(), "Original");
    click(Toolbar::previousButton);
    EXPECT_EQ(session().getDisplayName(), "Full Reset");

    // The name opens its menu on the press and stays drawn pressed until the menu closes.
    // The pointer leaves the toolbar while the menu is open, so that only the press overlay darkens the
    // button: black at 4 % over the toolbar, gone once the menu has closed.
    const auto nameArea = t.getButtonBounds(Toolbar::nameButton);
    // Three units inside the left edge at half height. The assertion after it makes sure that no
    // letter covers the pixel, which would spoil the colour comparison.
    const juce::Point<int> overlayPixel((int)nameArea.getX() + 3, (int)nameArea.getCentreY());
    ASSERT_LT((float)overlayPixel.x + 1.0f, t.getShownNameBounds().getX()) << "a pixel clear of the text";
    const auto pixelNow = [&] { return snapshot(1.0f).getPixelAt(overlayPixel.x, overlayPixel.y); };
    press(Toolbar::nameButton);
    ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    EXPECT_TRUE(t.isMenuOpen());
    // Letting go after the menu has opened must neither choose an item nor close it, which the
    // checks after the pause confirm.
    release();
    xinput::moveTo({1500, 1100});
    xinput::settle(400);
    EXPECT_TRUE(menuShowing());
    EXPECT_EQ(t.getPressedButton(), Toolbar::nameButton);
    const auto pressedPixel = pixelNow();
    xinput::tapKey("Escape");
    ASSERT_TRUE(xinput::waitFor([&] { return !t.isMenuOpen(); }));
    EXPECT_EQ(t.getPressedButton(), 0);
    EXPECT_FALSE(menuShowing());
    xinput::settle(500); // the overlay fades out
    const auto restingPixel = pixelNow();
    // The expected colour is worked out from the resting pixel, so the background need not be
    // known here. A channel at 223 falls to about 214 under 4 % black, a drop well beyond the
    // tolerance of 2.
    const auto expectedPressed = restingPixel.overlaidWith(juce::Colours::black.withAlpha(0.04f));
    EXPECT_LT(pressedPixel.getBrightness(), restingPixel.getBrightness());
    EXPECT_NEAR(pressedPixel.getRed(), expectedPressed.getRed(), 2);
    EXPECT_NEAR(pressedPixel.getGreen(), expectedPressed.getGreen(), 2);
    EXPECT_NEAR(pressedPixel.getBlue(), expectedPressed.getBlue(), 2);

    // Choosing an item loads it: header, "Full Reset", "Original".
    chooseFromMenu(Toolbar::nameButton, 2);
    EXPECT_EQ(session().getDisplayName(), "Original");
    // Factory indices count from 0 and menu ids from 1: "Original" has id 2 in the menu but index
    // 1 here.
    EXPECT_EQ(session().getCurrentPreset().factoryIndex, 1);
}

TEST_F(ToolbarWindow, PresetMenuListsFactoryAndUserPresetsAndShowsTheFolder)
{
    const auto folder = session().getPresetsFolder();
    // The folder must be missing at first, or its existence after the menu choice would prove
    // nothing.
    ASSERT_FALSE(folder.exists());
    EXPECT_EQ(
        describe(linesOf(Toolbar::createPresetMenu(session().listPresets(), session().getCurrentPreset()))),
        "#Factory|Full Reset=1 v|Original=2|-|#Your presets|No presets yet=9999 off|-|Show presets "
        "folder=10000");

    // "Show presets folder" creates the missing folder (the last of eight lines).
    chooseFromMenu(Toolbar::nameButton, 7);
    EXPECT_TRUE(folder.isDirectory());

    // Saved in this order on purpose of the check below: the list must put "Kick 2" before "Kick
    // 10", by number, where a plain text comparison would reverse them. The tick is on "Kick 2",
    // the one saved last.
    ASSERT_EQ(session().saveAsNew("Kick 10"), "");
    ASSERT_EQ(session().saveAsNew("Kick 2"), "");
    EXPECT_EQ(
        describe(linesOf(Toolbar::createPresetMenu(session().listPresets(), session().getCurrentPreset()))),
        "#Factory|Full Reset=1|Original=2|-|#Your presets|Kick 2=3 v|Kick 10=4|-|Show presets folder=10000");
    // Rows count from 0 and include headers and separators: header 0, factory presets 1 and 2,
    // separator 3, header 4, "Kick 2" 5, "Kick 10" 6. This position is not the menu id, which is
    // 4.
    chooseFromMenu(Toolbar::nameButton, 6);
    EXPECT_EQ(session().getCurrentPreset().file, folder.getChildFile("Kick 10.qspreset"));
}

// Each slot is given its own drive value, 0.25 in A and 0.75 in B, so that every later reading
// tells which slot's sound is active.
TEST_F(ToolbarWindow, SlotsSwitchOnPressAndTheThumbFollows)
{
    auto& t = toolbar();
    turnParameter(boomcurl::ParamIds::drive, 0.25f);
    press(Toolbar::slotBButton);
    // Checked before the release, since a switch that waited for the release would pass any later
    // check.
    EXPECT_EQ(session().getActiveSlot(), 1) << "switched on the press";
    const auto start = std::chrono::steady_clock::now();
    release();
    // Compared exactly: the animation has to end on 1.0, not merely come close to it.
    ASSERT_TRUE(xinput::waitFor([&] { return t.getThumbPosition() == 1.0f; }, 2000));
    EXPECT_LT(secondsSince(start), 0.5);
    // The timer runs at 16 ms while something animates and at 33 ms at rest. The thumb has
    // arrived, but the pointer is still over the button.
    EXPECT_EQ(t.getTimerIntervalMs(), 16) << "still animating the hover";

    // Goes into B, now the active slot; A must keep its 0.25.
    turnParameter(boomcurl::ParamIds::drive, 0.75f);
    press(Toolbar::slotAButton);
    EXPECT_FLOAT_EQ(valueOf(boomcurl::ParamIds::drive), 0.25f) << "A's sound at once";
    release();

    // Copy A to B, then B holds A's sound.
    click(Toolbar::copyButton);
    // B held 0.75 before the copy, so reading 0.25 after switching to it can only come from A.
    click(Toolbar::slotBButton);
    EXPECT_FLOAT_EQ(valueOf(boomcurl::ParamIds::drive), 0.25f);
    // The label follows the active slot: with B active the same button copies the other way.
    hover(Toolbar::copyButton);
    ASSERT_TRUE(xinput::waitFor([&] { return tipShowing(t); }, 3000));
    EXPECT_EQ(t.getTip().getText(), "Copy B to A");

    xinput::moveTo({1500, 1100});
    ASSERT_TRUE(xinput::waitFor([&] { return t.getTimerIntervalMs() == 33; }, 2000)) << "at rest again";
}

TEST_F(ToolbarWindow, LongNamesAreShortenedAndKeepClearOfTheArrows)
{
    auto& t = toolbar();
    // W is among the widest letters, so 64 of them cannot fit between the arrows and the name must
    // be cut.
    const juce::String longName = juce::String::repeatedString("W", 64);
    ASSERT_EQ(session().saveAsNew(longName), "");
    // Ticking by hand, with the time in seconds, brings the shown name up to date without waiting
    // for the toolbar's own timer.
    t.tick(juce::Time::getMillisecondCounterHiRes() / 1000.0);
    const auto shown = t.getShownName();
    EXPECT_TRUE(shown.endsWith(ellipsis)) << shown;
    // Without its last character, the ellipsis, the shown text must be an unaltered beginning of
    // the full name.
    EXPECT_TRUE(longName.startsWith(shown.dropLastCharacters(1)));
    const auto area = t.getShownNameBounds();
    EXPECT_GE(area.getX(), t.getButtonBounds(Toolbar::previousButton).getRight());
    // Name, a 5-unit gap and the 8-unit chevron end before the next button.
    EXPECT_LE(area.getRight() + 13.0f, t.getButtonBounds(Toolbar::nextButton).getX());

    // No text pixels of the name over the arrows (drawn at twice the size).
    const auto image = snapshot(2.0f);
    for (int arrow : {(int)Toolbar::previousButton, (int)Toolbar::nextButton})
        EXPECT_EQ(
            countPixels(image, (t.getButtonBounds(arrow) * 2.0f).getSmallestIntegerContainer(), 0xff1d1d1f),
            0);

    // Editing adds a suffix that shares the same space, so fewer letters of the name may remain
    // than before.
    turnParameter(boomcurl::ParamIds::drive, 0.9f);
    t.tick(juce::Time::getMillisecondCounterHiRes() / 1000.0);
    ASSERT_TRUE(session().isEdited());
    const auto edited = t.getShownName();
    EXPECT_LT(edited.length(), shown.length());
    EXPECT_TRUE(edited.endsWith(ellipsis));
    // The name's bounds do not include the suffix, so its width is measured here at size 12.5 and
    // added. Name, suffix, gap and chevron together must end before the next button.
    const float suffix = qs::fontOf(toolbar().getOptions().typeface, 12.5f)
                             .getStringWidthFloat(juce::String::fromUTF8(" \xe2\x80\x94 Edited"));
    EXPECT_LE(t.getShownNameBounds().getRight() + suffix + 13.0f,
              t.getButtonBounds(Toolbar::nextButton).getX());

    // A short name is drawn whole.
    session().loadPreset({0, {}, "Full Reset"});
    t.tick(juce::Time::getMillisecondCounterHiRes() / 1000.0);
    EXPECT_EQ(t.getShownName(), "Full Reset");
}

TEST_F(ToolbarWindow, SizeMenuTicksTheSizeAndResizesAfterClosing)
{
    // The five sizes stand in line after "Interface size" because linesOf() descends into the
    // submenu.
    EXPECT_EQ(
        describe(linesOf(toolbar().createMoreMenu())),
        "Interface size|75%=101|100%=102 v|125%=103|150%=104|200%=105|Learn more=2|-|BoomCurl v1.1.0=5 off");

    // Whether a menu is still there (shown or not yet deleted) when the editor changes size.
    struct ResizeWatch : juce::ComponentListener
    {
        qs::Toolbar* toolbar = nullptr;
        int resizes = 0;
        bool menuAtResize = false;
        // Looks for menus at the very moment of the resize. A check after the event would miss a
        // menu that was open then and has closed since.
        void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
        {
            if (!wasResized)
                return;
            ++resizes;
            auto& desktop = juce::Desktop::getInstance();
            // Also finds menu windows that are hidden but not yet deleted. With |= one sighting is
            // kept, whatever later resizes find.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                menuAtResize |= desktop.getComponent(i)->getName() == "menu";
            menuAtResize |= menuShowing() || toolbar->isMenuOpen();
        }
    } watch;
    watch.toolbar = &toolbar();
    editor->addComponentListener(&watch);

    click(Toolbar::moreButton);
    ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    xinput::settle(300);
    clickMenuItem(0); // "Interface size" opens its submenu
    ASSERT_TRUE(xinput::waitFor([] { return menuWindows().size() >= 2; }));
    // Opening the submenu alone must not resize anything; the editor is still at 100 %.
    EXPECT_EQ(editor->getWidth(), 900);
    // Row 3 of the second menu window, counting from 0: 75, 100, 125, 150 %. The editor then
    // becomes 900 * 1.5 = 1350 wide and 530 * 1.5 = 795 high.
    clickMenuItem(3, 1); // 150 %
    ASSERT_TRUE(xinput::waitFor([this] { return editor->getWidth() == 1350; }));
    EXPECT_EQ(editor->getHeight(), 795);
    // The listener is a local of this test while the editor belongs to the fixture, so it has to
    // be removed before it goes out of scope.
    editor->removeComponentListener(&watch);
    EXPECT_GE(watch.resizes, 1);
    EXPECT_FALSE(watch.menuAtResize) << "resized while a menu was still there";
    EXPECT_FALSE(menuShowing());
    EXPECT_FALSE(toolbar().isMenuOpen());
    EXPECT_EQ(bcui::EditorSettings::readScale(), 1.5f);
    EXPECT_TRUE(bcui::EditorSettings::settingsFile().existsAsFile());
    EXPECT_TRUE(describe(linesOf(toolbar().createMoreMenu())).contains("150%=104 v"));
}

TEST_F(ToolbarWindow, UpdateItemOnlyWithANewestVersionAndMenusCloseWithTheEditor)
{
    qs::Toolbar::Options options;
    options.productName = "Thing";
    options.version = "2.0";
    juce::String newest;
    // Captured by reference, so the assignment below shows in the next menu built. The string is
    // declared before the toolbar and therefore outlives it.
    options.getNewestVersion = [&] { return newest; };
    qs::Toolbar bare(session(), std::move(options));
    EXPECT_EQ(describe(linesOf(bare.createMoreMenu())),
              "Interface size|75%=101|100%=102 v|125%=103|150%=104|200%=105|Learn more=2|-|Thing v2.0=5 off");
    newest = "2.1";
    EXPECT_TRUE(describe(linesOf(bare.createMoreMenu()))
                    .contains("|-|Update to v2.1" + ellipsis + "=4|Thing v2.0=5 off"));
    EXPECT_EQ(describe(linesOf(Toolbar::createSaveMenu(false))),
              "#Preset|Save=1|Save as new" + ellipsis + "=2|-|Rename" + ellipsis + "=3 off|Delete" +
                  ellipsis + "=4 off|-|Show presets folder=5");

    // A menu left open when the editor closes goes with it, and its late result is dropped. A menu of
    // someone else in the same process (another editor's) stays open.
    press(Toolbar::saveButton);
    ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    release();
    ASSERT_EQ(menuWindows().size(), 1u);
    // A SafePointer becomes null when its component is deleted, so the menu can still be asked
    // about after the editor is gone.
    juce::Component::SafePointer<juce::Component> ours(menuWindows().front());
    int foreignResult = -1;
    juce::PopupMenu foreign;
    foreign.addItem(1, "Elsewhere");
    foreign.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({1200, 600, 40, 20}),
                          [&](int chosen) { foreignResult = chosen; });
    ASSERT_TRUE(xinput::waitFor([] { return menuWindows().size() == 2; }));
    // Picks whichever window is not ours, so the test does not depend on the order in which
    // menuWindows() lists them.
    juce::Component::SafePointer<juce::Component> theirs(
        menuWindows().back() == ours.getComponent() ? menuWindows().front() : menuWindows().back());
    editor.reset();
    // Either outcome is accepted: the window is already deleted, or it still exists but is hidden.
    EXPECT_TRUE(ours == nullptr || !ours->isVisible()) << "ours is hidden at once";
    ASSERT_NE(theirs.getComponent(), nullptr);
    EXPECT_TRUE(theirs->isVisible()) << "another's menu stays";
    // Still -1, so the other menu's callback has not run: closing the editor did not dismiss it.
    EXPECT_EQ(foreignResult, -1);
    juce::PopupMenu::dismissAllActiveMenus();
    // A dismissed menu reports its result through the message queue. Delivering it here lets the
    // callback write 0, meaning nothing chosen, while the local it refers to still exists.
    deliverPendingMessages();
    EXPECT_TRUE(xinput::waitFor([] { return !menuShowing(); }));
    EXPECT_EQ(foreignResult, 0);
}

TEST_F(ToolbarWindow, TheMakerLogoIsDrawnOpaqueAtItsPlace)
{
    auto& t = toolbar();
    const float l = t.getLogoWidth();
    // The width follows from the picture's proportions at a height of 15 units: 1485 * 15 / 544 is
    // about 40.95.
    EXPECT_NEAR(l, 1485.0f * 15.0f / 544.0f, 0.01f);
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = snapshot(scale);
        // A top of 7.5 and a height of 15 centre the logo in the 30-unit strip.
        const auto logo =
            (juce::Rectangle<float>(12.0f, 7.5f, l, 15.0f) * scale).getSmallestIntegerContainer();
        // The word mark is dark: at full opacity its darkest pixels are near black, not a pale grey.
        float darkest = 1.0f;
        for (int y = logo.getY(); y < logo.getBottom(); ++y)
            for (int x = logo.getX(); x < logo.getRight(); ++x)
                darkest = std::min(darkest, image.getPixelAt(x, y).getBrightness());
        EXPECT_LT(darkest, 0.3f);
        // Nothing of it left of x = 12 or below the strip's hairline.
        const auto strip = juce::Colour(0xffececef);
        // Walks down the pixel column just left of the logo, x = 11 at scale 1 and 22 at scale 2,
        // and stops at 28 units, above the hairline.
        for (int y = 0; y < (int)(28 * scale); ++y)
            EXPECT_EQ(image.getPixelAt((int)(11 * scale), y), strip) << y;
    }
}

TEST_F(ToolbarWindow, TheButtonThatOpenedAMenuRestsOnceThePointerHasLeft)
{
    // What a fresh editor draws under a button at rest: the strip's fill, and under the name the preset
    // area's black at 5.5 % over it.
    const auto strip = juce::Colour(0xffececef);
    const auto presetArea = strip.overlaidWith(juce::Colours::black.withAlpha(0.055f));
    struct Case
    {
        const char* what;
        int button;
        std::vector<const char*> keys; // typed into the menu while the pointer is over the panel
        bool dialog;                   // the choice opens a dialog, closed with Escape
    };
    // Headers are skipped by the arrow keys, so two Downs reach "Original" in the name menu and
    // "Save as new" in the save menu. In the More menu Right enters the sizes, and the Downs after
    // it move on to 125 %.
    const std::vector<Case> cases{
        {"menu dismissed", Toolbar::saveButton, {"Escape"}, false},
        {"preset chosen", Toolbar::nameButton, {"Down", "Down", "Return"}, false},
        {"dialog opened and closed", Toolbar::saveButton, {"Down", "Down", "Return"}, true},
        {"More menu dismissed", Toolbar::moreButton, {"Escape"}, false},
        {"size chosen", Toolbar::moreButton, {"Down", "Right", "Down", "Down", "Return"}, false}, // 125 %
    };
    auto& t = toolbar();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto area = t.getButtonBounds(c.button);
        const juce::Point<int> pixel((int)area.getX() + 2, (int)area.getCentreY());
        click(c.button);
        ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
        // The pointer leaves the button while the menu is open, which is the situation under test:
        // the button must not stay drawn as hovered afterwards.
        xinput::moveTo(*editor, {600.0f, 200.0f});
        xinput::settle(300);
        for (auto* key : c.keys)
        {
            xinput::tapKey(key);
            xinput::settle(60);
        }
        ASSERT_TRUE(xinput::waitFor([&] { return !t.isMenuOpen() && !menuShowing(); }));
        if (c.dialog)
        {
            ASSERT_TRUE(waitForDialog());
            xinput::tapKey("Escape");
            ASSERT_TRUE(xinput::waitFor([&] { return openDialog() == nullptr; }));
        }
        // The 33 ms interval means that no fade is running, so the pixel read next is the final
        // colour.
        ASSERT_TRUE(xinput::waitFor([&] { return t.getTimerIntervalMs() == 33; })) << "at rest";
        const auto resting = c.button == Toolbar::nameButton ? presetArea : strip;
        const auto drawn = snapshot(1.0f).getPixelAt(pixel.x, pixel.y);
        EXPECT_NEAR(drawn.getRed(), resting.getRed(), 1);
        EXPECT_NEAR(drawn.getGreen(), resting.getGreen(), 1);
        EXPECT_NEAR(drawn.getBlue(), resting.getBlue(), 1);
        EXPECT_EQ(t.getHoveredButton(), 0);
    }
    // Confirms that the keys really chose something; the resting colours alone would also be right
    // if the menus had merely closed.
    EXPECT_EQ(session().getDisplayName(), "Original");
    EXPECT_EQ(bcui::EditorSettings::readScale(), 1.25f);

    // With the pointer left on the button, it stays hovered after the menu.
    click(Toolbar::saveButton);
    ASSERT_TRUE(xinput::waitFor([] { return menuShowing(); }));
    xinput::settle(300);
    xinput::tapKey("Escape");
    ASSERT_TRUE(xinput::waitFor([&] { return !t.isMenuOpen(); }));
    // The counterpart to the cases above: clearing the hover whenever a menu closes would pass
    // those but fail here.
    EXPECT_EQ(t.getHoveredButton(), (int)Toolbar::saveButton);
}
