// The toolbar's pop-up menus and the dialogs they open.
#include "qs/Desktop.h"
#include "qs/MenuHeader.h"
#include "qs/Toolbar.h"
#include "qs/Trash.h"

namespace qs
{
namespace
{
// The three bytes are the UTF-8 form of the single ellipsis character. They go through fromUTF8
// because a plain char literal given to juce::String is expected to be ASCII.
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");
} // namespace

// Shows the menu and returns at once; result runs later on the message thread with the chosen id,
// or with 0 if the menu was dismissed. The target is in the toolbar's own coordinates. The open
// and pressed state is undone in the callback, not here.
void Toolbar::showMenu(juce::PopupMenu& menu, juce::Rectangle<float> target, int minimumWidth,
                       MenuResult result)
{
    // The menu opens in a window of its own, not as a child of the toolbar, so it has to be handed
    // the toolbar's look and feel.
    menu.setLookAndFeel(&getLookAndFeel());
    menuOpen = true;
    // The menu holds only a weak reference: a result arriving after the toolbar is gone is dropped.
    juce::Component::SafePointer<Toolbar> safe(this);
    // The order counts: withTargetComponent also sets the target area to the whole component, so
    // the narrower area has to be set after it. The conversion to whole pixels rounds outwards, so
    // the target is never cut short.
    const auto menuOptions =
        juce::PopupMenu::Options()
            .withTargetComponent(this)
            .withTargetScreenArea(localAreaToGlobal(target).getSmallestIntegerContainer())
            .withMinimumWidth(minimumWidth)
            .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
    // Taken before the menu is shown. Comparing with it afterwards tells a menu window that has
    // just become modal from a modal component that was already there.
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync(menuOptions,
                       [safe, result = std::move(result)](int chosen)
                       {
                           auto* toolbar = safe.getComponent();
                           if (toolbar == nullptr)
                               return;
                           // Cleared before result runs, so that a dialog or notice opened by it
                           // finds the toolbar with no menu open and no button held.
                           toolbar->menuOpen = false;
                           toolbar->pressedButton = noButton;
                           // Set only around the direct call. Work that result posts for later,
                           // such as the size change in the More menu, runs with the flag already
                           // cleared.
                           toolbar->inMenuResult = true;
                           result(*toolbar, chosen);
                           toolbar->inMenuResult = false;
                           // The hover is looked up before the tick, so that the tick already
                           // works with the button now under the pointer.
                           toolbar->hoverFromPointer();
                           toolbar->tickNow();
                       });
    // The menu's window is modal as soon as it is shown; kept so that only this menu is closed with the
    // toolbar, never the menus of other editors in the same process.
    if (auto* window = juce::Component::getCurrentlyModalComponent(); window != modalBefore)
        menuWindow = window;
}

// An entry's id is its index in the list plus one, because 0 is what a dismissed menu returns. The
// list must have its factory entries first: the user heading is inserted once, before the first
// user entry, and whatever follows appears under it. With three factory and two user presets, ids
// 1 to 3 come under the first heading and 4 and 5 under the second.
juce::PopupMenu Toolbar::createPresetMenu(const std::vector<Session::PresetListEntry>& list,
                                          const Session::PresetRef& current)
{
    juce::PopupMenu menu;
    addMenuSectionHeader(menu, "Factory");
    bool userSeen = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        if (entry.isUser && !userSeen)
        {
            userSeen = true;
            menu.addSeparator();
            addMenuSectionHeader(menu, "Your presets");
        }
        // Factory presets are matched by index and user presets by file, never by name, so a user
        // preset named like a factory one doesn't get a second tick.
        const bool ticked = entry.ref.factoryIndex >= 0
                                ? entry.ref.factoryIndex == current.factoryIndex
                                : current.isUserFile() && entry.ref.file == current.file;
        menu.addItem((int)i + 1, entry.ref.name, true, ticked);
    }
    if (!userSeen)
    {
        menu.addSeparator();
        addMenuSectionHeader(menu, "Your presets");
        // A disabled line can't be chosen, but it still needs an id other than 0; this one is
        // 9999, which showPresetMenu doesn't treat as the folder item.
        menu.addItem(showFolderItem - 1, "No presets yet", false, false);
    }
    menu.addSeparator();
    menu.addItem(showFolderItem, "Show presets folder");
    return menu;
}

void Toolbar::showPresetMenu()
{
    // The menu's callback keeps its own copy of this list, so a chosen id still means the entry
    // that was shown, even if the presets change while the menu is open.
    const auto list = session.listPresets();
    auto menu = createPresetMenu(list, session.getCurrentPreset());
    // The menu is centred under the whole previous, name and next group. A height of 29 centred on
    // 14.5 spans 0 to 29, so the menu drops from the lower edge of the strip.
    const auto area = getButtonBounds(previousButton).getUnion(getButtonBounds(nextButton));
    showMenu(menu, juce::Rectangle<float>(256.0f, 29.0f).withCentre({area.getCentreX(), 14.5f}), 256,
             [list](Toolbar& toolbar, int chosen)
             {
                 // The folder item is tested first, then the range: 4 loads list[3], while 0 from
                 // a dismissed menu matches neither branch and does nothing.
                 if (chosen == showFolderItem)
                     toolbar.session.showPresetsFolder();
                 else if (chosen >= 1 && chosen <= (int)list.size())
                     toolbar.session.loadPreset(list[(size_t)chosen - 1].ref);
             });
}

