// The editor on Windows (under Wine in the test command), driven by real input: mouse events through the
// system's input queue (SendInput), pictures read back from the screen (GDI), as a user's clicks and eyes
// meet them. Built for the Windows tree only (tests/Windows.cmake), as is everything in tests/windows/.
#include "funview/HelpMenus.h"
#include "support/Messages.h"
#include "support/RunProcess.h"
#include "support/TempHome.h"
#include "ui/Fonts.h"
#include "ui/PluginEditor.h"
#include "ui/SeeThroughWindows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

namespace
{
void runMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    do
    {
        deliverPendingMessages();
        juce::Thread::sleep(5);
    } while (juce::Time::getMillisecondCounter() < end);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        runMessages(20);
    }
    return condition();
}

// The pointer moved to a point on the screen (physical pixels) and a button pressed or released there.
void mouse(juce::Point<int> at, DWORD buttonFlags)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (LONG)((at.x * 65536 + w / 2) / w);
    input.mi.dy = (LONG)((at.y * 65536 + h / 2) / h);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
    ASSERT_EQ(SendInput(1, &input, sizeof(input)), 1u);
    runMessages(60);
}

void click(juce::Point<int> at, DWORD down, DWORD up)
{
    mouse(at, 0);
    runMessages(100);
    mouse(at, down);
    mouse(at, up);
    runMessages(100);
}

