// The panel's right-click menus through real clicks on a real window: which menu opens where, what
// choosing "Reset to default" does, that the explanation block cannot be chosen, that a result reaching a
// closed editor does nothing, and the disc's two display options.
#include "PanelWindow.h"
#include "funview/HelpMenus.h"
#include "funview/HelpTexts.h"
#include "funview/LearnMoreItem.h"
#include "support/LearnMoreRuns.h"
#include "support/Messages.h"
#include "support/TempHome.h"
#include "support/XInput.h"
#include "ui/PluginEditor.h"
#include "ui/SeeThroughWindows.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// One row of an open menu as its window shows it: the item's text (what a screen reader reads), whether
// it is ticked, its component, and the explanation block it holds, if any.
struct ShownItem
{
    juce::String text;
    bool ticked = false;
    juce::Component* component = nullptr;
    bclearn::LearnMoreItem* learnMore = nullptr;
};

std::vector<ShownItem> itemsOf(juce::Component& menu)
{
    std::vector<ShownItem> items;
    for (auto* child : menu.getChildren())
    {
        ShownItem item;
        item.component = child;
        if (auto* handler = child->getAccessibilityHandler())
        {
            item.text = handler->getTitle();
            item.ticked = handler->getCurrentState().isChecked();
        }
        for (auto* inner : child->getChildren())
            if (auto* learnMore = dynamic_cast<bclearn::LearnMoreItem*>(inner))
                item.learnMore = learnMore;
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(),
              [](const ShownItem& a, const ShownItem& b)
              { return a.component->getY() < b.component->getY(); });
    return items;
}

juce::StringArray textsOf(juce::Component& menu)
{
    juce::StringArray texts;
    for (const auto& item : itemsOf(menu))
        texts.add(item.text);
    return texts;
}

const ShownItem* find(const std::vector<ShownItem>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text && item.learnMore == nullptr)
            return &item;
    return nullptr;
}

class HelpMenu : public ::testing::Test
{
protected:
    TempHome home;
    BoomCurlAudioProcessor processor;
    std::unique_ptr<BoomCurlAudioProcessor> introProcessor; // one whose intro has not been played
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor;   // (goes before the processors)

    void SetUp() override
    {
        ASSERT_TRUE(xinput::available()) << "no X server with the test extension at DISPLAY";
        processor.claimIntro(); // played: the panel answers at once
        setPlain("amount", 50.0f);
        openEditor();
    }

    void TearDown() override
    {
        closeMenus();
        editor.reset();
        deliverPendingMessages();
    }

    void openEditor() { openEditor(processor); }
    void openEditor(BoomCurlAudioProcessor& owner)
    {
        editor.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(owner.createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        ASSERT_TRUE(xinput::waitUntilViewable(*editor));
        // The framework closes a menu at once while none of the process's windows is active.
        editor->toFront(true);
        ASSERT_TRUE(xinput::waitFor([this] { return editor->getPeer()->isFocused(); }));
    }

    FunView& panel() { return editor->getPanel(); }
    juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }
    void setPlain(const char* id, float value)
    {
        param(id).setValueNotifyingHost(param(id).convertTo0to1(value));
        deliverPendingMessages();
    }

    void rightClick(juce::Point<float> p)
    {
        xinput::moveTo(panel(), p);
        xinput::settle();
        xinput::button(3, true);
        xinput::settle();
        xinput::button(3, false);
        xinput::settle();
    }

    // The menu a right click at p opens, waited for; null when none opens within the time.
    juce::Component* menuAt(juce::Point<float> p, int timeoutMs = 1500)
    {
        rightClick(p);
        juce::Component* menu = nullptr;
        xinput::waitFor([&] { return (menu = bclearn::openMenuWindow()) != nullptr; }, timeoutMs);
        if (menu != nullptr)
            xinput::settle(300); // a release sooner than this after opening does not choose
        return menu;
    }

