// The editor tests' input goes through the X server: a check that it reaches a real window as a user's
// would (hit testing, capture during a drag, the wheel, keys) before the tests rely on it.
#include "support/Messages.h"
#include "support/XInput.h"

#include <gtest/gtest.h>

namespace
{
struct Recorder : juce::Component
{
    juce::Array<juce::Point<float>> downs, drags, ups;
    int wheelNotches = 0;
    juce::StringArray keys;

    Recorder()
    {
        setWantsKeyboardFocus(true);
        setBounds(100, 100, 300, 200);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::grey); }
    void mouseDown(const juce::MouseEvent& e) override { downs.add(e.position); }
    void mouseDrag(const juce::MouseEvent& e) override { drags.add(e.position); }
    void mouseUp(const juce::MouseEvent& e) override { ups.add(e.position); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& w) override
    {
        wheelNotches += w.deltaY > 0 ? 1 : -1;
    }
    bool keyPressed(const juce::KeyPress& k) override
    {
        keys.add(k.getTextDescription());
        return true;
    }
};
} // namespace

TEST(XInput, ReachesARealWindowAsAUsersInputWould)
{
    ASSERT_TRUE(xinput::available()) << "no X server with the test extension at DISPLAY";
    Recorder window;
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(xinput::waitUntilViewable(window));
    window.toFront(true);
    ASSERT_TRUE(xinput::waitFor([&] { return window.hasKeyboardFocus(true); }));

    // A press inside, a drag that leaves the window (captured), a release outside.
    xinput::moveTo(window, {30.0f, 40.0f});
    xinput::settle();
    xinput::button(1, true);
    xinput::settle();
    xinput::moveTo(window, {30.0f, 400.0f});
    xinput::settle();
    xinput::button(1, false);
    ASSERT_TRUE(xinput::waitFor([&] { return window.ups.size() == 1; }));
    ASSERT_EQ(window.downs.size(), 1);
    EXPECT_EQ(window.downs[0], juce::Point<float>(30.0f, 40.0f));
    ASSERT_FALSE(window.drags.isEmpty());
    EXPECT_EQ(window.drags.getLast(), juce::Point<float>(30.0f, 400.0f));
    EXPECT_EQ(xinput::pointer(), xinput::toScreen(window, {30.0f, 400.0f}));

    // A press outside the window reaches nothing.
    xinput::button(1, true);
    xinput::button(1, false);
    xinput::settle();
    EXPECT_EQ(window.downs.size(), 1);

    xinput::moveTo(window, {50.0f, 50.0f});
    xinput::settle();
    xinput::wheel(true);
    xinput::wheel(true);
    xinput::wheel(false);
    ASSERT_TRUE(xinput::waitFor([&] { return window.wheelNotches == 1; }));

    xinput::tapKey("a");
    ASSERT_TRUE(xinput::waitFor([&] { return window.keys.contains("A"); })) << window.keys.joinIntoString(",");
}
