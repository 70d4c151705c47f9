/*
 * Keeps two slots of parameter values, each with its own undo and redo lists and the preset it
 * came from. Gestures and preset loads become history steps through pushStep, and replayStep moves
 * steps between the two lists. The active slot's live values are in the parameters, so snapshot
 * reads them out before a slot switch and applyValues writes the other slot's values in. While
 * applyValues writes, the applying flag keeps its own gestures out of the history. Slots and
 * gesture state are used under one lock, which nested calls such as stepPreset to loadPreset take
 * again. Saved state carries presets, baselines and values, but no history.
 */
#include "qs/Session.h"

#include "qs/OutsideValues.h"
#include "qs/SafePath.h"

namespace qs
{
namespace
{
// Normalised values no further apart than this count as equal, so float rounding makes no history
// step.
constexpr float sameValue = 0.000001f;
// Looser than sameValue, for isEdited: against a baseline of 0.5004, a value of 0.5000 is unedited
// and 0.5010 is edited.
constexpr float editedTolerance = 0.0005f;

double now()
{
    // Seconds from a running counter, fit for the intervals compared in pushStep but not a time of
    // day.
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

float clamp01(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}

} // namespace

Session::Session(juce::AudioProcessor& p, Config c) : processor(p), config(std::move(c))
{
    for (const auto& id : config.historyIds)
        if (auto* param = findParameter(id))
        {
            // Gesture callbacks name a parameter by index, so the index leads back to the id. Ids
            // without a parameter are skipped.
            listenedIds[param->getParameterIndex()] = id;
            param->addListener(this);
        }

    // Sets the preset and its baseline but writes no parameter. Slot 1 stays unfilled until
    // selectSlot or copyToOtherSlot fills it.
    if (!config.factoryPresets.empty())
        slots[0].current = factoryState(0, resolvedFactoryValues(0));
}

Session::~Session()
{
    // Done first, so that a queued handleAsyncUpdate can't run on a session that is being
    // destroyed.
    cancelPendingUpdate();
    for (const auto& [index, id] : listenedIds)
        if (auto* param = findParameter(id))
            param->removeListener(this);
}

// Null for an unknown id or a parameter that isn't ranged, so callers test the result.
juce::RangedAudioParameter* Session::findParameter(const juce::String& id) const
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

Session::ValueMap Session::snapshot(const juce::StringArray& ids) const
{
    ValueMap values;
    for (const auto& id : ids)
        if (auto* param = findParameter(id))
            values[id] = currentNormalisedValue(*param);
    return values;
}

void Session::applyValues(const ValueMap& values)
{
    // Put back at the end rather than cleared, so that a nested call leaves the flag set for the
    // outer one.
    const auto wasApplying = applying;
    applying = true;
    for (const auto& [id, value] : values)
        if (auto* param = findParameter(id))
            if (const float now = param->getValue(); !std::isfinite(now) || std::abs(now - value) > sameValue)
            {
                // The gesture pair frames the change for the host. Its callbacks reach
                // parameterGestureChanged too, which returns at once while applying is set.
                param->beginChangeGesture();
                param->setValueNotifyingHost(value);
                param->endChangeGesture();
            }
    applying = wasApplying;
}

void Session::setBaseline(PresetState& state, ValueMap baseline) const
{
    state.baseline = std::move(baseline);
    // An empty baseline counts as none, so isEdited reports no edit. The flag is read from the
    // member because the argument has been moved from.
    state.hasBaseline = !state.baseline.empty();
}

Session::ValueMap Session::resolvedFactoryValues(int index) const
{
    // Starts from every preset parameter's default, then lays the preset's own values over it, so
    // a parameter the preset leaves out doesn't keep its previous value. An index of -1 gives the
    // defaults alone.
    ValueMap values;
    for (const auto& id : config.presetIds)
        if (auto* param = findParameter(id))
            values[id] = clamp01(param->getDefaultValue());
    if (index >= 0 && index < (int)config.factoryPresets.size())
        for (const auto& [id, plain] : config.factoryPresets[(size_t)index].values)
            if (values.count(id) != 0)
                if (auto* param = findParameter(id))
                    values[id] = normalisedFromPlain(*param, plain);
    return values;
}

Session::PresetState Session::factoryState(int index, ValueMap baseline) const
{
    // The index must be valid: it is used below without a check.
    PresetState state;
    state.ref.factoryIndex = index;
    state.ref.name = config.factoryPresets[(size_t)index].name;
    setBaseline(state, std::move(baseline));
    return state;
}

bool Session::resolvePreset(const PresetRef& ref, ValueMap& values) const
{
    if (ref.factoryIndex >= 0 && ref.factoryIndex < (int)config.factoryPresets.size())
    {
        values = resolvedFactoryValues(ref.factoryIndex);
        return true;
    }
    if (isUserPresetInFolder(ref))
    {
        // The defaults go in first, so the file's values are resolved on top of a full set.
        values = resolvedFactoryValues(-1);
        return resolveUserFile(ref.file, values);
    }
    return false;
}

//==============================================================================
void Session::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    if (applying)
        return;
    // Gestures from other threads are not recorded, and without a message manager there is no
    // message thread to compare with.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || !mm->isThisTheMessageThread())
        return;
    const auto found = listenedIds.find(parameterIndex);
    if (found == listenedIds.end())
        return;
    const auto& id = found->second;

