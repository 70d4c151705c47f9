#pragma once

#include "qs/Dialog.h"
#include "qs/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qs
{
// The preset strip along the top of a plug-in's editor: undo and redo, the preset name with previous and
// next and the preset menu, the A/B switch with copy, the save menu and a "More" menu. Product-neutral:
// everything specific to a product comes in through Options. It polls the session with its own timer.
class Toolbar : public juce::Component, private juce::Timer
{
public:
    struct Options
    {
        juce::Image logo;
        juce::Typeface::Ptr typeface;
        juce::String productName, version;
        juce::URL websiteUrl;
        std::function<juce::String()> getNewestVersion;
        std::function<void()> showUpdateNotice;
        std::function<float()> getScale;
        std::function<void(float)> setScale;
    };

    // The dark bubble shown under a hovered button.
    class Tip : public juce::Component
    {
    public:
        explicit Tip(juce::Typeface::Ptr typeface);
        void show(const juce::String& text, juce::Point<float> anchor, juce::Rectangle<int> parentArea);
        const juce::String& getText() const noexcept { return text; }
        void paint(juce::Graphics&) override;

    private:
        juce::Typeface::Ptr typeface;
        juce::String text;
    };

    enum Button
    {
        noButton = 0,
        undoButton,
        redoButton,
        previousButton,
        nameButton,
        nextButton,
        slotAButton,
        slotBButton,
        copyButton,
        saveButton,
        moreButton,
        numButtons = moreButton
    };

    // Menu item ids.
    static constexpr int showFolderItem = 10000;
    enum SaveItem
    {
        saveItem = 1,
        saveAsNewItem,
        renameItem,
        deleteItem,
        showFolderSaveItem
    };
    enum MoreItem
    {
        learnMoreItem = 2,
        updateItem = 4,
        firstSizeItem = 101
    };
    static constexpr std::array<float, 5> interfaceScales{0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

    Toolbar(Session& session, Options options);
    ~Toolbar() override;

    const Options& getOptions() const noexcept { return options; }
    Session& getSession() noexcept { return session; }

    void showDialog(Dialog::Options dialogOptions);
    void showNotice(const juce::String& title, const juce::String& message);
    // The save menu's dialogs (rename and delete name the active preset).
    void showSaveAsNewDialog();
    void showRenameDialog();
    void showDeleteDialog();

    // Layout and state, in the toolbar's own coordinates.
    juce::Rectangle<float> getButtonBounds(int index) const;
    int buttonAt(juce::Point<float> position) const; // 0: none
    bool isButtonEnabled(int index) const;           // as the session is now
    juce::String getTipText(int index) const;
    float getLogoWidth() const;
    // The preset name as it is drawn, shortened to its room, and the area the name's text takes.
    juce::String getShownName() const;
    juce::Rectangle<float> getShownNameBounds() const;

    Tip& getTip() noexcept { return tip; }
    Dialog* getDialog() noexcept { return dialog.get(); }
    bool isMenuOpen() const noexcept { return menuOpen; }
    int getPressedButton() const noexcept { return pressedButton; }
    int getHoveredButton() const noexcept { return hoveredButton; }
    float getThumbPosition() const noexcept { return thumb; }
    int getTimerIntervalMs() const noexcept { return getTimerInterval(); }

    // The pop-up menus as they are shown.
    static juce::PopupMenu createPresetMenu(const std::vector<Session::PresetListEntry>& list,
                                            const Session::PresetRef& current);
    static juce::PopupMenu createSaveMenu(bool currentIsUserPreset);
    juce::PopupMenu createMoreMenu() const;

    // One timer tick at time now (seconds): reads the session, animates, repaints and shows the tip.
    void tick(double now);

    void paint(juce::Graphics&) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;
    void tickNow();
    void runAction(int index);
    void hideTip();
    // The hovered button from where the pointer really is: no mouse exit or move reaches the toolbar while
    // a menu or a dialog holds the pointer, so after each the hover is looked up again.
    void hoverFromPointer();

    // Menus (ToolbarMenus.cpp).
    using MenuResult = std::function<void(Toolbar&, int)>;
    void showMenu(juce::PopupMenu& menu, juce::Rectangle<float> target, int minimumWidth, MenuResult result);
    void showPresetMenu();
    void showSaveMenu();
    void showMoreMenu();

    // Painting (ToolbarPaint.cpp).
    void paintHover(juce::Graphics&, int index, float hoverWeight, float pressWeight, float corner) const;
    void paintLogo(juce::Graphics&);
    void paintName(juce::Graphics&) const;
    void paintSlots(juce::Graphics&) const;
    juce::Font nameFont() const;
    juce::String editedSuffix() const;

    Session& session;
    Options options;
    Tip tip;
    std::unique_ptr<Dialog> dialog;

    juce::Image scaledLogo;
    float scaledLogoScale = 0.0f;

    std::array<float, numButtons + 1> hoverLevel{}, pressLevel{};
    float thumb = 0.0f;
    int hoveredButton = 0, pressedButton = 0, tipButton = 0;
    bool menuOpen = false, dialogWasOpen = false;
    bool inMenuResult = false; // a dialog shown now is opened from a menu of ours that has just closed
    juce::Component::SafePointer<juce::Component> menuWindow; // the open menu's window
    double hoverStart = 0.0, lastTick = -1.0;
    Session::Summary seen;
    bool seenValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toolbar)
};
} // namespace qs
