// The toolbar's dialogs in the real editor: opened from the save menu with real clicks, typed into with
// real keys, validated, confirmed, cancelled; notices, long titles and messages, failures, and the rule
// that a dialog acts only on the preset it named.
#include "ToolbarWindow.h"

#include "plugin/Parameters.h"
#include "qs/TextFit.h"

namespace
{
using Toolbar = qs::Toolbar;
const juce::String ellipsis = juce::String::fromUTF8("\xe2\x80\xa6");

// Positions in the save menu: header, Save, Save as new, separator, Rename, Delete, separator, folder.
constexpr int saveLine = 1, saveAsNewLine = 2, renameLine = 4, deleteLine = 5;
} // namespace

TEST_F(ToolbarWindow, SaveAsNewValidatesTheNameAndSaves)
{
    // Saving "Kick" provides the name to clash with. Loading "Full Reset" then makes another
    // preset the current one, so typing "Kick" below means replacing a preset that isn't loaded.
    // Index 0 with no file stands for that preset; presets loaded from a file in these tests carry
    // -1.
    ASSERT_EQ(session().saveAsNew("Kick"), "");
    session().loadPreset({0, {}, "Full Reset"});

    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    EXPECT_EQ(d->getShownTitle(), "Save as new preset");
    ASSERT_NE(d->getTextField(), nullptr);
    EXPECT_EQ(d->getTextField()->getText(), session().suggestNewName());
    EXPECT_EQ(d->getConfirmText(), "Save");
    // Measured while there is no note, as the baseline for the note's extra 20 px below.
    const float shortCard = d->getCardBounds().getHeight();

    // An existing name: "Replace" with the note, and a taller card.
    selectAllAndErase();
    typeText("Kick");
    EXPECT_EQ(d->getConfirmText(), "Replace");
    EXPECT_EQ(d->getNote(), "A preset with this name exists. Saving replaces it.");
    EXPECT_TRUE(d->canConfirm());
    EXPECT_EQ(d->getCardBounds().getHeight(), shortCard + 20.0f);

    // An empty field: disabled, drawn at about 30 %, Return does nothing.
    selectAllAndErase();
    EXPECT_FALSE(d->canConfirm());
    EXPECT_EQ(d->getConfirmText(), "Save");
    xinput::settle(300); // faded in
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        // The sampled pixel lies about 3 px inside the button's left edge at mid height. That is
        // clear of the edge and of the text, as the button is 28 px wider than its text.
        const auto button = d->getConfirmBounds().reduced(2.0f, 8.0f).getSmallestIntegerContainer();
        const auto pixel = image.getPixelAt(button.getX() + 1, button.getCentreY());
        // 0x1d1d1f at 0x4c/255 over the card's 0xf9f9f9.
        const auto expected = juce::Colour(0xfff9f9f9).overlaidWith(juce::Colour(0x4c1d1d1f));
        // 0x4c/255 is about 0.298, so red comes to 249 * 0.702 + 29 * 0.298, about 183. The
        // tolerance of 3 takes up rounding in the blending.
        EXPECT_NEAR(pixel.getRed(), expected.getRed(), 3);
        EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 3);
    }
    xinput::tapKey("Return");
    // Nothing should happen here, so there is no event to wait for. The pause gives a wrongly
    // started close the time to show.
    xinput::settle(100);
    EXPECT_FALSE(d->isClosing());

    typeText("Snare");
    EXPECT_TRUE(d->canConfirm());
    xinput::tapKey("Return");
    ASSERT_TRUE(xinput::waitFor([&] { return session().getDisplayName() == "Snare"; }));
    EXPECT_TRUE(session().getPresetsFolder().getChildFile("Snare.qspreset").existsAsFile());
    // The dialog is still read through d after it has closed, so the toolbar must keep the object
    // alive, hidden, at least until this wait ends.
    ASSERT_TRUE(xinput::waitFor([&] { return !d->isVisible(); }));
}

