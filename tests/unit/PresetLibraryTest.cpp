// The preset library on a real processor, with the documents folder redirected to a temporary home.
#include "plugin/PluginProcessor.h"
#include "support/TempHome.h"
#include "support/TrashedFiles.h"

#include "qs/PresetFileName.h"
#include "qs/SafePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
// Drives the preset session of a real processor through saving, loading, renaming, deleting and
// state restores, and compares what it reports with the files that end up on disk. The fixture
// creates the temporary home first, then the processor, and takes the session and its presets
// folder from there, so those shared members hold good only between SetUp and TearDown. Tests
// change the sound with gesture, plant files behind the session's back with writeFile, and read
// the results through names, file and everythingUnderHome. The test framework builds a new fixture
// for each test, so history, slots and files never carry over.
class PresetLibrary : public ::testing::Test
{
protected:
    std::unique_ptr<TempHome> tempHome;
    juce::File home;
    std::unique_ptr<BoomCurlAudioProcessor> processor;
    // Not owned: it points into the processor and dangles once TearDown has reset that.
    qs::Session* session = nullptr;
    juce::File folder;

    // The temporary home has to be in place before the processor is built and asked for its
    // presets folder, otherwise the path could come from the real documents folder.
    void SetUp() override
    {
        tempHome = std::make_unique<TempHome>();
        home = tempHome->getFolder();
        processor = std::make_unique<BoomCurlAudioProcessor>();
        session = &processor->getSession();
        folder = session->getPresetsFolder();
        // A fatal failure here keeps the test body from running, so no test writes or deletes
        // presets in a folder outside the temporary home.
        ASSERT_TRUE(folder.isAChildOf(home));
    }

    // The processor goes first, while the home its session works in still exists.
    void TearDown() override
    {
        processor.reset();
        tempHome.reset();
    }

    // The lookup gives null for an unknown id and is dereferenced at once, so the id has to be one
    // the processor really has.
    juce::RangedAudioParameter& param(const char* id) { return *processor->parameters.getParameter(id); }
    // Imitates one complete user edit, which the session records as an undo step. The value is the
    // normalised 0 to 1 position and not the plain one: 0.5 on "amount" is written to a preset
    // file as 50.0.
    void gesture(const char* id, float to)
    {
        param(id).beginChangeGesture();
        param(id).setValueNotifyingHost(to);
        param(id).endChangeGesture();
    }
    // The file that holds the preset called `name`.
    juce::File file(const juce::String& name)
    {
        // Only works out the path and creates nothing. The file name is not always the preset name
        // plus the extension: ".Snare" is kept in "_.Snare.qspreset", so tests that need a literal
        // file name build the path themselves.
        return qs::childFileNamed(folder, qs::presetfile::fileNameFor(name, ".qspreset"));
    }
    // Bypasses the session, so the text may be malformed or belong to another plugin. The folder
    // is created first because a fresh home has none.
    void writeFile(const juce::String& name, const juce::String& text)
    {
        folder.createDirectory();
        file(name).replaceWithText(text);
    }
    // Keeps the order of the session's list, in which the two factory presets come first. A size
    // of 3 therefore means one user preset.
    juce::StringArray names()
    {
        juce::StringArray out;
        for (const auto& e : session->listPresets())
            out.add(e.ref.name);
        return out;
    }
    // Every file and folder under the temporary home, so that tests can see nothing else was touched.
    juce::StringArray everythingUnderHome()
    {
        // The search is recursive and includes hidden entries, which matters because the trash
        // lies under ".local". Paths are relative to the home, so they can be compared with fixed
        // prefixes.
        juce::StringArray out;
        for (const auto& f : home.findChildFiles(juce::File::findFilesAndDirectories, true))
            out.add(f.getRelativePathFrom(home));
        out.sort(false);
        return out;
    }
};
} // namespace

TEST_F(PresetLibrary, Names)
{
    struct Row
    {
        juce::String typed, expected;
    };
    // Forbidden characters are removed and not replaced, and dots and spaces are then trimmed from
    // the end: "  My/Preset:.. " loses the slash and colon, then the two dots and the outer
    // spaces. Leading dots stay, so "../x" becomes "..x", while a name of dots alone ends up
    // empty.
    const Row table[] = {
        {"  My/Preset:.. ", "MyPreset"},
        {juce::String::repeatedString("a", 70), juce::String::repeatedString("a", 64)},
        {"Kick\t\x01<1>|\\?*\"", "Kick1"},
        {"..", ""},
        {"../x", "..x"},
        {"   ", ""},
        {"Snare. . .", "Snare"},
    };
    for (const auto& row : table)
        EXPECT_EQ(qs::Session::sanitiseName(row.typed), row.expected) << row.typed;
    // saveAsNew returns an empty string on success and otherwise the message for the user. This
    // name has nothing left after cleaning, so it is refused before any file is involved.
    EXPECT_EQ(session->saveAsNew(" ./ "), "Type a name for the preset.");
    EXPECT_FALSE(session->userPresetExists(".."));
}