    const juce::ScopedLock sl(lock);
    if (gestureIsStarting)
    {
        // Overlapping gestures make one step: the first start takes the snapshot and the last end
        // compares with it. With two parameters held, the depth runs 1, 2, 1, 0, and the step is
        // built at 0.
        if (gestureDepth++ == 0)
        {
            gestureSnapshot = snapshot(config.historyIds);
            touchedIds.clear();
            gestureStart = now();
        }
        touchedIds.addIfNotAlreadyThere(id);
        return;
    }

    // An end without a start is ignored. That happens when restoreState or resetForProgram sets
    // the depth to 0 in the middle of a gesture.
    if (gestureDepth == 0 || --gestureDepth > 0)
        return;

    HistoryStep step;
    for (const auto& touched : touchedIds)
        if (auto* param = findParameter(touched))
        {
            const float after = currentNormalisedValue(*param);
            const auto snap = gestureSnapshot.find(touched);
            // A parameter missing from the snapshot takes its end value as its start, so it adds
            // no change.
            const float before = snap != gestureSnapshot.end() ? snap->second : after;
            if (std::abs(after - before) > sameValue)
                step.changes.push_back({touched, before, after});
        }
    if (step.changes.empty())
        return;
    step.time = now();
    // Only a gesture shorter than 0.05 s on a single float parameter may merge with its
    // neighbours; a longer drag stays a step of its own.
    step.mergeable = step.changes.size() == 1 && step.time - gestureStart < 0.05 &&
                     dynamic_cast<juce::AudioParameterFloat*>(findParameter(step.changes[0].id)) != nullptr;
    pushStep(std::move(step));
}

void Session::pushStep(HistoryStep step)
{
    auto& slot = slots[active];
    if (step.mergeable && !slot.undo.empty())
    {
        // Quick small changes of one parameter join into one step: 0.50 to 0.52 and, 0.3 s later,
        // 0.52 to 0.54 become 0.50 to 0.54. The new start must match the old end, or undo would
        // skip a change made in between.
        auto& last = slot.undo.back();
        if (last.mergeable && step.time - last.time < 0.6 && last.changes.size() == 1 &&
            last.changes[0].id == step.changes[0].id &&
            std::abs(last.changes[0].after - step.changes[0].before) < sameValue)
        {
            last.changes[0].after = step.changes[0].after;
            // The window moves with each merge, so a long series stays one step while each gap is
            // under 0.6 s.
            last.time = step.time;
            // Back at its starting value the merged step would undo nothing, so it is dropped.
            if (std::abs(last.changes[0].after - last.changes[0].before) < sameValue)
                slot.undo.pop_back();
            slot.redo.clear();
            bump();
            return;
        }
    }
    slot.undo.push_back(std::move(step));
    // The oldest step goes first, which keeps the latest ones within reach.
    if ((int)slot.undo.size() > maxUndoSteps)
        slot.undo.erase(slot.undo.begin());
    // A new step starts from the present values, so the undone steps no longer follow on from
    // them.
    slot.redo.clear();
    bump();
}

//==============================================================================
void Session::undo()
{
    replayStep(true);
}
void Session::redo()
{
    replayStep(false);
}

void Session::replayStep(bool backwards)
{
    const juce::ScopedLock sl(lock);
    auto& slot = slots[active];
    auto& from = backwards ? slot.undo : slot.redo;
    auto& to = backwards ? slot.redo : slot.undo;
    // During a gesture the values are still moving, and a replay would mix with the snapshot taken
    // at its start.
    if (gestureDepth > 0 || from.empty())
        return;
    auto step = std::move(from.back());
    from.pop_back();
    ValueMap values;
    for (const auto& c : step.changes)
        values[c.id] = backwards ? c.before : c.after;
    applyValues(values);
    if (step.presetChanged)
        slot.current = backwards ? step.before : step.after;
    // Otherwise the next short gesture could merge into a redone step and change what it undoes.
    step.mergeable = false;
    to.push_back(std::move(step)); // the 200-step limit applies only to new steps
    bump();
}

bool Session::canUndo() const
{
    const juce::ScopedLock sl(lock);
    return !slots[active].undo.empty();
}

bool Session::canRedo() const
{
    const juce::ScopedLock sl(lock);
    return !slots[active].redo.empty();
}

juce::String Session::describe(const std::vector<HistoryStep>& steps, const Session& session)
{
    if (steps.empty())
        return {};
    const auto& step = steps.back();
    // A preset load is named as such even if it changed a single parameter. Steps with several
    // changes and no preset get an empty description.
    if (step.presetChanged)
        return "Preset";
    if (step.changes.size() == 1)
        if (auto* param = session.findParameter(step.changes[0].id))
            return param->getName(40);
    return {};
}

juce::String Session::getUndoDescription() const
{
    const juce::ScopedLock sl(lock);
    return describe(slots[active].undo, *this);
}

juce::String Session::getRedoDescription() const
{
    const juce::ScopedLock sl(lock);
    return describe(slots[active].redo, *this);
}

//==============================================================================
void Session::selectSlot(int index)
{
    index = juce::jlimit(0, 1, index);
    const juce::ScopedLock sl(lock);
    if (index == active || gestureDepth > 0)
        return;
    auto& from = slots[active];
    // The live values are saved before anything is written, since applyValues below overwrites
    // them.
    from.values = snapshot(config.presetIds);
    from.filled = true;
    auto& to = slots[index];
    // A slot used for the first time starts as a copy of the one being left, but with an empty
    // history, so the switch changes nothing audible.
    if (!to.filled)
    {
        to.values = from.values;
        to.current = from.current;
        to.undo.clear();
        to.redo.clear();
        to.filled = true;
    }
    active = index;
    // Slot values are applied without a history step, so undo doesn't reverse a switch.
    applyValues(to.values);
    bump();
}

void Session::copyToOtherSlot()
{
    const juce::ScopedLock sl(lock);
    if (gestureDepth > 0)
        return;
    const auto& from = slots[active];
    auto& to = slots[1 - active];
    // Taken from the parameters, because the active slot's stored values date from the last time
    // it was left. The history is copied too, so both slots can undo the same steps from here.
    to.values = snapshot(config.presetIds);
    to.current = from.current;
    to.undo = from.undo;
    to.redo = from.redo;
    to.filled = true;
    bump();
}

int Session::getActiveSlot() const
{
    const juce::ScopedLock sl(lock);
    return active;
}

bool Session::loadPreset(const PresetRef& ref)
{
    const juce::ScopedLock sl(lock);
    if (gestureDepth >= 1)
        return false;
    ValueMap resolved;
    // Resolved in full before anything is written: a preset that can't be read leaves parameters,
    // slot and history as they were.
    if (!resolvePreset(ref, resolved))
        return false;

    auto& slot = slots[active];
    HistoryStep step;
    step.presetChanged = true;
    step.before = slot.current;

    const auto first = snapshot(config.presetIds);
    applyValues(resolved);
    // Read back after writing, because a parameter may settle on a value other than the one
    // requested. Step and baseline both use what it really holds, so a fresh load doesn't show as
    // edited.
    const auto second = snapshot(config.presetIds);
    for (const auto& [id, value] : first)
    {
        const auto after = second.find(id);
        if (after != second.end() && std::abs(after->second - value) > sameValue)
            step.changes.push_back({id, value, after->second});
    }

    slot.current.ref = ref;
    setBaseline(slot.current, second);
    step.after = slot.current;
    step.time = now();
    step.mergeable = false;
    // Pushed even when no value changed, since undo must still bring back the previous preset
    // reference.
    pushStep(std::move(step));

    if (ref.factoryIndex >= 0 && config.onFactoryPresetLoaded)
        config.onFactoryPresetLoaded(ref.factoryIndex);
    return true;
}

void Session::stepPreset(int direction)
{
    const juce::ScopedLock sl(lock);
    const auto list = listPresets();
    const int n = (int)list.size();
    if (n == 0)
        return;
    const auto& currentRef = slots[active].current.ref;
    // Stays -1 when the current preset isn't in the list, for instance after its file was removed.
    int position = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto& entry = list[(size_t)i].ref;
        if ((currentRef.factoryIndex >= 0 && entry.factoryIndex == currentRef.factoryIndex) ||
            (currentRef.factoryIndex < 0 && currentRef.isUserFile() && entry.isUserFile() &&
             entry.file == currentRef.file))
            position = i;
    }
    // Wraps at both ends. With 5 presets, position 0 and direction -1, the remainder is -1, and
    // adding 5 gives 4, the last one. An unlisted preset steps forward to the first entry or back
    // to the last.
    const int target = position < 0 ? (direction < 1 ? n - 1 : 0) : ((position + direction) % n + n) % n;
    loadPreset(list[(size_t)target].ref);
}