TEST_F(ToolbarWindow, TheFieldStopsAtTheLongestName)
{
    // The options set neither a validator nor a confirm callback, so the limits checked here are
    // those of the field itself.
    toolbar().showDialog(
        []
        {
            qs::Dialog::Options o;
            o.title = "Name";
            o.hasTextField = true;
            return o;
        }());
    ASSERT_TRUE(waitForDialog());
    auto* field = openDialog()->getTextField();
    // 80 characters are typed and the first 64 stay.
    typeText(juce::String::repeatedString("ab", 40));
    EXPECT_EQ(field->getText(), juce::String::repeatedString("ab", 32));

    // Four-byte characters stop at 224 bytes (56 of them), so the file name stays legal.
    field->setText({});
    const auto emoji = juce::String::fromUTF8("\xf0\x9f\xa5\x81");
    // 64 of these characters would pass the limit on characters but take 256 bytes. The byte limit
    // cuts them to 224 / 4 = 56.
    field->insertTextAtCaret(juce::String::repeatedString(emoji, 64));
    EXPECT_EQ(field->getText().length(), 56);
    // A real save shows that the file system takes the name: with ".qspreset" it is 224 + 9 = 233
    // bytes, under the 255 that Linux file systems commonly allow.
    ASSERT_EQ(session().saveAsNew(field->getText()), "");
    EXPECT_TRUE(session().getCurrentPreset().file.existsAsFile());
}

TEST_F(ToolbarWindow, RenameAcceptsItsOwnNameAndRefusesAnother)
{
    // The order matters: the preset saved last is the current one, so the dialog renames "Kick"
    // and "Snare" is the name already taken.
    ASSERT_EQ(session().saveAsNew("Snare"), "");
    ASSERT_EQ(session().saveAsNew("Kick"), "");

    chooseFromMenu(Toolbar::saveButton, renameLine);
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    EXPECT_EQ(d->getShownTitle(), "Rename preset");
    EXPECT_EQ(d->getTextField()->getText(), "Kick");
    EXPECT_TRUE(d->canConfirm()) << "the unchanged name";
    EXPECT_EQ(d->getNote(), "");

    selectAllAndErase();
    typeText("Snare");
    // Unlike saving as new, renaming never offers to replace: a taken name blocks the button and
    // its text stays "Rename".
    EXPECT_FALSE(d->canConfirm());
    EXPECT_EQ(d->getNote(), "A preset with this name already exists.");
    EXPECT_EQ(d->getConfirmText(), "Rename");

    // Goes from "Snare" by way of "Snar" to "Snare2", so the dialog has to recover from a refused
    // name without being reopened.
    xinput::tapKey("BackSpace");
    typeText("e2");
    ASSERT_TRUE(d->canConfirm());
    // Clicking the confirm button.
    xinput::click(*d, d->getConfirmBounds().getCentre());
    ASSERT_TRUE(xinput::waitFor([&] { return session().getDisplayName() == "Snare2"; }));
    const auto folder = session().getPresetsFolder();
    EXPECT_FALSE(folder.getChildFile("Kick.qspreset").exists());
    EXPECT_TRUE(folder.getChildFile("Snare2.qspreset").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("Snare.qspreset").existsAsFile());
}

TEST_F(ToolbarWindow, EscapeCancelAndAClickOutsideCloseWithoutEffect)
{
    ASSERT_EQ(session().saveAsNew("Kick"), "");
    const auto file = session().getCurrentPreset().file;
    enum Way
    {
        escape,
        cancelButton,
        outside
    };
    // Each pass opens a new dialog on the same preset, so a pass that deleted the file would also
    // spoil the ones after it.
    for (Way way : {escape, cancelButton, outside})
    {
        SCOPED_TRACE((int)way);
        chooseFromMenu(Toolbar::saveButton, deleteLine);
        ASSERT_TRUE(waitForDialog());
        auto* d = openDialog();
        EXPECT_EQ(d->getShownTitle(), "Delete \"Kick\"?");
        EXPECT_EQ(d->getConfirmText(), "Delete");
        EXPECT_EQ(d->getOptions().message,
                  "The preset goes to the Trash. The sound you hear stays as it is.");
        EXPECT_EQ(d->getTextField(), nullptr);
        if (way == escape)
            xinput::tapKey("Escape");
        else if (way == cancelButton)
            xinput::click(*d, d->getCancelBounds().getCentre());
        else
            xinput::click(*d, d->getCardBounds().getBottomRight() + juce::Point<float>(40.0f, 40.0f));
        ASSERT_TRUE(xinput::waitFor([&] { return !d->isVisible(); }));
        // A confirm callback runs from the message queue, after the dialog starts closing. Without
        // this, a deletion queued by mistake would not have happened yet when the file is checked.
        deliverPendingMessages();
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_EQ(session().getCurrentPreset().file, file);
    }

    // Return deletes it.
    chooseFromMenu(Toolbar::saveButton, deleteLine);
    // The same dialog, confirmed this time, does remove the file. This shows that the checks in
    // the loop would have noticed a deletion.
    ASSERT_TRUE(waitForDialog());
    xinput::tapKey("Return");
    ASSERT_TRUE(xinput::waitFor([&] { return !file.exists(); }));
}