    void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        xinput::waitFor([] { return bclearn::openMenuWindow() == nullptr; });
        xinput::settle();
    }

    void leftClick(juce::Component& item)
    {
        xinput::moveTo(item.getScreenBounds().getCentre());
        xinput::settle(150);
        xinput::button(1, true);
        xinput::settle();
        xinput::button(1, false);
        xinput::settle();
    }
};

struct Place
{
    const char* what;
    juce::Point<float> at;
};
} // namespace

TEST_F(HelpMenu, EachControlOpensItsOwnMenuAndEmptyPlacesNone)
{
    struct Row
    {
        Place place;
        const char* parameterId; // a parameter help menu for it
        int controlId;
        const char* title; // else an explanation menu with this title, or nothing
    };
    const Row rows[] = {
        {{"drive", {92, 140}}, "drive", 1, nullptr},
        {{"squash", {92, 248}}, "squash", 2, nullptr},
        {{"split", {92, 356}}, "split", 3, nullptr},
        {{"split's value text", {200, 360}}, "split", 3, nullptr},
        {{"tone", {818, 136}}, "tone", 4, nullptr},
        {{"sub", {818, 218}}, "sub", 5, nullptr},
        {{"mix", {818, 300}}, "mix", 6, nullptr},
        {{"output", {818, 382}}, "output", 7, nullptr},
        {{"lever", {678, 300}}, "amount", 0, nullptr},
        {{"cable", {874, 34}}, nullptr, -1, "Bypass"},
        {{"soft clip", {826, 25}}, nullptr, -1, "Soft clip"},
        {{"mode", {450, 477}}, nullptr, -1, "Unipolar / Bipolar"},
        {{"phase", {130, 435}}, nullptr, -1, "Linear phase / Low latency"},
        {{"disc ring", {570, 248}}, nullptr, -1, "CD"},
        {{"disc ring, above", {450, 248 - 181}}, nullptr, -1, "CD"},
        {{"disc ring, inner edge", {450 - 61, 248}}, nullptr, -1, "CD"},
        {{"disc at 60", {510, 248}}, nullptr, -1, nullptr},
        {{"disc at 182", {450, 248 + 182}}, nullptr, -1, nullptr},
        {{"hub", {450, 248}}, nullptr, -1, nullptr},
        {{"empty panel", {300, 60}}, nullptr, -1, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.place.what);
        auto* menu = menuAt(row.place.at, row.parameterId == nullptr && row.title == nullptr ? 600 : 1500);
        if (row.parameterId == nullptr && row.title == nullptr)
        {
            EXPECT_EQ(menu, nullptr) << textsOf(*menu).joinIntoString("|");
            closeMenus();
            continue;
        }
        ASSERT_NE(menu, nullptr);
        const auto items = itemsOf(*menu);
        ASSERT_FALSE(items.empty());
        if (row.parameterId != nullptr)
        {
            EXPECT_EQ(items.front().text, param(row.parameterId).getName(32));
            EXPECT_NE(find(items, "Reset to default"), nullptr);
            const auto& last = items.back();
            ASSERT_NE(last.learnMore, nullptr);
            ASSERT_EQ(last.learnMore->getPairs().size(), 1u);
            EXPECT_EQ(last.learnMore->getPairs()[0].text, bclearn::helpSentence(row.controlId));
        }
        else
        {
            EXPECT_EQ(items.front().text, juce::String(row.title));
            EXPECT_EQ(find(items, "Reset to default"), nullptr); // toggles, cable and disc offer none
        }
        closeMenus();
    }
}