TEST_F(PresetLibrary, NamesFitAFileNameInCharactersAndBytes)
{
    const auto drum = juce::String::fromUTF8("\xf0\x9f\xa5\x81"); // four UTF-8 bytes
    // The byte limit takes effect before the 64 character one here: 56 x 4 = 224 bytes still fit,
    // and a 57th drum would make 228.
    const auto emoji = qs::Session::sanitiseName(juce::String::repeatedString(drum, 64));
    EXPECT_EQ(emoji.length(), 56);
    EXPECT_LE((int)emoji.getNumBytesAsUTF8(), qs::Session::maxNameBytes);
    // The single-byte "x" shifts the drums so that the limit falls inside one of them. The cut has
    // to drop that whole character, because half of it would be invalid UTF-8.
    const auto mixed = qs::Session::sanitiseName("x" + juce::String::repeatedString(drum, 63));
    EXPECT_EQ(mixed.length(), 56); // 1 + 55 x 4 = 221 bytes; one more would be 225
    // The full 64 drums are passed in, and both the file and the displayed name must come out as
    // the shortened form.
    EXPECT_EQ(session->saveAsNew(juce::String::repeatedString(drum, 64)), "");
    EXPECT_TRUE(file(emoji).existsAsFile());
    EXPECT_EQ(session->getDisplayName(), emoji);

    // A name restored from a host state loses its control characters and is capped the same way.
    EXPECT_EQ(qs::Session::cleanDisplayName(" Kick\x01\n\x7f Room\t"), "Kick Room");
    auto state = session->getState();
    // A ValueTree is a handle to shared data, so changing the loop's copy changes the state
    // itself. Each slot that has a preset is edited, so the result doesn't depend on which one is
    // active.
    for (auto slot : state)
        if (auto preset = slot.getChildWithName("Preset"); preset.isValid())
        {
            preset.setProperty("factory", -1, nullptr);
            preset.removeProperty("file", nullptr);
            preset.setProperty("name", "Evil\r\nName" + juce::String::repeatedString("z", 300), nullptr);
        }
    session->restoreState(state);
    const auto restored = session->getDisplayName();
    // The line break is dropped without leaving a space. The cleaned text has 8 + 300 characters,
    // of which the first 64 are kept.
    EXPECT_TRUE(restored.startsWith("EvilName")) << restored;
    EXPECT_EQ(restored.length(), 64);
}

TEST_F(PresetLibrary, TheGroupedReadAgreesWithTheSingleReads)
{
    // Compares every field of the summary with its own getter. It runs after each kind of change
    // below, so that the edited flag, the undo and redo state and the active slot are also
    // compared when they no longer have their initial values.
    const auto agree = [this](const char* where)
    {
        SCOPED_TRACE(where);
        const auto s = session->getSummary();
        EXPECT_EQ(s.displayName, session->getDisplayName());
        EXPECT_EQ(s.edited, session->isEdited());
        EXPECT_EQ(s.canUndo, session->canUndo());
        EXPECT_EQ(s.canRedo, session->canRedo());
        EXPECT_EQ(s.undoDescription, session->getUndoDescription());
        EXPECT_EQ(s.redoDescription, session->getRedoDescription());
        EXPECT_EQ(s.activeSlot, session->getActiveSlot());
        EXPECT_EQ(s.changeCount, session->getChangeCount());
    };
    agree("fresh");
    gesture("drive", 0.7f);
    agree("turned");
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    agree("saved");
    EXPECT_TRUE(session->isUserPresetInFolder(session->getCurrentPreset()));
    session->undo();
    agree("undone");
    session->selectSlot(1);
    agree("slot B");
    // A reference is made of a factory index, a file and a name, with -1 as the index of a user
    // preset. This one is marked as a user preset but lies directly in the home, so the index
    // alone must not be enough.
    EXPECT_FALSE(session->isUserPresetInFolder({-1, home.getChildFile("Kick.qspreset"), "Kick"}));
    EXPECT_FALSE(session->isUserPresetInFolder({0, {}, "Full Reset"}));
}

TEST_F(PresetLibrary, RenameAndDeleteActOnlyOnTheNamedPreset)
{
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    ASSERT_EQ(session->saveAsNew("Snare"), "");
    // Saving makes the new preset current, so Snare is current here and requests that name Kick
    // are out of date. They must be refused without touching a file or raising the change count,
    // which could otherwise hit a preset the user didn't mean.
    const int changes = session->getChangeCount();
    EXPECT_EQ(session->renamePreset(file("Kick"), "Other"), "Another preset was loaded in the meantime.");
    EXPECT_EQ(session->deletePreset(file("Kick")), "Another preset was loaded in the meantime.");
    EXPECT_EQ(session->getChangeCount(), changes);
    EXPECT_TRUE(file("Kick").existsAsFile());
    EXPECT_TRUE(file("Snare").existsAsFile());
    EXPECT_FALSE(file("Other").exists());

    EXPECT_EQ(session->renamePreset(file("Snare"), "Hat"), "");
    EXPECT_EQ(session->getDisplayName(), "Hat");
    // The rename has moved the current preset to a new file, so the delete has to name Hat: a
    // request for Snare would now be the outdated one.
    EXPECT_EQ(session->deletePreset(file("Hat")), "");
    EXPECT_FALSE(file("Hat").existsAsFile());
}

