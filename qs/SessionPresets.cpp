// The preset library face of the session: the presets folder, preset files, names and the operations on
// the user's own presets.
#include "qs/Desktop.h"
#include "qs/OutsideValues.h"
#include "qs/PresetFileName.h"
#include "qs/SafePath.h"
#include "qs/SafeXml.h"
#include "qs/Session.h"
#include "qs/Trash.h"

namespace qs
{
namespace
{
// Natural order, case ignored: runs of digits compare by value ("Kick 2" before "Kick 10").
bool naturalLess(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, false) < 0;
}
} // namespace

juce::File Session::getPresetsFolder() const
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile(config.company)
        .getChildFile(config.product)
        .getChildFile("Presets");
}

juce::File Session::presetFileFor(const juce::String& sanitisedName) const
{
    return childFileNamed(getPresetsFolder(), presetfile::fileNameFor(sanitisedName, presetExtension));
}

// An empty file comes back both when olderFileNameFor has no other name to offer and when nothing
// lies under that name, so callers need just one comparison with juce::File().
juce::File Session::olderPresetFileFor(const juce::String& sanitisedName) const
{
    const auto older = presetfile::olderFileNameFor(sanitisedName, presetExtension);
    if (older.isEmpty())
        return {};
    const auto file = childFileNamed(getPresetsFolder(), older);
    return file.existsAsFile() ? file : juce::File();
}

bool Session::isUserPresetInFolder(const PresetRef& ref) const
{
    // Only files directly inside the presets folder are ever read, written, moved or deleted.
    return ref.isUserFile() && ref.file.getParentDirectory() == getPresetsFolder();
}

std::vector<Session::PresetListEntry> Session::listPresets() const
{
    std::vector<PresetListEntry> list;
    for (int i = 0; i < (int)config.factoryPresets.size(); ++i)
        list.push_back({{i, {}, config.factoryPresets[(size_t)i].name}, false});

    auto files =
        getPresetsFolder().findChildFiles(juce::File::findFiles, false, juce::String("*") + presetExtension);
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return naturalLess(presetfile::presetNameOf(a), presetfile::presetNameOf(b)); });
    for (const auto& f : files)
        list.push_back({{-1, f, presetfile::presetNameOf(f)}, true});
    return list;
}

// Drops reserved characters, then trims, strips trailing dots and caps the length. The result can
// be empty, for instance for "...", and callers test for that before they build a file name from
// it.
juce::String Session::sanitiseName(const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (!presetfile::isReservedCharacter(c))
            kept << juce::String::charToString(c);
    }
    kept = kept.trim();
    // Trimming inside the loop uncovers further dots: "Bass. ." becomes "Bass.", then "Bass".
    while (kept.isNotEmpty() && kept.endsWithChar('.'))
        kept = kept.dropLastCharacters(1).trimEnd();
    return capName(kept).trim();
}

juce::String Session::capName(const juce::String& name)
{
    auto capped = name.substring(0, maxNameCharacters);
    // Whole characters go, so no UTF-8 sequence is split. 64 characters of 4 bytes make 256 bytes;
    // dropping 8 leaves 56 characters and exactly 224 bytes.
    while ((int)capped.getNumBytesAsUTF8() > maxNameBytes)
        capped = capped.dropLastCharacters(1);
    return capped;
}

// Milder than sanitiseName: trailing dots stay, as the result is for display. Trimming before the
// cap keeps leading spaces from using up the 64 characters; trimming after it removes a space left
// at the cut.
juce::String Session::cleanDisplayName(const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (const auto c = *p; c >= 32 && c != 0x7f)
            kept << juce::String::charToString(c);
    return capName(kept.trim()).trim();
}

bool Session::userPresetExists(const juce::String& name) const
{
    const auto n = sanitiseName(name);
    return n.isNotEmpty() && (presetFileFor(n).existsAsFile() || olderPresetFileFor(n) != juce::File());
}