TEST_F(HelpMenu, AmountAtZeroSilencesTheLargeKnobsOnly)
{
    setPlain("amount", 0.0f);
    struct Row
    {
        Place place;
        const char* parameterId; // whose name heads the menu
        const char* title;       // else the menu's title; neither: no menu
    };
    const Row rows[] = {
        {{"drive", {92, 140}}, nullptr, nullptr},   {{"squash's value text", {200, 252}}, nullptr, nullptr},
        {{"split", {92, 356}}, nullptr, nullptr},   {{"tone", {818, 136}}, "tone", nullptr},
        {{"lever", {678, 390}}, "amount", nullptr}, {{"mode", {450, 477}}, nullptr, "Unipolar / Bipolar"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.place.what);
        const bool opens = row.parameterId != nullptr || row.title != nullptr;
        auto* menu = menuAt(row.place.at, opens ? 1500 : 600);
        if (!opens)
            EXPECT_EQ(menu, nullptr);
        else if (menu == nullptr)
            ADD_FAILURE() << "no menu";
        else
            EXPECT_EQ(textsOf(*menu)[0], row.parameterId != nullptr ? param(row.parameterId).getName(32)
                                                                    : juce::String(row.title));
        closeMenus();
    }
}

TEST_F(HelpMenu, NothingOpensDuringTheIntro)
{
    editor.reset();
    introProcessor = std::make_unique<BoomCurlAudioProcessor>();
    openEditor(*introProcessor);
    editor->detachFrameClock();
    editor->frameTick(0.0); // the intro starts with the first frame
    editor->frameTick(0.5);
    ASSERT_TRUE(panel().isIntroRunning());
    for (auto at : {juce::Point<float>(818, 136), {678, 300}, {874, 34}, {570, 248}})
    {
        EXPECT_EQ(menuAt(at, 600), nullptr) << at.toString();
        closeMenus();
    }
}

TEST_F(HelpMenu, ExplanationsShowTermsAndTextsAsParagraphs)
{
    auto* menu = menuAt({450, 477});
    ASSERT_NE(menu, nullptr);
    auto items = itemsOf(*menu);
    EXPECT_EQ(textsOf(*menu), juce::StringArray({"Unipolar / Bipolar", "", "Learn more", "Learn more"}));
    auto* mode = items.back().learnMore;
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->getPairs().size(), 2u);
    const auto dash = juce::String::fromUTF8(" \xe2\x80\x94 ");
    EXPECT_EQ(mode->getText().getText(),
              "Unipolar" + dash + "Wavefold variation A.\nBipolar" + dash + "Wavefold variation B.");
    // Laid out in the item as it measured itself: the block's row is as tall as the item asked.
    int w = 0, h = 0;
    mode->getIdealSize(w, h);
    EXPECT_EQ(mode->getHeight(), h);
    EXPECT_GE(mode->getWidth(), w);
    // As laid out in the open menu: each paragraph's term and separator in the term colour, then its text in
    // the text colour.
    const juce::Colour termColour(bclearn::LearnMoreItem::termColourArgb),
        textColour(bclearn::LearnMoreItem::textColourArgb);
    const std::vector<std::pair<juce::Colour, juce::String>> expected = {
        {termColour, "Unipolar" + dash.trimEnd()},
        {textColour, "Wavefold variation A."},
        {termColour, "Bipolar" + dash.trimEnd()},
        {textColour, "Wavefold variation B."}};
    EXPECT_EQ(testsupport::colouredPieces(*mode), expected);
    closeMenus();

    menu = menuAt({874, 34});
    ASSERT_NE(menu, nullptr);
    items = itemsOf(*menu);
    auto* cable = items.back().learnMore;
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->getText().getText(),
              "Unplug the cable to bypass the plugin. Plug it back in to activate it.");
    EXPECT_EQ(cable->getText().getNumAttributes(), 1);
    EXPECT_EQ(cable->getText().getAttribute(0).colour.getARGB(), bclearn::LearnMoreItem::textColourArgb);
}

