// The real editor of a real processor, in a real top-level window on the X display: its size at every
// interface scale, the settings file, the intro rule, the frame clock and its lifetime.
#include "support/Messages.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "ui/EditorSettings.h"
#include "ui/PluginEditor.h"

#if BOOMCURL_COUNT_ALLOCATIONS
#include "support/AllocationCounter.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bcui
{
struct UpdateNoticeTestAccess
{
    static void newsOf(UpdateNotice& notice, const juce::String& version)
    {
        notice.setNewestVersion(version);
    }
};
} // namespace bcui
using bcui::UpdateNoticeTestAccess;

namespace
{
class EditorFrame : public ::testing::Test
{
protected:
    TempHome home;
    juce::File settings = bcui::EditorSettings::settingsFile();

    void SetUp() override { ASSERT_TRUE(xServerAnswers()) << "no X server at DISPLAY: windows must be real"; }

    void writeSettings(const juce::String& scaleText)
    {
        ASSERT_TRUE(settings.getParentDirectory().createDirectory());
        ASSERT_TRUE(settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                             "  <VALUE name=\"uiScale\" val=\"" +
                                             scaleText + "\"/>\n</PROPERTIES>\n"));
    }

    // The editor the processor creates, on the desktop as a window of its own.
    static std::unique_ptr<BoomCurlAudioProcessorEditor> open(BoomCurlAudioProcessor& p)
    {
        std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
            dynamic_cast<BoomCurlAudioProcessorEditor*>(p.createEditor()));
        EXPECT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        deliverPendingMessages();
        return editor;
    }
};
} // namespace

TEST_F(EditorFrame, OpensInAWindowAtTheStoredScale)
{
    EXPECT_TRUE(settings.isAChildOf(home.getFolder().getChildFile(".config/BoomCurl")));
    struct Row
    {
        const char* stored; // nullptr: no settings file
        float scale;
        int width, height;
    };
    const Row table[] = {
        {nullptr, 1.0f, 900, 530},   {"1.249", 1.25f, 1125, 662}, {"1.1", 1.0f, 900, 530},
        {"0.75", 0.75f, 675, 397},   {"1.5", 1.5f, 1350, 795},    {"2", 2.0f, 1800, 1060},
        {"garbage", 1.0f, 900, 530},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.stored != nullptr ? row.stored : "no file");
        settings.deleteFile();
        if (row.stored != nullptr)
            writeSettings(row.stored);
        BoomCurlAudioProcessor p;
        auto editor = open(p);
        EXPECT_EQ(editor->getScale(), row.scale);
        EXPECT_EQ(editor->getWidth(), row.width);
        EXPECT_EQ(editor->getHeight(), row.height);
        ASSERT_NE(editor->getPeer(), nullptr) << "a real window";
        EXPECT_EQ(editor->getPeer()->getBounds().getWidth(), row.width);
        // The panel fills the scaled canvas below the 30-unit toolbar.
        const auto panel = editor->getLocalArea(&editor->getPanel(), editor->getPanel().getLocalBounds());
        EXPECT_EQ(panel,
                  juce::Rectangle<float>(0.0f, 30.0f * row.scale, 900.0f * row.scale, 500.0f * row.scale)
                      .getSmallestIntegerContainer());
    }
}