// Strips a trailing number from the current name and looks for the next free one: with "Kick 2"
// loaded and on disk, the base is "Kick" and the answer is "Kick 3" unless that exists too.
juce::String Session::suggestNewName() const
{
    const juce::ScopedLock sl(lock);
    const auto& ref = slots[active].current.ref;
    auto base = ref.name.trim();
    if (base.isEmpty())
        base = "My Preset";
    const auto lastSpace = base.lastIndexOfChar(' ');
    if (lastSpace >= 0)
    {
        const auto tail = base.substring(lastSpace + 1);
        if (tail.isNotEmpty() && tail.containsOnly("0123456789"))
            base = base.substring(0, lastSpace).trim();
    }
    if (ref.factoryIndex < 0 && !userPresetExists(base) && !ref.isUserFile())
        return base;
    for (int n = 2; n <= 999; ++n)
    {
        const auto candidate = base + " " + juce::String(n);
        if (!userPresetExists(candidate))
            return candidate;
    }
    return base;
}

// Writes the parameters' current values, not the baseline, and leaves the session's refs and
// baseline to the caller. Ids without a parameter are skipped.
juce::String Session::writePresetFile(const juce::File& target) const
{
    juce::XmlElement root("QuillonSonicPreset");
    root.setAttribute("plugin", config.product);
    root.setAttribute("company", config.company);
    root.setAttribute("format", "1");
    root.setAttribute("version", config.version);
    root.setAttribute("name", presetfile::presetNameOf(target));
    for (const auto& id : config.presetIds)
        if (auto* param = findParameter(id))
        {
            // Plain values are stored, snapped to the parameter's steps. In a linear range of 0 to
            // 10 with steps of 0.5, a normalised 0.333 is 3.33 and is stored as 3.5.
            const auto& range = param->getNormalisableRange();
            auto* p = root.createNewChildElement("Param");
            p->setAttribute("id", id);
            p->setAttribute("value", (double)range.snapToLegalValue(
                                         range.convertFrom0to1(currentNormalisedValue(*param))));
        }

    if (!target.getParentDirectory().createDirectory())
        return "The presets folder can't be created.";
    // Written to a temporary file beside the target and then renamed over it: an existing file (or a link
    // standing in its place) is replaced, never written through.
    if (!root.writeTo(target))
        return "The preset can't be written. Check that the presets folder isn't read-only.";
    return {};
}

// The caller fills the map beforehand with the ids it wants; entries in the file overwrite those,
// and ids the file lacks keep what they had. Each refusal comes before the loop, so false leaves
// the map untouched.
bool Session::resolveUserFile(const juce::File& file, ValueMap& values) const
{
    // Preset files are small UTF-8 text; anything else, or anything the safe parse refuses, is not a preset.
    constexpr juce::int64 maxPresetBytes = 1 << 20;
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() > maxPresetBytes || !file.loadFileAsData(bytes))
        return false;
    const auto xml = parseXmlSafely(static_cast<const char*>(bytes.getData()), (int)bytes.getSize());
    if (xml == nullptr || xml->getTagName() != "QuillonSonicPreset") // tags match exactly, case included
        return false;
    // A file that names no plugin is accepted; one that names another product is refused.
    const auto plugin = xml->getStringAttribute("plugin");
    if (plugin.isNotEmpty() && plugin != config.product)
        return false;
    for (auto* p : xml->getChildIterator())
    {
        if (p->getTagName() != "Param")
            continue;
        const auto id = p->getStringAttribute("id");
        // Ids not already in the map are ignored, so a file can't add parameters. If an id occurs
        // twice, the later entry wins.
        if (values.count(id) == 0)
            continue;
        if (auto* param = findParameter(id))
        {
            // A missing or non-finite value reads as 0, then lands in the parameter's range.
            const auto plain =
                p->hasAttribute("value") ? finiteNumber(p->getStringAttribute("value")) : std::nullopt;
            values[id] = normalisedFromPlain(*param, plain.value_or(0.0));
        }
    }
    return true;
}

// The baseline moves only after the file has been written, so a failed save leaves the preset's
// edited state as it was.
bool Session::saveCurrent()
{
    const juce::ScopedLock sl(lock);
    auto& current = slots[active].current;
    if (!isUserPresetInFolder(current.ref) || writePresetFile(current.ref.file).isNotEmpty())
        return false;
    setBaseline(current, snapshot(config.presetIds));
    bump();
    return true;
}