TEST_F(ToolbarWindow, DialogsActOnlyOnThePresetTheyNamed)
{
    ASSERT_EQ(session().saveAsNew("Snare"), "");
    ASSERT_EQ(session().saveAsNew("Kick"), "");
    const auto folder = session().getPresetsFolder();
    for (int line : {deleteLine, renameLine})
    {
        SCOPED_TRACE(line);
        // The first pass ends with "Snare" loaded, so "Kick" has to be made current again before
        // the menu opens, or the dialog would name the wrong preset.
        ASSERT_TRUE(session().loadPreset({-1, folder.getChildFile("Kick.qspreset"), "Kick"}));
        chooseFromMenu(Toolbar::saveButton, line);
        ASSERT_TRUE(waitForDialog());
        // The host loads another preset while the dialog is open.
        ASSERT_TRUE(session().loadPreset({-1, folder.getChildFile("Snare.qspreset"), "Snare"}));
        if (line == renameLine)
            typeText("x");
        xinput::tapKey("Return");
        // The rename dialog is itself open with a text field, so the wait asks for a dialog
        // without one whose title reports a failure. The null check covers the moment between the
        // two dialogs.
        ASSERT_TRUE(xinput::waitFor(
            [&]
            {
                return openDialog() != nullptr && openDialog()->getTextField() == nullptr &&
                       openDialog()->getShownTitle().startsWith("The preset wasn't");
            }));
        // Both files must survive: neither the preset the dialog named nor the one loaded behind
        // its back may be touched.
        EXPECT_TRUE(folder.getChildFile("Kick.qspreset").existsAsFile());
        EXPECT_TRUE(folder.getChildFile("Snare.qspreset").existsAsFile());
        EXPECT_EQ(session().getDisplayName(), "Snare");
        xinput::tapKey("Return"); // closes the notice
        ASSERT_TRUE(xinput::waitFor([&] { return openDialog() == nullptr; }));
    }
}

TEST_F(ToolbarWindow, NoticesLongTextsAndTheDeferredConfirm)
{
    auto& t = toolbar();
    t.showNotice("Short", "One line.");
    ASSERT_TRUE(waitForDialog());
    auto* notice = openDialog();
    EXPECT_EQ(notice->getConfirmText(), "OK");
    EXPECT_TRUE(notice->getCancelBounds().isEmpty());
    EXPECT_EQ(notice->getTextField(), nullptr);
    // Kept as a number because the next notice takes this dialog's place, after which the pointer
    // should no longer be used.
    const float oneLine = notice->getCardBounds().getHeight();
    // The card is centred at 40 % of the editor's height.
    EXPECT_NEAR(notice->getCardBounds().getCentreY(), 0.4f * 530.0f, 0.01f);
    // The editor is 900 px wide and the card 300, so centring puts its left edge at 450 - 150 =
    // 300.
    EXPECT_EQ(notice->getCardBounds().getX(), 450.0f - 150.0f);

    const auto longTitle = juce::String::repeatedString("Very long title ", 8);
    t.showNotice(longTitle, juce::String::repeatedString("A message that wraps by words. ", 8));
    ASSERT_TRUE(waitForDialog());
    auto* second = openDialog();
    EXPECT_TRUE(second->getShownTitle().endsWith(ellipsis));
    // The ellipsis is a single character. Without it the shown title must be a prefix of the full
    // one, so the text was cut at its end and not in the middle.
    EXPECT_TRUE(longTitle.startsWith(second->getShownTitle().dropLastCharacters(1)));
    EXPECT_GT(second->getCardBounds().getHeight(), oneLine + 30.0f);
    EXPECT_GT(second->getConfirmBounds().getY(), second->getCardBounds().getY() + 80.0f);

    // The confirm callback runs after the dialog started closing, never inside its key handler.
    bool called = false, closingWhenCalled = false;
    // The callback captures these locals by reference and reads this pointer only when it runs. It
    // can therefore be set after the dialog exists, but must be set before messages are delivered.
    qs::Dialog* confirmed = nullptr;
    qs::Dialog::Options o;
    o.title = "Confirm";
    o.onConfirm = [&](const juce::String&)
    {
        called = true;
        closingWhenCalled = confirmed != nullptr && confirmed->isClosing();
    };
    t.showDialog(std::move(o));
    ASSERT_TRUE(waitForDialog());
    confirmed = openDialog();
    confirmed->confirm();
    EXPECT_FALSE(called);
    deliverPendingMessages();
    EXPECT_TRUE(called);
    EXPECT_TRUE(closingWhenCalled);
    // A second callback would be queued like the first and run only on delivery, so the flag is
    // cleared before that and must stay false.
    confirmed->confirm(); // once only
    called = false;
    deliverPendingMessages();
    EXPECT_FALSE(called);
}