bool Session::isEdited() const
{
    const juce::ScopedLock sl(lock);
    const auto& current = slots[active].current;
    if (!current.hasBaseline)
        return false;
    for (const auto& [id, value] : current.baseline)
        if (auto* param = findParameter(id))
            if (std::abs(param->getValue() - value) > editedTolerance)
                return true;
    return false;
}

juce::String Session::getDisplayName() const
{
    const juce::ScopedLock sl(lock);
    const auto& name = slots[active].current.ref.name;
    return name.isEmpty() ? juce::String("Untitled") : name;
}

Session::Summary Session::getSummary() const
{
    // One lock over all the fields, so that name, edited mark and history belong to the same
    // moment.
    const juce::ScopedLock sl(lock);
    const auto& slot = slots[active];
    Summary s;
    s.displayName = getDisplayName();
    s.undoDescription = describe(slot.undo, *this);
    s.redoDescription = describe(slot.redo, *this);
    s.edited = isEdited();
    s.canUndo = !slot.undo.empty();
    s.canRedo = !slot.redo.empty();
    s.activeSlot = active;
    s.changeCount = changeCount.load();
    return s;
}

Session::PresetRef Session::getCurrentPreset() const
{
    const juce::ScopedLock sl(lock);
    return slots[active].current.ref;
}