TEST_F(HelpMenu, ResetToDefaultIsOneUndoStepAndFlashesTheControl)
{
    struct Row
    {
        Place place;
        const char* id;
        float plain;
        int flashSlot;
    };
    const Row rows[] = {
        {{"drive", {92, 140}}, "drive", 18.0f, 1},
        {{"output", {818, 382}}, "output", -6.0f, 7},
        {{"lever", {678, 300}}, "amount", 77.0f, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.place.what);
        auto& p = param(row.id);
        setPlain(row.id, row.plain);
        const float before = p.getValue();
        ASSERT_NE(before, p.getDefaultValue());
        const bool couldUndo = processor.getSession().canUndo();
        const auto undoText = processor.getSession().getUndoDescription();

        auto* menu = menuAt(row.place.at);
        ASSERT_NE(menu, nullptr);
        const auto items = itemsOf(*menu);
        const auto* reset = find(items, "Reset to default");
        ASSERT_NE(reset, nullptr);
        leftClick(*reset->component);
        ASSERT_TRUE(xinput::waitFor([&] { return p.getValue() == p.getDefaultValue(); }));
        EXPECT_EQ(bclearn::openMenuWindow(), nullptr);
        // The panel animates the change: the control's flash is lit and it was touched last.
        EXPECT_GT(FunViewTestAccess::flash(panel(), row.flashSlot), 0.5f);
        EXPECT_EQ(FunViewTestAccess::lastTouched(panel()), row.flashSlot);

        // One undo step brings the value back; before it, the history was as it had been.
        ASSERT_TRUE(processor.getSession().canUndo());
        processor.getSession().undo();
        deliverPendingMessages();
        EXPECT_NEAR(p.getValue(), before, 1.0e-4f);
        EXPECT_EQ(processor.getSession().canUndo(), couldUndo);
        EXPECT_EQ(processor.getSession().getUndoDescription(), undoText);
    }
}

TEST_F(HelpMenu, TheExplanationBlockCannotBeChosen)
{
    setPlain("drive", 18.0f);
    const float before = param("drive").getValue();
    auto* menu = menuAt({92, 140});
    ASSERT_NE(menu, nullptr);
    auto items = itemsOf(*menu);
    ASSERT_NE(items.back().learnMore, nullptr);
    leftClick(*items.back().learnMore);
    xinput::settle(400);
    EXPECT_EQ(bclearn::openMenuWindow(), menu) << "the menu stays open";
    EXPECT_EQ(param("drive").getValue(), before);

    // The menu still works afterwards.
    items = itemsOf(*menu);
    leftClick(*find(items, "Reset to default")->component);
    EXPECT_TRUE(
        xinput::waitFor([&] { return param("drive").getValue() == param("drive").getDefaultValue(); }));
}

TEST_F(HelpMenu, AResultAfterTheEditorClosedDoesNothing)
{
    setPlain("drive", 18.0f);
    const float before = param("drive").getValue();

    // The editor closes between the choice and the result's delivery: the framework deletes the menu's
    // window first, then calls the menu's result handler.
    struct CloseOnDeletion : juce::ComponentListener
    {
        std::function<void()> close;
        void componentBeingDeleted(juce::Component&) override
        {
            if (close)
                std::exchange(close, nullptr)();
        }
    } closer;
    closer.close = [this] { editor.reset(); };

    auto* menu = menuAt({92, 140});
    ASSERT_NE(menu, nullptr);
    juce::Component::SafePointer<juce::Component> watched(menu);
    menu->addComponentListener(&closer);
    const auto items = itemsOf(*menu);
    leftClick(*find(items, "Reset to default")->component);
    ASSERT_TRUE(xinput::waitFor([&] { return editor == nullptr && watched == nullptr; }));
    deliverPendingMessages();
    EXPECT_EQ(param("drive").getValue(), before);
    EXPECT_FALSE(processor.getSession().canUndo());

    // Closing the editor while a menu is open closes the menu without a result.
    openEditor();
    menu = menuAt({92, 140});
    ASSERT_NE(menu, nullptr);
    editor.reset();
    EXPECT_TRUE(xinput::waitFor([] { return bclearn::openMenuWindow() == nullptr; }));
    deliverPendingMessages();
    EXPECT_EQ(param("drive").getValue(), before);
}

