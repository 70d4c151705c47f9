/*
 * Brings the editor's toolbar into a named state for a picture, without a real mouse. stage sends
 * made-up mouse events to the toolbar or opens a dialog directly, then lets settle run messages
 * and animation ticks until the result shows. Menus and dialogs can be windows of their own, which
 * withMenus draws onto the editor's picture; it draws what is open at that moment, so it has to be
 * called after stage.
 */
#include "ToolbarShot.h"

#include <thread>

namespace juce
{
// The framework's own message pump on Linux (what its run loop calls); no public header declares it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace toolbarshot
{
const char* const usage = "[--toolbar hover-N|press-N|tip-N|menu-presets|menu-save|menu-more|"
                          "dialog-save|dialog-rename|dialog-delete|dialog-notice]  (N: button 1..10)";

namespace
{
using Toolbar = qs::Toolbar;

// The order counts: stage maps index 0, 1 and 2 to the name, save and more buttons.
const juce::StringArray menus{"menu-presets", "menu-save", "menu-more"};
const juce::StringArray dialogs{"dialog-save", "dialog-rename", "dialog-delete", "dialog-notice"};

// The button number after the prefix, or 0 for no match: "hover-3" gives 3 for "hover-", while
// "hover-0", "hover-3x" and a number above numButtons give 0.
int buttonOf(const juce::String& state, const juce::String& prefix)
{
    if (!state.startsWith(prefix))
        return 0;
    const auto digits = state.substring(prefix.length());
    const int n = digits.getIntValue();
    return digits.containsOnly("0123456789") && n >= 1 && n <= Toolbar::numButtons ? n : 0;
}

juce::MouseEvent eventAt(Toolbar& toolbar, juce::Point<float> p, bool down)
{
    // The point serves as both the current and the mouse-down position, and the two times are
    // equal, so the event reads as a single click without a drag. `down` changes only the button
    // modifier.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p,
                            down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                 : juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &toolbar,
                            &toolbar, now, p, now, 1, false);
}

void settle(Toolbar& toolbar, double seconds)
{
    // Ticks as the timer would make them, with the message loop running in between (menus, dialogs).
    const double start = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The time passed to tick is counted, not measured: it advances by 1/60 s per round even if
    // the messages take longer, so 0.3 s is about 18 ticks on any machine.
    for (double t = 0.0; t <= seconds; t += 1.0 / 60.0)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        toolbar.tick(start + t);
    }
}
} // namespace

bool isState(const juce::String& state)
{
    return buttonOf(state, "hover-") != 0 || buttonOf(state, "press-") != 0 || buttonOf(state, "tip-") != 0 ||
           menus.contains(state) || dialogs.contains(state);
}

juce::String stage(BoomCurlAudioProcessorEditor& editor, qs::Session& session, const juce::String& state)
{
    auto& toolbar = editor.getToolbar();
    // Menus close at once while no window of the process is active.
    editor.toFront(true);
    settle(toolbar, 0.3);
    // These two dialogs act on a saved preset, so one is stored through the session first; a
    // failed save ends the staging with its error.
    if (state == "dialog-rename" || state == "dialog-delete")
        if (auto error = session.saveAsNew("Punchy Kick"); error.isNotEmpty())
            return error;

    // At most one prefix can match and the others give 0, so the maximum is the button asked for.
    // With 0 the state is looked up among the menus and dialogs below.
    if (const int b =
            std::max({buttonOf(state, "hover-"), buttonOf(state, "press-"), buttonOf(state, "tip-")}))
    {
        const auto centre = toolbar.getButtonBounds(b).getCentre();
        toolbar.mouseEnter(eventAt(toolbar, centre, false));
        toolbar.mouseMove(eventAt(toolbar, centre, false));
        // No mouse-up follows, so the button is still held down when the picture is taken.
        if (state.startsWith("press-"))
            toolbar.mouseDown(eventAt(toolbar, centre, true));
        // The tip gets more ticks than the other states, to give it time to appear.
        settle(toolbar, state.startsWith("tip-") ? 0.8 : 0.3);
        return {};
    }
    if (const int m = menus.indexOf(state); m >= 0)
    {
        const int button = m == 0 ? Toolbar::nameButton : m == 1 ? Toolbar::saveButton : Toolbar::moreButton;
        const auto centre = toolbar.getButtonBounds(button).getCentre();
        toolbar.mouseMove(eventAt(toolbar, centre, false));
        toolbar.mouseDown(eventAt(toolbar, centre, true));
        settle(toolbar, 0.3);
        return toolbar.isMenuOpen() ? juce::String() : juce::String("The menu did not open.");
    }
    if (state == "dialog-save")
        toolbar.showSaveAsNewDialog();
    else if (state == "dialog-rename")
        toolbar.showRenameDialog();
    else if (state == "dialog-delete")
        toolbar.showDeleteDialog();
    else if (state == "dialog-notice")
        toolbar.showNotice("The preset wasn't saved",
                           "It can't be written. Check that the presets folder isn't read-only.");
    else
        return "Unknown toolbar state \"" + state + "\".";
    settle(toolbar, 0.5);
    return {};
}

juce::Image withMenus(BoomCurlAudioProcessorEditor& editor, juce::Image picture)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto origin = editor.getScreenPosition();
    // A juce::Image shares its pixels when copied, so the windows are drawn into the caller's
    // image as well.
    juce::Graphics g(picture);
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent(i);
        if (window == nullptr || window == &editor || !window->isVisible() ||
            window->getNumChildComponents() == 0)
            continue;
        // A menu window has a scale of its own: its peer's bounds are where it is on the screen.
        auto* peer = window->getPeer();
        if (peer == nullptr || window->getWidth() <= 0)
            continue;
        const auto area = peer->getBounds();
        // With a peer 300 wide and a component 200 wide the scale is 1.5, so the snapshot comes
        // out at its size on the screen. The width check above keeps the division from zero.
        const float scale = (float)area.getWidth() / (float)window->getWidth();
        const auto image = window->createComponentSnapshot(window->getLocalBounds(), true, scale);
        // From screen to editor coordinates: a window at x 640 over an editor at 600 lands at 40.
        // The picture is not enlarged, so what reaches past its edges is cut off.
        g.drawImageAt(image, area.getX() - origin.x, area.getY() - origin.y);
    }
    return picture;
}
} // namespace toolbarshot
