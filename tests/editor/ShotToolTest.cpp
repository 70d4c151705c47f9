// boomcurl-shot run as a program, as the screenshot script runs it.
#include "support/RunProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Runs the program in a fresh temporary folder per test, then judges it from outside: by exit
// code, error text and the picture it wrote. A test passes file names through path(), starts the
// program with shot() and reads the result back with picture(). The dirHolder member only supplies
// an unused name; the folder made under it must be emptied in TearDown, before the holder's
// destructor tries to delete it.
class ShotTool : public ::testing::Test
{
protected:
    TempHome home; // no settings file of the user's decides the size
    juce::TemporaryFile dirHolder;
    juce::File dir;

    void SetUp() override
    {
        dir = dirHolder.getFile();
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    std::string path(const char* name) const
    {
        return dir.getChildFile(name).getFullPathName().toStdString();
    }

    ProcessResult shot(std::vector<std::string> args) const
    {
        // The program's path goes in front of the arguments. The vector is taken by value, so the
        // caller's list stays as it was.
        args.insert(args.begin(), BOOMCURL_SHOT_EXE);
        return runProcess(args);
    }

    juce::Image picture(const char* name) const
    {
        // A missing or unreadable file gives a null image of size 0 x 0, so the tests check the
        // exit code before they look at pixels.
        return juce::ImageFileFormat::loadFrom(dir.getChildFile(name));
    }
};

// The darkest pixel in an area: where the product logo is drawn, how much of it shows.
float darkest(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts at full brightness, so an empty area gives 1.
    float level = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            level = std::min(level, image.getPixelAt(x, y).getBrightness());
    return level;
}
} // namespace

TEST_F(ShotTool, EveryScaleGivesTheEditorsExactSize)
{
    // The base size is 900 x 530 and halves are cut off: 530 · 0.75 = 397.5 gives 397, and 530 ·
    // 1.25 = 662.5 gives 662.
    const std::tuple<const char*, int, int> sizes[] = {
        {"0.75", 675, 397}, {"1", 900, 530}, {"1.25", 1125, 662}, {"1.5", 1350, 795}, {"2", 1800, 1060}};
    for (const auto& [scale, width, height] : sizes)
    {
        SCOPED_TRACE(scale);
        const auto result = shot({path("out.png"), "--scale", scale, "--time", "0.1"});
        // Stops here on failure, because out.png from the previous scale would still be there to
        // be measured.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto image = picture("out.png");
        EXPECT_EQ(image.getWidth(), width);
        EXPECT_EQ(image.getHeight(), height);
    }
}

TEST_F(ShotTool, TheIntroPlaysOnlyWhenAskedFor)
{
    ASSERT_EQ(shot({path("played.png"), "--time", "1.0", "--program", "1"}).exitCode, 0);
    ASSERT_EQ(shot({path("intro.png"), "--time", "1.0", "--intro"}).exitCode, 0);
    ASSERT_EQ(shot({path("intro-end.png"), "--time", "3.0", "--intro"}).exitCode, 0);
    // The word mark rests at the panel's top left (panel (24, 14), 24 high, below the 30-unit toolbar);
    // during the intro it is large in the middle instead.
    const juce::Rectangle<int> corner(24, 44, 60, 24);
    const auto shown = darkest(picture("played.png"), corner);
    EXPECT_LT(shown, 0.2f);
    EXPECT_GT(darkest(picture("intro.png"), corner), shown + 0.3f) << "1 s into the intro it is elsewhere";
    EXPECT_NEAR(darkest(picture("intro-end.png"), corner), shown, 0.02f) << "and back once it is over";
}