TEST_F(PresetLibrary, List)
{
    EXPECT_EQ(names(), juce::StringArray({"Full Reset", "Original"})) << "no folder yet";
    EXPECT_FALSE(folder.exists()) << "listing creates nothing";
    for (const char* n : {"kick 10", "Kick 2", "Snare"})
        writeFile(n, "<QuillonSonicPreset/>");
    // Three entries the list must pass over: a folder that carries the preset extension, a file
    // with another extension, and a preset one level further down.
    folder.getChildFile("Folder.qspreset").createDirectory();
    folder.getChildFile("notes.txt").replaceWithText("x");
    folder.getChildFile("Sub").getChildFile("Deep.qspreset").create();
    // User presets are sorted without regard to case and with numbers taken by value, so "Kick 2"
    // comes before "kick 10". Plain text order would put the 10 first.
    EXPECT_EQ(names(), juce::StringArray({"Full Reset", "Original", "Kick 2", "kick 10", "Snare"}));
    EXPECT_TRUE(session->listPresets()[2].isUser);
}

TEST_F(PresetLibrary, SuggestedNames)
{
    // The suggestion takes the current name without its trailing number and adds the first free
    // number from 2 upwards. With "Full Reset 2" planted on disk the next is 3, and "Kick 3" leads
    // to "Kick 2" because that one is free.
    EXPECT_EQ(session->suggestNewName(), "Full Reset 2");
    writeFile("Full Reset 2", "<QuillonSonicPreset/>");
    EXPECT_EQ(session->suggestNewName(), "Full Reset 3");

    ASSERT_EQ(session->saveAsNew("Kick 3"), "");
    EXPECT_EQ(session->suggestNewName(), "Kick 2");
    ASSERT_EQ(session->deleteCurrent(), ""); // untitled now
    EXPECT_EQ(session->suggestNewName(), "My Preset");
}

TEST_F(PresetLibrary, SaveAsNewWritesTheExactFileAndOverwrites)
{
    gesture("amount", 0.5f);
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    EXPECT_EQ(session->getDisplayName(), "Kick");
    EXPECT_FALSE(session->isEdited());

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file("Kick").loadFileAsData(bytes));
    // The comparison is byte for byte, so it fixes the CRLF line ends, the attribute layout, the
    // order of the parameters and the version text. Values are in plain units: the gesture to 0.5
    // appears as 50.0. The processor's "phase" parameter is not among those written.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<QuillonSonicPreset plugin=\"BoomCurl\" company=\"Quillon Sonic\" format=\"1\" version=\"1.1.0\"\r\n"
        "                    name=\"Kick\">\r\n"
        "  <Param id=\"amount\" value=\"50.0\"/>\r\n"
        "  <Param id=\"drive\" value=\"0.0\"/>\r\n"
        "  <Param id=\"squash\" value=\"0.0\"/>\r\n"
        "  <Param id=\"split\" value=\"100.0\"/>\r\n"
        "  <Param id=\"mode\" value=\"0.0\"/>\r\n"
        "  <Param id=\"sub\" value=\"0.0\"/>\r\n"
        "  <Param id=\"tone\" value=\"16000.0\"/>\r\n"
        "  <Param id=\"mix\" value=\"100.0\"/>\r\n"
        "  <Param id=\"output\" value=\"0.0\"/>\r\n"
        "  <Param id=\"safety\" value=\"0.0\"/>\r\n"
        "</QuillonSonicPreset>\r\n";
    EXPECT_EQ(bytes.toString(), expected);

    // Loading Full Reset takes amount from 25 back to 0, so the 0.0 in the rewritten file shows
    // that saving stores the current settings. Three names afterwards mean the old file was
    // replaced and not joined by a second one.
    gesture("amount", 0.25f);
    session->loadPreset({0, {}, "Full Reset"});
    ASSERT_EQ(session->saveAsNew("Kick"), ""); // same name: replaced, and active
    EXPECT_EQ(session->getDisplayName(), "Kick");
    EXPECT_TRUE(file("Kick").loadFileAsString().contains("id=\"amount\" value=\"0.0\""));
    EXPECT_EQ(names().size(), 3);

    gesture("mix", 0.5f);
    EXPECT_TRUE(session->isEdited());
    EXPECT_TRUE(session->saveCurrent());
    EXPECT_FALSE(session->isEdited());
    session->loadPreset({1, {}, "Original"});
    EXPECT_FALSE(session->saveCurrent()) << "a factory preset is never saved over";
}