// Save stays enabled for every preset, since showSaveMenu falls back to asking for a name. Rename
// and Delete act on a file and are greyed out unless ownPreset is true.
juce::PopupMenu Toolbar::createSaveMenu(bool ownPreset)
{
    juce::PopupMenu menu;
    addMenuSectionHeader(menu, "Preset");
    menu.addItem(saveItem, "Save");
    menu.addItem(saveAsNewItem, "Save as new" + ellipsis);
    menu.addSeparator();
    menu.addItem(renameItem, "Rename" + ellipsis, ownPreset);
    menu.addItem(deleteItem, "Delete" + ellipsis, ownPreset);
    menu.addSeparator();
    menu.addItem(showFolderSaveItem, "Show presets folder");
    return menu;
}

void Toolbar::showSaveMenu()
{
    // Whether the active preset is one of the user's files asks the file system: only as the menu opens.
    auto menu = createSaveMenu(session.isUserPresetInFolder(session.getCurrentPreset()));
    // The target ends 8 units from the right edge: in a toolbar 900 wide it runs from 676 to 892.
    const float w = (float)getWidth();
    showMenu(menu, {w - 224.0f, 0.0f, 216.0f, 29.0f}, 216,
             [](Toolbar& toolbar, int chosen)
             {
                 auto& s = toolbar.session;
                 switch (chosen)
                 {
                 case saveItem:
                     // A failed save has two outcomes. If the active preset is a user file in the
                     // folder, the file couldn't be written and a notice says so. Otherwise there
                     // is no file of the user's to overwrite, so the user is asked for a new name.
                     if (s.saveCurrent())
                         break;
                     if (s.isUserPresetInFolder(s.getCurrentPreset()))
                         toolbar.showNotice(
                             "The preset wasn't saved",
                             "It can't be written. Check that the presets folder isn't read-only.");
                     else
                         toolbar.showSaveAsNewDialog();
                     break;
                 case saveAsNewItem:
                     toolbar.showSaveAsNewDialog();
                     break;
                 case renameItem:
                     toolbar.showRenameDialog();
                     break;
                 case deleteItem:
                     toolbar.showDeleteDialog();
                     break;
                 case showFolderSaveItem:
                     s.showPresetsFolder();
                     break;
                 default:
                     break;
                 }
             });
}

juce::PopupMenu Toolbar::createMoreMenu() const
{
    // Without a getScale callback the menu ticks 100%.
    const float scale = options.getScale ? options.getScale() : 1.0f;
    juce::PopupMenu sizes;
    // The ids run from 101 to 105 in the order of interfaceScales, which showMoreMenu relies on to
    // turn an id back into a scale. The tolerance absorbs float rounding; a scale between the
    // steps, such as 1.1, ticks nothing.
    for (size_t i = 0; i < interfaceScales.size(); ++i)
        sizes.addItem(firstSizeItem + (int)i,
                      juce::String(juce::roundToInt(interfaceScales[i] * 100.0f)) + "%", true,
                      std::abs(interfaceScales[i] - scale) <= 0.01f);

    juce::PopupMenu menu;
    menu.addSubMenu("Interface size", sizes);
    menu.addItem(learnMoreItem, "Learn more");
    menu.addSeparator();
    // An empty version string means there is no update to offer, and the item is left out.
    if (options.getNewestVersion)
        if (const auto newest = options.getNewestVersion(); newest.isNotEmpty())
            menu.addItem(updateItem, "Update to v" + newest + ellipsis);
    // A disabled line that only shows the version. Its id, 5, is one that showMoreMenu doesn't
    // handle.
    menu.addItem(updateItem + 1, options.productName + " v" + options.version, false, false);
    return menu;
}