TEST_F(ShotTool, PlaysThePanelFromTheCommandLine)
{
    // Editor pixels of a panel area (panel units; the panel sits 30 units below the toolbar's top).
    const auto differs = [this](const char* a, const char* b, juce::Rectangle<int> panelArea)
    {
        const auto p = picture(a), q = picture(b);
        int count = 0;
        for (int y = panelArea.getY() + 30; y < panelArea.getBottom() + 30; ++y)
            for (int x = panelArea.getX(); x < panelArea.getRight(); ++x)
                count += p.getPixelAt(x, y) != q.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    ASSERT_EQ(shot({path("plain.png"), "--program", "1", "--time", "0.3"}).exitCode, 0);
    ASSERT_EQ(shot({path("drag.png"), "--program", "1", "--time", "0.3", "--drag", "92,248,0,-60"}).exitCode,
              0);
    EXPECT_GT(differs("plain.png", "drag.png", {20, 176, 260, 144}), 200) << "the squash knob moved";
    EXPECT_EQ(differs("plain.png", "drag.png", {20, 300, 260, 120}), 0) << "the split knob did not";

    ASSERT_EQ(shot({path("off.png"), "--program", "1", "--set", "bypass=1", "--time", "0.3"}).exitCode, 0);
    ASSERT_EQ(
        shot({path("hover.png"), "--program", "1", "--set", "bypass=1", "--time", "0.3", "--hover", "874,40"})
            .exitCode,
        0);
    EXPECT_GT(differs("off.png", "hover.png", {850, 15, 50, 300}), 200) << "the cable's preview";
}

// A picture's name relative to the working directory is taken literally: "~shot.png" is a file there and
// "~/shot.png" one in its folder "~", never in the home folder.
TEST_F(ShotTool, RelativeNamesStartingWithATildeStayInTheWorkingDirectory)
{
    ASSERT_TRUE(juce::File(dir.getFullPathName() + "/~").createDirectory());
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(dir.setAsCurrentWorkingDirectory());
    const auto plain = shot({"~shot.png", "--time", "0.1"});
    const auto inFolder = shot({"~/shot.png", "--time", "0.1"});
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(inFolder.exitCode, 0) << inFolder.err;
    for (const auto* name : {"/~shot.png", "/~/shot.png"})
        EXPECT_EQ(juce::ImageFileFormat::loadFrom(juce::File(dir.getFullPathName() + name)).getWidth(), 900)
            << name;
}

TEST_F(ShotTool, BadInputIsOneSentenceAndExitCodeTwo)
{
    dir.getChildFile("text.wav").replaceWithText("this is not audio");
    const std::vector<std::pair<std::vector<std::string>, const char*>> table = {
        {{path("out.png"), "--scale", "1.3"}, "--scale"},
        {{path("out.png"), "--time", "-1"}, "--time"},
        {{path("out.png"), "--time", "soon"}, "--time"},
        {{path("out.png"), "--time", "1-2"}, "--time"},
        {{path("out.png"), "--time", "."}, "--time"},
        {{path("out.png"), "--program", "7"}, "--program"},
        {{path("out.png"), "--set", "volume=3"}, "volume"},
        {{path("out.png"), "--set", "amount=150"}, "0 to 100"},
        {{path("out.png"), "--audio", path("missing.wav")}, "missing.wav"},
        {{path("out.png"), "--audio", path("text.wav")}, "not a WAV"},
        {{path("out.png"), "--load-state", path("none.state")}, "none.state"},
        {{path("out.png"), "--bogus"}, "--bogus"},
        {{path("out.png"), "--hover", "12"}, "--hover"},
        {{path("out.png"), "--hover", "nan,3"}, "X,Y"},
        {{path("out.png"), "--drag", "1,2,3"}, "X,Y,DX,DY"},
        {{path("out.png"), "--drag", "1,2,3,1e9"}, "--drag"},
        {{path("out.png"), "--menu", "knobby"}, "--menu"},
        {{path("out.png"), "--menu"}, "--menu"},
        {{}, "one output file"},
        {{path("nowhere/out.png")}, "folder does not exist"},
    };
    for (const auto& [args, mentions] : table)
    {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const auto result = shot(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(mentions), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(dir.getChildFile("out.png").exists());
    }

    const auto noServer = runProcess({BOOMCURL_SHOT_EXE, path("out.png")}, {"DISPLAY=:987"});
    EXPECT_EQ(noServer.exitCode, 2);
    EXPECT_NE(noServer.err.find("X display"), std::string::npos) << noServer.err;
    EXPECT_FALSE(dir.getChildFile("out.png").exists());
}

TEST_F(ShotTool, AMenuIsDrawnWhereTheRightClickOpensIt)
{
    // The disc's menu (a header, a separator and two items, at least 142 units wide and 99 high, in its
    // own light grey) is drawn over the picture, scaled with the editor; the rest is the editor's.
    for (const auto& [scale, factor] : {std::pair{"1", 1}, std::pair{"2", 2}})
    {
        SCOPED_TRACE(scale);
        const auto result =
            shot({path("menu.png"), "--scale", scale, "--time", "0.1", "--program", "1", "--menu", "disc"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_EQ(shot({path("plain.png"), "--scale", scale, "--time", "0.1", "--program", "1"}).exitCode, 0);
        const auto menu = picture("menu.png"), plain = picture("plain.png");
        ASSERT_EQ(menu.getWidth(), plain.getWidth()); // the disc's menu fits inside the editor
        ASSERT_EQ(menu.getHeight(), plain.getHeight());
        int menuFill = 0, plainFill = 0;
        for (int y = 0; y < menu.getHeight(); ++y)
            for (int x = 0; x < menu.getWidth(); ++x)
            {
                menuFill += menu.getPixelAt(x, y).getARGB() == 0xfff9f9f9u ? 1 : 0;
                plainFill += plain.getPixelAt(x, y).getARGB() == 0xfff9f9f9u ? 1 : 0;
            }
        EXPECT_GT(menuFill - plainFill, 142 * 99 * factor * factor / 2);
        EXPECT_LT(menuFill - plainFill, 300 * 120 * factor * factor);
        // Far from the disc the picture is the editor's.
        EXPECT_EQ(menu.getPixelAt(40 * factor, 500 * factor), plain.getPixelAt(40 * factor, 500 * factor));
    }
}