TEST_F(PresetLibrary, RenameFollowsEveryReference)
{
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    ASSERT_EQ(session->saveAsNew("Snare"), "");
    ASSERT_TRUE(session->loadPreset({-1, file("Kick"), "Kick"})); // a step whose "after" is Kick
    session->copyToOtherSlot();                                   // slot B refers to Kick too

    // A name held by another preset is refused, whereas the preset's own name is accepted as a
    // rename that changes nothing.
    EXPECT_EQ(session->renameCurrent("Snare"), "A preset called \"Snare\" already exists.");
    EXPECT_EQ(session->renameCurrent("Kick"), "");
    EXPECT_EQ(session->renameCurrent(""), "Type a name for the preset.");

    // Three places refer to the file at this point: the active slot, slot B and the recorded load
    // step. A reference left with the old name would point to a file that no longer exists.
    ASSERT_EQ(session->renameCurrent("Big Kick"), "");
    EXPECT_EQ(session->getDisplayName(), "Big Kick");
    EXPECT_FALSE(file("Kick").exists());
    EXPECT_TRUE(file("Big Kick").existsAsFile());
    session->selectSlot(1);
    EXPECT_EQ(session->getDisplayName(), "Big Kick") << "the other slot follows";
    session->undo(); // back before the load: Snare
    EXPECT_EQ(session->getDisplayName(), "Snare");
    session->redo();
    EXPECT_EQ(session->getDisplayName(), "Big Kick") << "history steps follow";

    // The file has gone missing: the rename still happens and writes the current settings.
    file("Big Kick").deleteFile();
    ASSERT_EQ(session->renameCurrent("Found"), "");
    EXPECT_TRUE(file("Found").existsAsFile());
    EXPECT_EQ(session->getDisplayName(), "Found");

    session->loadPreset({0, {}, "Full Reset"});
    EXPECT_EQ(session->renameCurrent("x"), "Only your own presets can be renamed.");
}

TEST_F(PresetLibrary, DeleteKeepsTheSoundAndGoesToTheTrash)
{
    gesture("amount", 0.3f);
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    gesture("amount", 0.6f);
    EXPECT_TRUE(session->isEdited());
    // Reloading discards the unsaved 0.6, so amount is back at 0.3 and matches the file. The drive
    // gesture that follows is then the only difference from the preset, and it is what must still
    // count as an edit after the delete.
    ASSERT_TRUE(session->loadPreset({-1, file("Kick"), "Kick"}));
    gesture("drive", 0.9f);
    // Compared exactly further down, without a tolerance, because deleting a preset must not write
    // to the parameters at all.
    const auto amount = param("amount").getValue(), drive = param("drive").getValue();

    ASSERT_EQ(session->deleteCurrent(), "");
    EXPECT_EQ(param("amount").getValue(), amount);
    EXPECT_EQ(param("drive").getValue(), drive);
    EXPECT_EQ(session->getDisplayName(), "Untitled");
    EXPECT_TRUE(session->isEdited()) << "the baseline is kept";
    EXPECT_FALSE(file("Kick").exists());

    // The trash keeps the file and a description of it in two sibling folders. The recorded path
    // is absolute and percent-encoded, so the space in the folder name appears as %20.
    const auto trash = home.getChildFile(".local/share/Trash");
    EXPECT_TRUE(trash.getChildFile("files/Kick.qspreset").existsAsFile());
    const auto info = trash.getChildFile("info/Kick.qspreset.trashinfo").loadFileAsString();
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=/"));
    EXPECT_TRUE(info.contains("/Quillon%20Sonic/BoomCurl/Presets/Kick.qspreset\n"));
    EXPECT_TRUE(info.contains("DeletionDate="));

    session->undo(); // drive
    session->undo(); // the load: its references now name an untitled preset
    EXPECT_EQ(session->getDisplayName(), "Untitled");

    session->loadPreset({0, {}, "Full Reset"});
    EXPECT_EQ(session->deleteCurrent(), "Only your own presets can be deleted.");
}

