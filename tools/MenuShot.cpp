#include "MenuShot.h"

#include "funview/HelpMenus.h"

namespace juce
{
// The framework's message pump on Linux (what its run loop calls); no public header declares it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace menushot
{
namespace
{
struct Target
{
    const char* name;
    float x, y;
};

constexpr Target targets[] = {
    {"drive", 92.0f, 140.0f},    {"squash", 92.0f, 248.0f},  {"split", 92.0f, 356.0f},
    {"tone", 818.0f, 136.0f},    {"sub", 818.0f, 218.0f},    {"mix", 818.0f, 300.0f},
    {"output", 818.0f, 382.0f},  {"amount", 678.0f, 240.0f}, {"cable", 874.0f, 34.0f},
    {"softclip", 826.0f, 25.0f}, {"mode", 450.0f, 477.0f},   {"phase", 130.0f, 435.0f},
    {"disc", 570.0f, 248.0f},
};

// Runs the framework's messages until done() holds, for at most two seconds (timers keep posting, so the
// queue itself need never run dry).
template <typename Done>
bool pumpMessagesUntil(Done done)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}
} // namespace

juce::StringArray targetNames()
{
    juce::StringArray names;
    for (const auto& t : targets)
        names.add(t.name);
    return names;
}

std::optional<juce::Point<float>> targetPoint(const juce::String& name)
{
    for (const auto& t : targets)
        if (name == t.name)
            return juce::Point<float>(t.x, t.y);
    return {};
}

juce::Image shoot(BoomCurlAudioProcessorEditor& editor, juce::Point<float> panelPoint, juce::String& error)
{
    auto& panel = editor.getPanel();
    // The menus open at the pointer, as after a real click.
    juce::Desktop::setMousePosition(panel.localPointToGlobal(panelPoint).roundToInt());
    panel.openHelpMenu(panelPoint);
    juce::Component* menu = nullptr;
    if (!pumpMessagesUntil([&] { return (menu = bclearn::openMenuWindow()) != nullptr; }))
    {
        error = "No menu opens there.";
        return {};
    }

    const auto scale = editor.getScale();
    const auto editorImage = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    const auto menuImage = menu->createComponentSnapshot(menu->getLocalBounds(), true, scale);
    // The menu window lives in desktop units divided by its scale.
    const auto menuArea = (menu->getBounds().toFloat() * scale)
                              .toNearestInt()
                              .translated(-editor.getScreenX(), -editor.getScreenY());
    const juce::DropShadow shadow(juce::Colour(0x29000000), juce::roundToInt(12.0f * scale),
                                  juce::Point<int>(0, juce::roundToInt(3.0f * scale)));
    const auto canvas = editor.getLocalBounds().getUnion(menuArea.expanded(shadow.radius * 2));

    juce::Image picture(juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colour(0xffc8cacf));
        g.setOrigin(-canvas.getPosition());
        g.drawImageAt(editorImage, 0, 0);
        juce::Path outline;
        outline.addRoundedRectangle(menuArea.toFloat(), 7.0f * scale);
        shadow.drawForPath(g, outline);
        g.setOpacity(1.0f); // the shadow leaves its colour's alpha behind
        g.drawImageAt(menuImage, menuArea.getX(), menuArea.getY());
    }
    // Closed, the menu window (hidden at once) is deleted with the message that reports the (empty) result.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesUntil(
        []
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu")
                    return false;
            return true;
        });
    return picture;
}
} // namespace menushot