//==============================================================================
void Session::requestFactoryPreset(int factoryIndex)
{
    // Stored before the update is triggered, so the handler finds it. Requests that arrive before
    // the handler runs collapse into the latest one.
    pendingFactoryIndex.store(factoryIndex);
    triggerAsyncUpdate();
}

void Session::handleAsyncUpdate()
{
    // Taken under the lock, so that a restore on another thread either cancels the request first or
    // replaces what it did afterwards.
    const juce::ScopedLock sl(lock);
    const int index = pendingFactoryIndex.exchange(-1);
    if (index < 0 || index >= (int)config.factoryPresets.size())
        return;
    // The baseline is what the parameters hold now, not the preset's listed values, and no history
    // step is made.
    slots[active].current = factoryState(index, snapshot(config.presetIds));
    bump();
}

juce::ValueTree Session::getState() const
{
    const juce::ScopedLock sl(lock);
    juce::ValueTree state("QuillonSession");
    state.setProperty("format", 1, nullptr);
    state.setProperty("active", active, nullptr);

    const auto paramList = [this](const char* type, const ValueMap& values)
    {
        juce::ValueTree list(type);
        for (const auto& [id, value] : values)
            if (auto* param = findParameter(id))
            {
                const auto& range = param->getNormalisableRange();
                juce::ValueTree p("Param");
                p.setProperty("id", id, nullptr);
                // Written as a plain value, which restoreState turns back with
                // normalisedFromPlain. Clamping comes first because the range conversion expects 0
                // to 1.
                p.setProperty("value", (double)range.snapToLegalValue(range.convertFrom0to1(clamp01(value))),
                              nullptr);
                list.appendChild(p, nullptr);
            }
        return list;
    };

    for (int i = 0; i < 2; ++i)
    {
        const auto& slot = slots[i];
        juce::ValueTree s("Slot");
        s.setProperty("index", i, nullptr);
        // The active slot counts as filled even if it was never left and its flag is still unset.
        s.setProperty("filled", slot.filled || i == active, nullptr);
        juce::ValueTree preset("Preset");
        preset.setProperty("name", slot.current.ref.name, nullptr);
        preset.setProperty("factory", slot.current.ref.factoryIndex, nullptr);
        // Just the file name is stored; restoreState looks for it in the presets folder of the
        // system it runs on.
        if (slot.current.ref.isUserFile())
            preset.setProperty("file", slot.current.ref.file.getFileName(), nullptr);
        s.appendChild(preset, nullptr);
        if (slot.current.hasBaseline)
            s.appendChild(paramList("Baseline", slot.current.baseline), nullptr);
        // The active slot's values are the parameters' own and are not repeated here.
        if (i != active && slot.filled)
            s.appendChild(paramList("Values", slot.values), nullptr);
        state.appendChild(s, nullptr);
    }
    return state;
}