TEST_F(EditorFrame, SettingsFileFollowsXdgConfigHome)
{
    const auto elsewhere = home.getFolder().getChildFile("elsewhere");
    setenv("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(bcui::EditorSettings::settingsFile(), elsewhere.getChildFile("BoomCurl/BoomCurl.settings"));
    bcui::EditorSettings::writeScale(1.5f);
    EXPECT_TRUE(elsewhere.getChildFile("BoomCurl/BoomCurl.settings").existsAsFile());
    EXPECT_EQ(bcui::EditorSettings::readScale(), 1.5f);

    setenv("XDG_CONFIG_HOME", "relative/config", 1); // not an absolute path: ignored
    EXPECT_EQ(bcui::EditorSettings::settingsFile(),
              home.getFolder().getChildFile(".config/BoomCurl/BoomCurl.settings"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(bcui::EditorSettings::settingsFile(),
              home.getFolder().getChildFile(".config/BoomCurl/BoomCurl.settings"));
}

TEST_F(EditorFrame, ChoosingASizeStoresItAndResizes)
{
    BoomCurlAudioProcessor p;
    auto editor = open(p);
    const auto& options = editor->getToolbar().getOptions(); // the toolbar's size menu goes through these

    options.setScale(1.0f); // the current size: nothing written, nothing resized
    EXPECT_FALSE(settings.exists());
    EXPECT_EQ(editor->getWidth(), 900);

    options.setScale(0.75f);
    EXPECT_EQ(options.getScale(), 0.75f);
    EXPECT_EQ(editor->getWidth(), 675);
    EXPECT_EQ(editor->getHeight(), 397);
    EXPECT_EQ(bcui::EditorSettings::readScale(), 0.75f) << "stored at once";
    EXPECT_EQ(juce::PropertiesFile(settings, bcui::EditorSettings::options()).getDoubleValue("uiScale"),
              0.75);

    BoomCurlAudioProcessor other;
    EXPECT_EQ(open(other)->getWidth(), 675) << "the next editor of any instance opens at that size";

    // A settings file that cannot be written: the new size still applies, nothing is reported.
    settings.deleteFile();
    ASSERT_TRUE(settings.createDirectory()); // a folder where the file must go
    options.setScale(2.0f);
    EXPECT_EQ(editor->getWidth(), 1800);
    EXPECT_EQ(editor->getHeight(), 1060);
    EXPECT_EQ(bcui::EditorSettings::readScale(), 1.0f) << "unreadable: the default";
}

TEST_F(EditorFrame, IntroPlaysOncePerInstance)
{
    BoomCurlAudioProcessor p;
    EXPECT_TRUE(open(p)->getPanel().isIntroRunning());
    EXPECT_FALSE(open(p)->getPanel().isIntroRunning()) << "a second editor on the same instance";

    juce::MemoryBlock state;
    p.getStateInformation(state);
    BoomCurlAudioProcessor restored;
    restored.setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_FALSE(open(restored)->getPanel().isIntroRunning()) << "saved after the intro began";

    BoomCurlAudioProcessor fresh;
    EXPECT_TRUE(open(fresh)->getPanel().isIntroRunning()) << "a new instance";
}

TEST_F(EditorFrame, FrameClock)
{
    BoomCurlAudioProcessor p;
    auto editor = open(p);
    auto& panel = editor->getPanel();

    // In a window on screen the display's refresh drives the clock.
    const auto before = panel.getAnimatedTime();
    for (int i = 0; i < 100 && panel.getAnimatedTime() == before; ++i)
    {
        juce::Thread::sleep(10);
        deliverPendingMessages();
    }
    EXPECT_GT(panel.getAnimatedTime(), before) << "no frame arrived";
}

// The editor drives its clock's steps by hand from here on.
TEST_F(EditorFrame, FrameSteps)
{
    const auto openDetached = [](BoomCurlAudioProcessor& processor)
    {
        std::unique_ptr<BoomCurlAudioProcessorEditor> editor(
            dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
        editor->detachFrameClock();
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        return editor;
    };
    BoomCurlAudioProcessor p;
    p.claimIntro(); // played already
    auto editor = openDetached(p);
    auto* panel = &editor->getPanel();

    struct Step
    {
        double t, dt;
    };
    const Step steps[] = {
        {100.0, 1.0 / 60.0}, // the first frame
        {100.5, 0.1},        // a pause: at most 0.1 s
        {100.25, 0.0},       // a time stamp earlier than the last
        {100.26, 0.01},
    };
    for (const auto& step : steps)
    {
        const auto t0 = panel->getAnimatedTime();
        editor->frameTick(step.t);
        EXPECT_NEAR(panel->getAnimatedTime() - t0, step.dt, 1e-9) << "t = " << step.t;
    }

    // While the update notice covers the panel completely, the panel stands still; it moves again once
    // the notice starts to fade out.
    {
        auto& notice = editor->getUpdateNotice();
        EXPECT_FALSE(notice.isUpdateAvailable()) << "nothing asks for news of an update";
        notice.showIfUpdateAvailable();
        for (int i = 1; i <= 120; ++i)
            editor->frameTick(101.0 + i / 60.0);
        EXPECT_FALSE(notice.isVisible());
    }

    // A new instance: its intro plays first.
    BoomCurlAudioProcessor fresh;
    editor = openDetached(fresh);
    panel = &editor->getPanel();
    auto& notice = editor->getUpdateNotice();
    double t = 200.0;
    UpdateNoticeTestAccess::newsOf(notice, "9.9.9");
    notice.showIfUpdateAvailable();
    EXPECT_TRUE(panel->isIntroRunning());
    while (panel->isIntroRunning()) // the notice waits for the intro
    {
        editor->frameTick(t += 1.0 / 60.0);
        EXPECT_FALSE(notice.isVisible());
    }
    for (int i = 0; i < 120 && !notice.isFullyShown(); ++i)
        editor->frameTick(t += 1.0 / 60.0);
    ASSERT_TRUE(notice.isFullyShown());
    const auto still = panel->getAnimatedTime();
    for (int i = 0; i < 30; ++i)
        editor->frameTick(t += 1.0 / 60.0);
    EXPECT_EQ(panel->getAnimatedTime(), still);

    // A click on the notice, through the window's peer as the X server delivers it.
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const juce::Point<float> where(450.0f, 300.0f);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                           juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, now);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(), 0.0f,
                           0.0f, now + 50);
    editor->frameTick(t += 1.0 / 60.0);
    EXPECT_GT(panel->getAnimatedTime(), still) << "fading out, the panel moves again";
    for (int i = 0; i < 120; ++i)
        editor->frameTick(t += 1.0 / 60.0);
    EXPECT_FALSE(notice.isVisible());
    editor.reset(); // before the instances it belongs to
}

// Opened and closed many times while another thread plays audio: no crash, no leak (the sanitizer
// build), and the audio thread never locks.
TEST_F(EditorFrame, OpenAndCloseWhileAudioRuns)
{
    BoomCurlAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<std::size_t> locks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random random(3);
            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, random.nextFloat() - 0.5f);
#if BOOMCURL_COUNT_ALLOCATIONS
                alloc::ScopedCount count;
                p.processBlock(buffer, midi);
                locks += count.locks();
#else
                p.processBlock(buffer, midi);
#endif
            }
        });
    for (int i = 0; i < 50; ++i)
    {
        auto editor = open(p);
        editor->frameTick(i / 60.0);
    }
    running = false;
    audio.join();
    EXPECT_EQ(locks.load(), 0u);
}