TEST_F(ToolbarWindow, ASaveThatCannotBeWrittenSaysSo)
{
    ASSERT_EQ(session().saveAsNew("Kick"), "");
    // The edit gives the session unsaved changes, which the last check expects to outlive both
    // failed saves.
    turnParameter(boomcurl::ParamIds::drive, 0.9f);
    // The folder gives way to a file: nothing can be written there, not even by the superuser.
    const auto folder = session().getPresetsFolder();
    // The folder has to go first, since the file that blocks it takes the same path.
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("in the way"));

    chooseFromMenu(Toolbar::saveButton, saveLine);
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    EXPECT_EQ(d->getShownTitle(), "The preset wasn't saved");
    EXPECT_EQ(d->getOptions().message, "It can't be written. Check that the presets folder isn't read-only.");
    xinput::tapKey("Return");
    ASSERT_TRUE(xinput::waitFor([&] { return openDialog() == nullptr; }));

    // Save as new into the same place reports the session's sentence in a notice.
    chooseFromMenu(Toolbar::saveButton, saveAsNewLine);
    ASSERT_TRUE(waitForDialog());
    xinput::tapKey("Return");
    // The save dialog has a text field and the notice has none, which tells them apart while one
    // follows the other.
    ASSERT_TRUE(
        xinput::waitFor([&] { return openDialog() != nullptr && openDialog()->getTextField() == nullptr; }));
    EXPECT_EQ(openDialog()->getShownTitle(), "The preset wasn't saved");
    EXPECT_EQ(openDialog()->getOptions().message, "The presets folder can't be created.");
    EXPECT_TRUE(session().isEdited());
}

TEST_F(ToolbarWindow, TheButtonsFollowTheConfirmTextWithoutANote)
{
    qs::Dialog::Options o;
    o.title = "Export";
    o.hasTextField = true;
    o.text = "a";
    o.confirmText = "Go";
    // The verdict carries an empty note, the button's text and leave to confirm. One character
    // gives "Go" and two give "Export everything", so only the button's text changes.
    o.validate = [](const juce::String& text) {
        return qs::Dialog::Verdict{{}, text.length() > 1 ? "Export everything" : "Go", true};
    };
    toolbar().showDialog(std::move(o));
    ASSERT_TRUE(waitForDialog());
    auto* d = openDialog();
    const auto card = d->getCardBounds();
    // These bounds belong to the short text "Go", and each later layout is compared with them.
    const auto shortConfirm = d->getConfirmBounds(), shortCancel = d->getCancelBounds();

    // Each text change: same card, the confirm button keeps its right edge and fits its new text, and
    // the cancel button stays left of it with the same gap.
    for (const auto& [keys, text] : {std::pair<const char*, const char*>{"b", "Export everything"},
                                     std::pair<const char*, const char*>{"BackSpace", "Go"}})
    {
        SCOPED_TRACE(text);
        // "b" brings the text to two characters and BackSpace takes it back to one, so the button
        // grows and then shrinks again.
        xinput::tapKey(keys);
        xinput::settle();
        ASSERT_EQ(d->getConfirmText(), text);
        EXPECT_TRUE(d->getNote().isEmpty());
        EXPECT_EQ(d->getCardBounds(), card);
        const auto confirm = d->getConfirmBounds(), cancel = d->getCancelBounds();
        EXPECT_FLOAT_EQ(confirm.getRight(), shortConfirm.getRight());
        EXPECT_FLOAT_EQ(confirm.getY(), shortConfirm.getY());
        EXPECT_FLOAT_EQ(confirm.getX() - cancel.getRight(), shortConfirm.getX() - shortCancel.getRight());
        EXPECT_FLOAT_EQ(cancel.getWidth(), shortCancel.getWidth());
        // Measured with the toolbar's own typeface at 13, as the button's width is its text plus
        // 28 px in that font.
        const float textWidth = qs::fontOf(toolbar().getOptions().typeface, 13.0f).getStringWidthFloat(text);
        EXPECT_NEAR(confirm.getWidth(), textWidth + 28.0f, 0.01f);
    }
    // Back at "Go", the bounds must be exactly the first ones, so repeated changes don't let the
    // button drift.
    EXPECT_EQ(d->getConfirmBounds(), shortConfirm);
    EXPECT_GT(shortConfirm.getX(), card.getCentreX()) << "the short button sits at the right";
}