TEST_F(PresetLibrary, LoadingFiles)
{
    // Accepted although it names no plugin, and its unknown id is ignored. The next file does name
    // a plugin, a different one, and must be refused.
    writeFile(
        "NoPlugin",
        R"(<QuillonSonicPreset><Param id="amount" value="25"/><Param id="bogus" value="1"/></QuillonSonicPreset>)");
    writeFile("Other",
              R"(<QuillonSonicPreset plugin="OtherFx"><Param id="amount" value="99"/></QuillonSonicPreset>)");
    writeFile("Broken", "\x01\x02 not a preset");
    writeFile("Foreign", R"(<SomethingElse><Param id="amount" value="99"/></SomethingElse>)");
    writeFile("LowerCase", R"(<quillonsonicpreset><Param id="amount" value="99"/></quillonsonicpreset>)");
    // The root tag is right, so this file loads, but neither spelling of the parameter tag is
    // recognised. The result is a successful load with defaults, unlike the wrongly spelled root
    // in the file before it, which makes the load fail.
    writeFile(
        "LowerCaseParams",
        R"(<QuillonSonicPreset><param id="amount" value="99"/><PARAM id="mix" value="0"/></QuillonSonicPreset>)");

    gesture("drive", 0.9f);
    // "Missing" was never written. Drive is moved away from its default beforehand, so a load that
    // reset the parameters before it failed would show up.
    for (const char* bad : {"Other", "Broken", "Foreign", "LowerCase", "Missing"})
    {
        EXPECT_FALSE(session->loadPreset({-1, file(bad), bad})) << bad;
        EXPECT_NEAR(param("drive").getValue(), 0.9f, 1e-6f);
    }
    // "Input" describes the drive gesture, which is still the latest step.
    EXPECT_EQ(session->getUndoDescription(), "Input") << "no step left by the failed loads";

    ASSERT_TRUE(session->loadPreset({-1, file("NoPlugin"), "NoPlugin"}));
    // The 25 in the file is a plain value, so the normalised parameter is converted back before
    // the comparison.
    EXPECT_NEAR(param("amount").convertFrom0to1(param("amount").getValue()), 25.0f, 1e-3f);
    EXPECT_EQ(param("drive").getValue(), param("drive").getDefaultValue())
        << "not in the file: back to default";

    ASSERT_TRUE(session->loadPreset({-1, file("LowerCaseParams"), "LowerCaseParams"}));
    // The previous load left amount at 25, so finding the default here shows that it was reset and
    // not merely left alone.
    EXPECT_EQ(param("amount").getValue(), param("amount").getDefaultValue()) << "tags match exactly";
    EXPECT_EQ(param("mix").getValue(), param("mix").getDefaultValue());

    // A reference outside the presets folder is never read.
    home.getChildFile("Outside.qspreset")
        .replaceWithText(R"(<QuillonSonicPreset><Param id="amount" value="77"/></QuillonSonicPreset>)");
    EXPECT_FALSE(session->loadPreset({-1, home.getChildFile("Outside.qspreset"), "Outside"}));
}

TEST_F(PresetLibrary, FailuresLeaveEverythingAsItWas)
{
    // A plain file where the presets folder must go.
    folder.getParentDirectory().createDirectory();
    // With a file of that name in place the folder can't be created. It is deleted again below, so
    // that the second case gets past the folder and fails on the preset file itself.
    folder.replaceWithText("in the way");
    EXPECT_EQ(session->saveAsNew("Kick"), "The presets folder can't be created.");
    EXPECT_EQ(session->getDisplayName(), "Full Reset");
    folder.deleteFile();

    // A folder where the preset file must go.
    file("Kick").getChildFile("something").create(); // a folder that is not empty
    EXPECT_EQ(session->saveAsNew("Kick"),
              "The preset can't be written. Check that the presets folder isn't read-only.");
    EXPECT_EQ(session->getDisplayName(), "Full Reset");
}