void Session::restoreState(const juce::ValueTree& state)
{
    if (!state.hasType("QuillonSession"))
        return;
    const juce::ScopedLock sl(lock);
    pendingFactoryIndex.store(-1); // a restored session overrides a program change still on its way
    // Both slots start afresh, which also drops their history: its steps belong to the values
    // before the restore. No parameter is written in this method.
    slots[0] = Slot();
    slots[1] = Slot();
    gestureDepth = 0;
    active = juce::jlimit(0, 1, (int)state.getProperty("active", 0));

    // Only the parameters that presets and slots cover: anything else in a crafted block (the phase mode,
    // bypass) must not reach the parameters through a slot switch. A missing or non-finite value reads as
    // 0, then lands in the parameter's range.
    const auto readParams = [this](const juce::ValueTree& list)
    {
        ValueMap values;
        for (const auto& p : list)
            if (p.hasType("Param"))
            {
                const auto id = p.getProperty("id").toString();
                // Ids outside the preset set are dropped here, so neither slot values nor
                // baselines can hold them.
                if (!config.presetIds.contains(id))
                    continue;
                if (auto* param = findParameter(id))
                    values[id] =
                        normalisedFromPlain(*param, finiteNumber(p.getProperty("value")).value_or(0.0));
            }
        return values;
    };

    for (const auto& child : state)
    {
        if (!child.hasType("Slot"))
            continue;
        const int index = child.getProperty("index", -1);
        if (index < 0 || index > 1)
            continue;
        auto& slot = slots[index];
        slot.filled = child.getProperty("filled", false);

        const auto preset = child.getChildWithName("Preset");
        if (preset.isValid())
        {
            auto& ref = slot.current.ref;
            ref.name = cleanDisplayName(preset.getProperty("name").toString());
            ref.factoryIndex = preset.getProperty("factory", -1);
            // An index past the end of the list becomes -1, so the preset keeps its stored name
            // and may still find a user file below.
            if (ref.factoryIndex >= (int)config.factoryPresets.size())
                ref.factoryIndex = -1;
            // A factory preset takes its name from the list, whatever name the state holds.
            if (ref.factoryIndex >= 0)
                ref.name = config.factoryPresets[(size_t)ref.factoryIndex].name;
            else if (const auto name = preset.getProperty("file").toString();
                     presetfile::isPresetFileName(name, presetExtension))
                ref.file = childFileNamed(getPresetsFolder(), name); // as saved: nothing is left out
        }
        if (const auto baseline = child.getChildWithName("Baseline"); baseline.isValid())
            setBaseline(slot.current, readParams(baseline));
        if (const auto values = child.getChildWithName("Values"); values.isValid())
            slot.values = readParams(values);
    }

    // An inactive slot without values is treated as never used, so selectSlot copies the active
    // one into it instead of applying an empty map.
    for (int i = 0; i < 2; ++i)
        if (i != active && slots[i].filled && slots[i].values.empty())
            slots[i].filled = false;
    bump();
}

void Session::resetForProgram(int programIndex)
{
    const juce::ScopedLock sl(lock);
    pendingFactoryIndex.store(-1);
    slots[0] = Slot();
    slots[1] = Slot();
    gestureDepth = 0;
    active = 0;
    // An index outside the list leaves a blank slot, shown as "Untitled" and never as edited. A
    // valid one gets the preset's own values as baseline, so parameters that differ from them show
    // as edited.
    if (programIndex >= 0 && programIndex < (int)config.factoryPresets.size())
        slots[0].current = factoryState(programIndex, resolvedFactoryValues(programIndex));
    bump();
}
} // namespace qs