// Replaces an existing file of the same name without asking; userPresetExists can tell beforehand.
// Nothing in the session changes until the write has succeeded.
juce::String Session::saveAsNew(const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    const auto n = sanitiseName(name);
    if (n.isEmpty())
        return "Type a name for the preset.";
    const auto target = presetFileFor(n);
    if (auto message = writePresetFile(target); message.isNotEmpty())
        return message;
    // The same name in an older version's file is replaced too, so the name is listed once.
    if (const auto older = olderPresetFileFor(n); older != juce::File() && older.deleteFile())
        replacePresetRefs(older, {-1, target, n});
    auto& current = slots[active].current;
    current.ref = {-1, target, n};
    setBaseline(current, snapshot(config.presetIds));
    bump();
    return {};
}

juce::String Session::renameCurrent(const juce::String& newName)
{
    // The recursive lock is held from reading the file to the check in renamePreset, so the
    // expected file matches there.
    const juce::ScopedLock sl(lock);
    return renamePreset(slots[active].current.ref.file, newName);
}

juce::String Session::deleteCurrent()
{
    const juce::ScopedLock sl(lock);
    return deletePreset(slots[active].current.ref.file);
}

juce::String Session::renamePreset(const juce::File& expected, const juce::String& newName)
{
    const juce::ScopedLock sl(lock);
    // Must be a copy: replacePresetRefs overwrites the slot's ref while still comparing against
    // ref.file, so a reference would change under it.
    const auto ref = slots[active].current.ref;
    if (!isUserPresetInFolder(ref))
        return "Only your own presets can be renamed.";
    if (ref.file != expected)
        return "Another preset was loaded in the meantime.";
    const auto n = sanitiseName(newName);
    if (n.isEmpty())
        return "Type a name for the preset.";
    const auto target =
        childFileNamed(ref.file.getParentDirectory(), presetfile::fileNameFor(n, presetExtension));
    // An unchanged name counts as success. This has to be settled before the existence test, which
    // would find the preset's own file.
    if (target == ref.file || n == ref.name)
        return {};
    if (target.exists() || olderPresetFileFor(n) != juce::File())
        return "A preset called \"" + n + "\" already exists.";

    // Only a regular file is ever moved; anything else in its place counts as missing.
    if (!ref.file.existsAsFile() || ref.file.moveFileTo(target))
    {
        replacePresetRefs(ref.file, {-1, target, n});
        // After a move the target exists. When the old file had gone missing it doesn't, so the
        // preset is written anew from the current parameter values.
        if (!target.exists())
            writePresetFile(target);
        bump();
        return {};
    }
    return "The preset can't be renamed.";
}

// A file that is already missing counts as deleted. Parameter values and baselines stay as they
// are; just the refs are cleared.
juce::String Session::deletePreset(const juce::File& expected)
{
    const juce::ScopedLock sl(lock);
    const auto ref = slots[active].current.ref;
    if (!isUserPresetInFolder(ref))
        return "Only your own presets can be deleted.";
    if (ref.file != expected)
        return "Another preset was loaded in the meantime.";
    // The trash comes first; deleting for good is the fallback when that fails.
    if (ref.file.existsAsFile() && !moveToTrash(ref.file) && !ref.file.deleteFile())
        return "The preset can't be deleted.";
    replacePresetRefs(ref.file, {});
    bump();
    return {};
}

// Covers both slots and their undo and redo steps, because undoing a preset change would otherwise
// bring back a path that no longer holds the preset. It takes the lock itself; callers here
// already hold it, which the recursive lock allows.
void Session::replacePresetRefs(const juce::File& oldFile, const PresetRef& newRef)
{
    const juce::ScopedLock sl(lock);
    const auto follow = [&](PresetRef& ref)
    {
        // The isUserFile test keeps factory refs and empty refs out even if oldFile is an empty
        // path.
        if (ref.isUserFile() && ref.file == oldFile)
            ref = newRef;
    };
    for (auto& slot : slots)
    {
        follow(slot.current.ref);
        for (auto* list : {&slot.undo, &slot.redo})
            for (auto& step : *list)
                if (step.presetChanged)
                {
                    follow(step.before.ref);
                    follow(step.after.ref);
                }
    }
}

void Session::showPresetsFolder()
{
    const auto folder = getPresetsFolder();
    // Also gives up quietly when something other than a folder stands at that path.
    if (!folder.createDirectory() || !folder.isDirectory())
        return;
    showInFileBrowser(folder);
}
} // namespace qs