// Typed names and names stored in a host state all land directly inside the presets folder, and nothing
// outside it is ever written, moved or deleted. A name starting with "~" is a name like any other (on
// Linux the framework's child-file lookup would take it for a path in a home folder).
TEST_F(PresetLibrary, HostileNamesStayInsideTheFolder)
{
    // Taken before anything is saved, so the check after the loop looks only at paths that have
    // appeared since.
    const auto before = everythingUnderHome();
    const auto trashed = trashedFilesFolder(home);
    ASSERT_TRUE(trashed.getFullPathName().isNotEmpty()) << "no trash folder named";
    for (const char* typed : {"..", "../x", "../../escape", "a/b\\c", "/etc/passwd", "nul\x01", "C:\\x", "~",
                              "~root", "~Kick", "Kick~1", "~/x"})
    {
        SCOPED_TRACE(typed);
        // The expected name comes from the same cleaning that saveAsNew applies: "a/b\c" is saved
        // as "abc" and "~/x" as "~x". Only ".." leaves nothing, and that row stops early because
        // there is no preset to rename or delete.
        const auto name = qs::Session::sanitiseName(typed);
        const auto message = session->saveAsNew(typed);
        if (name.isEmpty())
        {
            EXPECT_EQ(message, "Type a name for the preset.");
            continue;
        }
        ASSERT_EQ(message, "");
        EXPECT_EQ(session->getCurrentPreset().file, file(name));
        EXPECT_TRUE(file(name).existsAsFile());
        EXPECT_TRUE(names().contains(name));

        // Puts a "~" in front of every remaining name, the position where it could be read as a
        // home folder. The renamed forms all differ, so no row meets an earlier row's file in the
        // trash.
        const auto renamed = qs::Session::sanitiseName(juce::String("~") + typed);
        EXPECT_EQ(session->renameCurrent(juce::String("~") + typed), "");
        EXPECT_EQ(session->getCurrentPreset().file, file(renamed));
        EXPECT_TRUE(file(renamed).existsAsFile());
        EXPECT_FALSE(file(name).exists());
        EXPECT_TRUE(names().contains(renamed)) << "still in the list";

        EXPECT_EQ(session->deleteCurrent(), "");
        EXPECT_FALSE(file(renamed).exists());
        EXPECT_TRUE(qs::childFileNamed(trashed, file(renamed).getFileName()).existsAsFile());
    }
    // Outside the presets folder only the trash has anything new.
    for (const auto& path : everythingUnderHome())
    {
        if (before.contains(path))
            continue;
        EXPECT_TRUE(path.startsWith("Documents") || path == ".local" || path == ".local/share" ||
                    path.startsWith(".local/share/Trash"))
            << path;
    }
    EXPECT_FALSE(home.getChildFile("escape.qspreset").exists());

    // Names stored in a crafted host state: a reference lands inside the folder or nowhere, and deleting
    // and renaming touch nothing outside.
    const auto precious = home.getChildFile("precious.qspreset");
    precious.replaceWithText("keep me");
    for (const char* stored : {"..", ".", "", "../../../etc/passwd", "C:\\Windows\\x", "/tmp/evil", "Kick:1",
                               "../../../precious.qspreset", "/tmp/../precious.qspreset", "~", "~root",
                               "~precious.qspreset", "~/precious.qspreset"})
    {
        SCOPED_TRACE(stored);
        // The smallest state that restores a preset: one slot with index 0, whose preset has the
        // factory index -1 and so depends on the stored file name alone.
        juce::ValueTree state("QuillonSession"), slot("Slot"), preset("Preset");
        slot.setProperty("index", 0, nullptr);
        preset.setProperty("factory", -1, nullptr);
        preset.setProperty("name", "precious", nullptr);
        preset.setProperty("file", stored, nullptr);
        slot.appendChild(preset, nullptr);
        state.appendChild(slot, nullptr);
        session->restoreState(state);

        const auto ref = session->getCurrentPreset();
        // A stored name is either accepted as a direct child of the presets folder or dropped
        // completely. A reference that kept its user mark with a path elsewhere would let rename
        // and delete act there.
        if (ref.isUserFile())
        {
            EXPECT_EQ(ref.file.getParentDirectory(), folder);
            EXPECT_NE(ref.file.getFileName(), "..");
        }
        else
            EXPECT_EQ(ref.file, juce::File());
        // Both results are ignored on purpose, since a refusal is as acceptable as a success
        // inside the folder. A reference whose file doesn't exist can still be renamed, which
        // writes the current settings under the new name.
        session->renameCurrent("moved");
        session->deleteCurrent();
        EXPECT_EQ(precious.loadFileAsString(), "keep me");
    }

    // A stored "~Kick.qspreset" names the user's own "~Kick": it renames inside the folder.
    ASSERT_EQ(session->saveAsNew("~Kick"), "");
    juce::ValueTree state("QuillonSession"), slot("Slot"), preset("Preset");
    slot.setProperty("index", 0, nullptr);
    preset.setProperty("factory", -1, nullptr);
    preset.setProperty("name", "~Kick", nullptr);
    preset.setProperty("file", "~Kick.qspreset", nullptr);
    slot.appendChild(preset, nullptr);
    state.appendChild(slot, nullptr);
    session->restoreState(state);
    EXPECT_EQ(session->getCurrentPreset().file, file("~Kick"));
    EXPECT_EQ(session->renameCurrent("Kick~2"), "");
    EXPECT_TRUE(file("Kick~2").existsAsFile());
}