TEST_F(HelpMenu, DiscOptionsFlipThePanelsFlagsAndAreNotSaved)
{
    juce::MemoryBlock stateBefore;
    processor.getStateInformation(stateBefore);
    ASSERT_TRUE(panel().areReflectionsOn());
    ASSERT_TRUE(panel().isSpinOn());

    struct Step
    {
        const char* choose;
        bool reflections, spin;
    };
    const Step steps[] = {{"Sound bends the reflections", false, true},
                          {"Wavefold spins the disc", false, false},
                          {"Sound bends the reflections", true, false},
                          {"Wavefold spins the disc", true, true},
                          {"Wavefold spins the disc", true, false}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.choose);
        auto* menu = menuAt({570, 248});
        ASSERT_NE(menu, nullptr);
        const auto items = itemsOf(*menu);
        // The ticks show the flags as they are.
        const auto* reflections = find(items, "Sound bends the reflections");
        const auto* spin = find(items, "Wavefold spins the disc");
        ASSERT_TRUE(reflections != nullptr && spin != nullptr);
        EXPECT_EQ(reflections->ticked, panel().areReflectionsOn());
        EXPECT_EQ(spin->ticked, panel().isSpinOn());
        // Nothing is cut beside the tick: the menu is wide enough for the text and the tick column.
        const auto font = bcui::LookAndFeel().getPopupMenuFont();
        for (const auto* item : {reflections, spin})
            if (item->ticked)
            {
                EXPECT_GE(item->component->getWidth() - 26 - 18,
                          (int)std::ceil(font.getStringWidthFloat(item->text)))
                    << item->text;
            }

        const auto paints = FunViewTestAccess::paints(panel());
        leftClick(*find(items, step.choose)->component);
        ASSERT_TRUE(xinput::waitFor(
            [&]
            { return panel().areReflectionsOn() == step.reflections && panel().isSpinOn() == step.spin; }));
        // The panel draws the change with the next frame.
        EXPECT_TRUE(xinput::waitFor([&] { return FunViewTestAccess::paints(panel()) > paints; }));
    }

    // Not part of the saved state, and a new panel starts with both on.
    juce::MemoryBlock stateAfter;
    processor.getStateInformation(stateAfter);
    EXPECT_EQ(stateAfter, stateBefore);
    editor.reset();
    openEditor();
    EXPECT_TRUE(panel().areReflectionsOn());
    EXPECT_TRUE(panel().isSpinOn());
}

// An X server without a compositing manager shows a window's see-through pixels as whatever the window
// holds there: a menu's rounded corners are drawn in its fill, not left for the framework's white.
TEST_F(HelpMenu, WithoutSeeThroughWindowsAMenusCornersAreItsFill)
{
    if (bcui::desktopShowsSeeThroughWindows())
        GTEST_SKIP() << "a compositing manager runs on this X server: menus keep their see-through corners";
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        editor->applyScale(scale);
        xinput::settle(100);
        auto* menu = menuAt({92, 140});
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isOpaque());
        const auto area = xinput::windowArea(*menu);
        ASSERT_GT(area.getWidth(), 100);
        const auto shown = xinput::grab(area);
        const int right = area.getWidth() - 1, bottom = area.getHeight() - 1;
        for (const auto corner : {juce::Point<int>(0, 0), {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_EQ(shown.getPixelAt(corner.x, corner.y).getARGB(), 0xfff9f9f9u) << corner.toString();
        // The rounded outline still runs along the edges.
        EXPECT_EQ(shown.getPixelAt(area.getWidth() / 2, 0).getARGB(),
                  shown.getPixelAt(0, area.getHeight() / 2).getARGB());
        EXPECT_NE(shown.getPixelAt(area.getWidth() / 2, 0).getARGB(), 0xfff9f9f9u);
        closeMenus();
    }
}