void Toolbar::showMoreMenu()
{
    auto menu = createMoreMenu();
    const float w = (float)getWidth();
    showMenu(menu, {w - 218.0f, 0.0f, 210.0f, 29.0f}, 210,
             [](Toolbar& toolbar, int chosen)
             {
                 const auto& o = toolbar.options;
                 // 103 gives index 2, a scale of 1.25. The other ids and 0 for a dismissed menu
                 // give negative indices and fall through to the branches below.
                 const int sizeIndex = chosen - firstSizeItem;
                 if (sizeIndex >= 0 && sizeIndex < (int)interfaceScales.size())
                 {
                     if (o.setScale)
                     {
                         // After the menu has closed, and only while the toolbar still exists.
                         juce::Component::SafePointer<Toolbar> safe(&toolbar);
                         // Copied by value because the posted call runs after this callback has
                         // returned.
                         const float chosenScale = interfaceScales[(size_t)sizeIndex];
                         juce::MessageManager::callAsync(
                             [safe, chosenScale]
                             {
                                 if (auto* t = safe.getComponent(); t != nullptr && t->options.setScale)
                                 {
                                     t->options.setScale(chosenScale);
                                     // Asked again because setScale is a callback from outside,
                                     // and the toolbar may be destroyed while it runs.
                                     if (auto* resized = safe.getComponent())
                                         resized->hoverFromPointer(); // the buttons moved under it
                                 }
                             });
                     }
                 }
                 else if (chosen == learnMoreItem)
                 {
                     if (!o.websiteUrl.isEmpty())
                         openInBrowser(o.websiteUrl);
                 }
                 else if (chosen == updateItem && o.showUpdateNotice)
                     o.showUpdateNotice();
             });
}

//==============================================================================
namespace
{
// A dialog's confirm action: runs the session operation (a sentence back on failure) while the toolbar
// still exists, and shows a failure as a notice with the given title.
std::function<void(const juce::String&)>
confirmAction(juce::Component::SafePointer<Toolbar> safe, juce::String failureTitle,
              std::function<juce::String(Session&, const juce::String&)> operation)
{
    return [safe, failureTitle, operation = std::move(operation)](const juce::String& text)
    {
        // An empty string from the operation counts as success and shows nothing.
        if (auto* t = safe.getComponent())
            if (const auto message = operation(t->getSession(), text); message.isNotEmpty())
                t->showNotice(failureTitle, message);
    };
}
} // namespace

void Toolbar::showSaveAsNewDialog()
{
    juce::Component::SafePointer<Toolbar> safe(this);
    Dialog::Options d;
    d.title = "Save as new preset";
    d.hasTextField = true;
    d.text = session.suggestNewName();
    d.confirmText = "Save";
    d.validate = [safe](const juce::String& text)
    {
        Dialog::Verdict v{{}, "Save", false};
        // The checks use the sanitised name, so text that sanitises to nothing can't be confirmed.
        const auto n = Session::sanitiseName(text);
        v.canConfirm = n.isNotEmpty();
        // A name already in use doesn't block saving; it only adds the note and turns the button
        // into Replace. The rename dialog, by contrast, refuses such a name.
        if (auto* t = safe.getComponent(); t != nullptr && n.isNotEmpty() && t->session.userPresetExists(n))
        {
            v.note = "A preset with this name exists. Saving replaces it.";
            v.confirmText = "Replace";
        }
        return v;
    };
    // The operation receives the text as typed, not the sanitised name that validate checked.
    d.onConfirm = confirmAction(safe, "The preset wasn't saved",
                                [](Session& s, const juce::String& text) { return s.saveAsNew(text); });
    showDialog(std::move(d));
}

void Toolbar::showRenameDialog()
{
    // The dialog acts on the preset it named, even if another is loaded while it is open.
    const auto preset = session.getCurrentPreset();
    juce::Component::SafePointer<Toolbar> safe(this);
    Dialog::Options d;
    d.title = "Rename preset";
    d.hasTextField = true;
    d.text = preset.name;
    d.confirmText = "Rename";
    d.validate = [safe, original = preset.name](const juce::String& text)
    {
        const auto n = Session::sanitiseName(text);
        const auto* t = safe.getComponent();
        // The preset's own name doesn't count as taken. For a preset called Bass, typing Bass can
        // be confirmed, while typing Lead when a Lead exists shows the note and disables the
        // button.
        const bool taken = n.isNotEmpty() && n != original && t != nullptr && t->session.userPresetExists(n);
        return Dialog::Verdict{taken ? "A preset with this name already exists." : "", "Rename",
                               n.isNotEmpty() && !taken};
    };
    d.onConfirm = confirmAction(safe, "The preset wasn't renamed",
                                [file = preset.file](Session& s, const juce::String& text)
                                { return s.renamePreset(file, text); });
    showDialog(std::move(d));
}

void Toolbar::showDeleteDialog()
{
    // A copy, so the title and the file to delete stay those of the same preset if another is
    // loaded while the dialog is open.
    const auto preset = session.getCurrentPreset();
    juce::Component::SafePointer<Toolbar> safe(this);
    Dialog::Options d;
    d.title = "Delete \"" + preset.name + "\"?";
    d.message = "The preset goes to the " + trashName() + ". The sound you hear stays as it is.";
    d.confirmText = "Delete";
    d.destructive = true;
    // There is no text field here, so the operation ignores the text it is handed.
    d.onConfirm =
        confirmAction(safe, "The preset wasn't deleted",
                      [file = preset.file](Session& s, const juce::String&) { return s.deletePreset(file); });
    showDialog(std::move(d));
}
} // namespace qs