// Whatever a name may hold, a restored session names the very file that was saved, and Save, Rename and
// Delete then act on that file: no duplicate, nothing left behind. A leading "." still shows in a file
// browser (the file is not hidden) while the preset keeps its name.
TEST_F(PresetLibrary, ARestoredSessionActsOnTheFileThatWasSaved)
{
    // Matches all file names, not just presets, so a leftover of any kind in the folder spoils the
    // counts below.
    const auto presetFiles = [this] { return folder.findChildFiles(juce::File::findFiles, false, "*"); };
    const auto utf8 = [](const char* text) { return juce::String::fromUTF8(text); };
    // One literal is split before its last "e", because a hex escape takes in every hex digit that
    // follows and would swallow the letter. The other accented name has a plain letter followed by
    // a combining mark, and this form must survive unchanged.
    const std::vector<juce::String> table{"Snare, tight #2",
                                          "Kick @ home",
                                          "Hat; open",
                                          "Tom ^ up",
                                          "a,b#c@d;e^f",
                                          utf8("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                                               "e"),
                                          utf8("Ga\xcc\x88nsefu\xc3\x9f"),
                                          ".Snare",
                                          "..Two",
                                          "_.Ride",
                                          "~Kick",
                                          "#1"};
    for (const auto& name : table)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(qs::Session::sanitiseName(name), name) << "a name the dialog lets through as it is";
        ASSERT_EQ(session->saveAsNew(name), "");
        const auto saved = session->getCurrentPreset().file;
        ASSERT_TRUE(saved.existsAsFile());
        EXPECT_EQ(saved.getParentDirectory(), folder);
        EXPECT_FALSE(saved.getFileName().startsWith(".")) << "a hidden file";
        EXPECT_FALSE(saved.isHidden());
        EXPECT_TRUE(names().contains(name));
        EXPECT_EQ(presetFiles().size(), 1);

        juce::MemoryBlock block;
        processor->getStateInformation(block);
        // The second processor knows the preset only through the state block, just as a reopened
        // project would. Both processors share one folder, so what this one does to the files is
        // visible to the checks.
        auto restored = std::make_unique<BoomCurlAudioProcessor>();
        restored->setStateInformation(block.getData(), (int)block.getSize());
        auto& other = restored->getSession();
        EXPECT_EQ(other.getCurrentPreset().file, saved);
        EXPECT_EQ(other.getDisplayName(), name);
        EXPECT_TRUE(other.isUserPresetInFolder(other.getCurrentPreset()));

        // The list finds it: Previous goes to the entry before it, Next comes back to it.
        const auto list = other.listPresets();
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.ref.file == saved; });
        ASSERT_NE(at, list.end());
        EXPECT_EQ(at->ref.name, name);
        // The step back below needs an entry in front of this one, and taking the predecessor of
        // the first element would be undefined. The factory presets at the head of the list
        // provide it.
        ASSERT_NE(at, list.begin());
        other.stepPreset(-1);
        EXPECT_EQ(other.getDisplayName(), std::prev(at)->ref.name);
        other.stepPreset(1);
        EXPECT_EQ(other.getCurrentPreset().file, saved);

        // Save rewrites that file.
        auto* drive = restored->parameters.getParameter("drive");
        drive->setValueNotifyingHost(0.75f);
        ASSERT_TRUE(other.saveCurrent());
        EXPECT_EQ(presetFiles().size(), 1) << "a duplicate";
        {
            const auto xml = juce::parseXML(saved);
            ASSERT_NE(xml, nullptr);
            EXPECT_EQ(xml->getStringAttribute("name"), name);
            auto* param = xml->getChildByAttribute("id", "drive");
            ASSERT_NE(param, nullptr);
            // The file holds the plain value, so the normalised 0.75 is converted to the same
            // units first.
            EXPECT_NEAR(param->getDoubleAttribute("value"), drive->convertFrom0to1(0.75f), 0.01);
        }

        // Rename moves it, Delete takes it away.
        const auto newName = name + " 2";
        ASSERT_EQ(other.renameCurrent(newName), "");
        EXPECT_FALSE(saved.exists());
        const auto moved = other.getCurrentPreset().file;
        EXPECT_EQ(moved, file(newName));
        EXPECT_TRUE(moved.existsAsFile());
        EXPECT_EQ(other.getDisplayName(), newName);
        EXPECT_EQ(presetFiles().size(), 1);
        ASSERT_EQ(other.deleteCurrent(), "");
        EXPECT_FALSE(moved.exists());
        EXPECT_EQ(presetFiles().size(), 0);
        // The first session still refers to the file that the other one has moved and deleted.
        // Loading a factory preset gives the next row a clean start.
        session->loadPreset({0, {}, "Full Reset"});
    }
}

// The stored file name is refused only when it is no plain file name; otherwise it is used as it stands.
TEST_F(PresetLibrary, StoredFileNamesAreUsedAsTheyStand)
{
    // The length limit covers the whole file name: 246 + 9 for the extension is 255 and passes,
    // 247 makes 256 and fails. Device names are refused in any case, also with a further extension
    // ("LPT9.old") or a space after them, while "COM10" and "CONSOLE" are ordinary names.
    for (const auto& [stored, kept] : std::initializer_list<std::pair<juce::String, bool>>{
             {"Snare, tight #2.qspreset", true},
             {"~.qspreset", true},
             {"~root.qspreset", true},
             {".Snare.qspreset", true},
             {"_CON.qspreset", true},
             {"CONSOLE.qspreset", true},
             {"COM10.qspreset", true},
             {juce::String::repeatedString("x", 246) + ".qspreset", true},
             {juce::String::repeatedString("x", 247) + ".qspreset", false},
             {"~", false},
             {"notes.txt", false},
             {"Snare.qspreset.txt", false},
             {".qspreset", false},
             {"a:b.qspreset", false},
             {"a.qspreset:b.qspreset", false},
             {"a*b?.qspreset", false},
             {"a\"b<c>d|e.qspreset", false},
             {"CON.qspreset", false},
             {"nul.qspreset", false},
             {"Com1.qspreset", false},
             {"LPT9.old.qspreset", false},
             {"aux .qspreset", false},
             {".", false},
             {"..", false},
             {"", false},
             {"a/b.qspreset", false},
             {"a\\b.qspreset", false},
             {"tab\there.qspreset", false},
             {juce::String("del") + juce::String::charToString(0x7f) + ".qspreset", false}})
    {
        SCOPED_TRACE(stored);
        // The rule is checked directly and then through a restored state, so the session can't
        // apply a different one. None of these files exists: an accepted name gives a reference
        // even when there is nothing on disk.
        EXPECT_EQ(qs::presetfile::isPresetFileName(stored, ".qspreset"), kept);
        juce::ValueTree state("QuillonSession"), slot("Slot"), preset("Preset");
        slot.setProperty("index", 0, nullptr);
        preset.setProperty("factory", -1, nullptr);
        preset.setProperty("name", "Stored", nullptr);
        preset.setProperty("file", stored, nullptr);
        slot.appendChild(preset, nullptr);
        state.appendChild(slot, nullptr);
        session->restoreState(state);
        const auto ref = session->getCurrentPreset();
        if (kept)
            EXPECT_EQ(ref.file, qs::childFileNamed(folder, stored));
        else
            EXPECT_EQ(ref.file, juce::File());
    }
}