// What the screen shows in an area (physical pixels), read through GDI.
juce::Image grab(juce::Rectangle<int> area)
{
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.getWidth(), area.getHeight());
    auto* old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto c = GetPixel(memory, x, y);
            image.setPixelAt(x, y, juce::Colour(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

// A panel point (panel units) in physical screen pixels.
juce::Point<int> onScreen(juce::Component& panel, juce::Point<float> local)
{
    const auto logical = panel.localPointToGlobal(local);
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical(logical.roundToInt());
    return physical;
}

class WindowsEditor : public ::testing::Test
{
protected:
    TempHome home;
    BoomCurlAudioProcessor processor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor;

    void SetUp() override
    {
        processor.claimIntro(); // played: the panel answers at once
        // With the wavefold at 0 the large knobs are silent and open no menu.
        auto& amount = *processor.parameters.getParameter("amount");
        amount.setValueNotifyingHost(amount.convertTo0to1(50.0f));
        deliverPendingMessages();
        editor.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        editor->toFront(true);
        ASSERT_TRUE(waitFor([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        ASSERT_TRUE(waitFor([this] { return editor->getPeer()->isFocused(); }));
        runMessages(200);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor([] { return bclearn::openMenuWindow() == nullptr; });
        editor.reset();
        deliverPendingMessages();
    }

    float plain(const char* id)
    {
        auto& p = *processor.parameters.getParameter(id);
        return p.convertFrom0to1(p.getValue());
    }
};
} // namespace

// A left click on the patch cable unplugs it (bypass on); another plugs it back in.
TEST_F(WindowsEditor, AClickOnTheCableTogglesBypass)
{
    ASSERT_EQ(plain("bypass"), 0.0f);
    const auto cable = onScreen(editor->getPanel(), {874.0f, 34.0f});
    click(cable, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(waitFor([this] { return plain("bypass") == 1.0f; })) << "at " << cable.toString();
    runMessages(400); // a second click this soon would be a double click
    click(cable, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(waitFor([this] { return plain("bypass") == 0.0f; }));
}

// The delete dialog names the place the preset goes in Windows' own words.
TEST_F(WindowsEditor, TheDeleteDialogNamesTheRecycleBin)
{
    auto& toolbar = editor->getToolbar();
    ASSERT_EQ(toolbar.getSession().saveAsNew("Kick"), "");
    toolbar.showDeleteDialog(); // what the save menu's Delete line calls
    qs::Dialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = toolbar.getDialog()) != nullptr && dialog->isVisible(); }));
    EXPECT_EQ(dialog->getShownTitle(), "Delete \"Kick\"?");
    EXPECT_EQ(dialog->getOptions().message,
              "The preset goes to the Recycle Bin. The sound you hear stays as it is.");
}

// Wine composes no windows: a help menu's window is opaque, drawn in its light fill to its corners, not
// left black where the framework asks for see-through pixels.
TEST_F(WindowsEditor, AHelpMenuOpensAndIsNotBlack)
{
    EXPECT_FALSE(bcui::desktopShowsSeeThroughWindows()) << "Wine composes no desktop";
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        editor->applyScale(scale);
        runMessages(200);
        click(onScreen(editor->getPanel(), {92.0f, 140.0f}), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        juce::Component* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = bclearn::openMenuWindow()) != nullptr; }));
        runMessages(400);
        EXPECT_TRUE(menu->isOpaque());
        const auto bounds = menu->getScreenBounds();
        const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical(bounds);
        ASSERT_GT(area.getWidth(), 100);
        const auto shown = grab(area);
        int fill = 0, black = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                const auto argb = shown.getPixelAt(x, y).getARGB();
                fill += argb == 0xfff9f9f9u ? 1 : 0;
                black += argb == 0xff000000u ? 1 : 0;
            }
        const int all = shown.getWidth() * shown.getHeight();
        EXPECT_GT(fill, all / 2) << "the menu's light fill";
        EXPECT_LT(black, all / 100) << "no black window";
        const int right = shown.getWidth() - 1, bottom = shown.getHeight() - 1;
        for (const auto corner : {juce::Point<int>(0, 0), {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_EQ(shown.getPixelAt(corner.x, corner.y).getARGB(), 0xfff9f9f9u) << corner.toString();
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(waitFor([] { return bclearn::openMenuWindow() == nullptr; }));
    }
}

// A fresh Wine prefix has no "Segoe UI": the menus take the embedded face, not the face GDI would substitute
// for the missing family.
TEST(WindowsFonts, WithoutSegoeUiTheMenusTakeTheEmbeddedFace)
{
    ASSERT_FALSE(juce::Font::findAllTypefaceNames().contains("Segoe UI")) << "the test prefix is fresh";
    const auto embedded = bcui::EmbeddedFonts::toolbarTypeface();
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(bcui::menuFont().getTypefacePtr(), embedded);
}

// boomcurl-shot drawn under Wine against the Linux build's shot of the same editor (the Linux tree writes
// it): the same size at 1x and 2x, and the same picture but for text (drawn with the system's fonts,
// through GDI on Windows).
TEST(WindowsShot, MatchesTheLinuxShotButForText)
{
    const TempHome home;
    const juce::File reference(BOOMCURL_REFERENCE_DIR);
    for (const auto& [scale, name] : {std::pair{"1", "editor-1x.png"}, std::pair{"2", "editor-2x.png"}})
    {
        SCOPED_TRACE(scale);
        const auto onLinux = juce::ImageFileFormat::loadFrom(reference.getChildFile(name));
        ASSERT_TRUE(onLinux.isValid())
            << "the Linux stage writes " << reference.getChildFile(name).getFullPathName();
        const auto out = home.getFolder().getChildFile(name);
        const auto result = runProcess({BOOMCURL_SHOT_EXE, out.getFullPathName().toStdString(), "--scale",
                                        scale, "--program", "1", "--time", "0.1"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto windows = juce::ImageFileFormat::loadFrom(out);
        ASSERT_EQ(windows.getWidth(), onLinux.getWidth());
        ASSERT_EQ(windows.getHeight(), onLinux.getHeight());
        int differing = 0;
        for (int y = 0; y < windows.getHeight(); ++y)
            for (int x = 0; x < windows.getWidth(); ++x)
            {
                const auto a = windows.getPixelAt(x, y), b = onLinux.getPixelAt(x, y);
                const int d =
                    std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                              std::abs(a.getBlue() - b.getBlue())});
                differing += d > 8 ? 1 : 0;
            }
        const double share = (double)differing / (windows.getWidth() * windows.getHeight());
        std::cout << "scale " << scale << ": " << share * 100.0 << " % of the pixels differ from Linux"
                  << std::endl;
        EXPECT_LT(share, 0.02);
    }
}