// Names that file browsers hide, and names Windows keeps for devices (in any case), are kept in files that
// are neither. No two rows differ only in case, which Windows does not tell apart in file names.
TEST_F(PresetLibrary, HiddenAndDeviceNamesKeepFilesOfTheirOwn)
{
    // An underscore goes in front when the name, leaving aside any underscores it starts with, is
    // hidden or a device. ".Ride" becomes "_.Ride", so a preset really called "_.Ride" has to move
    // on to "__.Ride" or the two would share a file. "_Ride" needs no change, as "Ride" is
    // neither.
    const std::vector<std::pair<juce::String, juce::String>> table{
        {".Ride", "_.Ride"}, {"_.Ride", "__.Ride"},  {"__.Ride", "___.Ride"}, {"_Ride", "_Ride"},
        {"Ride", "Ride"},    {"CON", "_CON"},        {"_CON", "__CON"},       {"aux", "_aux"},
        {"Nul", "_Nul"},     {"COM1", "_COM1"},      {"lpt3", "_lpt3"},       {"AUX.old", "_AUX.old"},
        {"PRN", "_PRN"},     {"CONSOLE", "CONSOLE"}, {"COM10", "COM10"}};
    for (const auto& [name, stem] : table)
    {
        ASSERT_EQ(session->saveAsNew(name), "");
        EXPECT_EQ(session->getCurrentPreset().file, folder.getChildFile(stem + ".qspreset")) << name;
    }
    // As many files as rows: had two names led to the same file, the later save would have
    // replaced the earlier one.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.qspreset").size(), (int)table.size());
    for (const auto& [name, stem] : table)
    {
        // The way back has to undo exactly one added underscore, so the list shows the typed name
        // and not the file's.
        EXPECT_TRUE(names().contains(name)) << name;
        EXPECT_TRUE(session->userPresetExists(name)) << name;
    }
}

// A hidden file from an older version holds the preset of its name: the name is taken, saving it anew
// replaces that file, and renaming another preset to it is refused.
TEST_F(PresetLibrary, AnOlderHiddenFileHoldsItsName)
{
    // Spelled out by hand, because file(".Snare") leads to the newer "_.Snare.qspreset".
    const auto older = folder.getChildFile(".Snare.qspreset");
    ASSERT_EQ(session->saveAsNew("Kick"), "");
    // The copy still says "Kick" inside, yet it must be listed as ".Snare": the list goes by the
    // file name and not by the name stored in the file.
    ASSERT_TRUE(session->getCurrentPreset().file.copyFileTo(older));
    const auto listed = [this]
    {
        // Counts instead of just searching, because the older and the newer file both stand for
        // the same name and would show it twice if they existed together.
        const auto all = names();
        return std::count(all.begin(), all.end(), juce::String(".Snare"));
    };
    EXPECT_EQ(listed(), 1);
    EXPECT_TRUE(session->userPresetExists(".Snare"));
    EXPECT_TRUE(session->renameCurrent(".Snare").contains("already exists"));
    EXPECT_EQ(session->getCurrentPreset().file, file("Kick"));

    // Loaded from the older file (as a restored session names it), then replaced by Save as new.
    session->loadPreset({-1, older, ".Snare"});
    ASSERT_EQ(session->saveAsNew(".Snare"), "");
    EXPECT_FALSE(older.exists());
    EXPECT_EQ(session->getCurrentPreset().file, file(".Snare"));
    EXPECT_TRUE(file(".Snare").existsAsFile());
    EXPECT_EQ(listed(), 1);
    // Kick and the newly written file remain. Hidden files are counted as well, so an older file
    // left behind would make it three.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.qspreset").size(), 2);
}
