#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace qs
{
// One per plug-in instance: two settings slots (A and B), undo and redo built from the user's control
// gestures, the identity of the loaded preset with the baseline that "Edited" is judged against, and a
// block of its own inside the host-saved state. Product-neutral: everything specific to a product comes
// in through Config.
class Session : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    using ValueMap = std::map<juce::String, float>; // parameter id -> value, in id order

    struct FactoryPreset
    {
        juce::String name;
        ValueMap values; // plain (not normalised) values
    };

    struct Config
    {
        juce::String company, product, version;
        juce::StringArray presetIds;  // what presets, slots, baselines and "Edited" cover
        juce::StringArray historyIds; // whose gestures are recorded
        std::vector<FactoryPreset> factoryPresets;
        std::function<void(int)> onFactoryPresetLoaded;
    };

    struct PresetRef
    {
        int factoryIndex = -1;
        juce::File file;
        juce::String name;
        bool isUserFile() const { return factoryIndex < 0 && file != juce::File(); }
    };

    struct PresetState
    {
        PresetRef ref;
        ValueMap baseline; // normalised
        bool hasBaseline = false;
    };

    struct ParamChange
    {
        juce::String id;
        float before = 0.0f, after = 0.0f;
    };

    struct HistoryStep
    {
        std::vector<ParamChange> changes;
        bool presetChanged = false;
        PresetState before, after;
        double time = 0.0;
        bool mergeable = false;
    };

    struct Slot
    {
        bool filled = false;
        ValueMap values;
        PresetState current;
        std::vector<HistoryStep> undo, redo;
    };

    static constexpr int maxUndoSteps = 200;

    Session(juce::AudioProcessor& processor, Config config);
    ~Session() override;

    // Host state.
    juce::ValueTree getState() const;
    void restoreState(const juce::ValueTree& state);
    void resetForProgram(int programIndex);
    void requestFactoryPreset(int factoryIndex); // any thread
    // Finishes a requested factory preset at once, where no message loop runs (offline tools).
    void finishPendingFactoryPreset() { handleUpdateNowIfNeeded(); }

    // Session operations (message thread).
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;

    void selectSlot(int index);
    void copyToOtherSlot();
    int getActiveSlot() const;

    // Loads a preset; false when its values cannot be resolved (nothing changes then).
    bool loadPreset(const PresetRef& ref);
    void stepPreset(int direction);

    bool isEdited() const;
    juce::String getDisplayName() const;
    PresetRef getCurrentPreset() const;
    int getChangeCount() const { return changeCount.load(); }

    // What a view of the session shows, read together under one hold of the lock so that the values
    // belong to one moment. Read many times a second: nothing in it touches the file system.
    struct Summary
    {
        juce::String displayName, undoDescription, redoDescription;
        bool edited = false, canUndo = false, canRedo = false;
        int activeSlot = 0, changeCount = 0;
    };
    Summary getSummary() const;

    // Preset library: the user's preset files next to the factory presets.
    struct PresetListEntry
    {
        PresetRef ref;
        bool isUser = false;
    };
    static constexpr const char* presetExtension = ".qspreset";

    // Where the user's preset files live: documents / company / product / "Presets". Computed on every use.
    juce::File getPresetsFolder() const;
    // The factory presets in index order, then the user's files in natural, case-insensitive order.
    std::vector<PresetListEntry> listPresets() const;
    static juce::String sanitiseName(const juce::String& name);
    // A preset name from outside (a host state): control characters dropped, capped like a file name.
    static juce::String cleanDisplayName(const juce::String& name);
    // Longest name: 64 characters and at most this many UTF-8 bytes, so that the name with the extension
    // (and the temporary name written beside it) stays a legal file name everywhere.
    static constexpr int maxNameCharacters = 64, maxNameBytes = 224;
    static juce::String capName(const juce::String& name);
    // A user file directly inside the presets folder: the only presets that are saved over, renamed or
    // deleted.
    bool isUserPresetInFolder(const PresetRef& ref) const;
    bool userPresetExists(const juce::String& name) const;
    juce::String suggestNewName() const;

    // These return an empty string on success, else a sentence for the user; on failure nothing changes.
    bool saveCurrent();
    juce::String saveAsNew(const juce::String& name);
    juce::String renameCurrent(const juce::String& newName);
    juce::String deleteCurrent();
    // The same, but only while the active preset is still the given file (a dialog that named one preset
    // never acts on another that took its place in the meantime).
    juce::String renamePreset(const juce::File& expected, const juce::String& newName);
    juce::String deletePreset(const juce::File& expected);
    void showPresetsFolder();
    juce::String writePresetFile(const juce::File& target) const;
    void replacePresetRefs(const juce::File& oldFile, const PresetRef& newRef);

    const Config& getConfig() const { return config; }

private:
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* findParameter(const juce::String& id) const;
    ValueMap snapshot(const juce::StringArray& ids) const;
    void applyValues(const ValueMap& values);
    void pushStep(HistoryStep step);
    void replayStep(bool backwards); // undo (backwards) or redo
    bool resolvePreset(const PresetRef& ref, ValueMap& values) const;
    bool resolveUserFile(const juce::File& file, ValueMap& values) const;
    juce::File presetFileFor(const juce::String& sanitisedName) const;
    // The file an older version kept that preset in, where it differs and still exists; else no file.
    juce::File olderPresetFileFor(const juce::String& sanitisedName) const;
    ValueMap resolvedFactoryValues(int index) const;
    PresetState factoryState(int index, ValueMap baseline) const;
    void setBaseline(PresetState& state, ValueMap baseline) const;
    static juce::String describe(const std::vector<HistoryStep>& steps, const Session& session);
    void bump() { ++changeCount; }

    juce::AudioProcessor& processor;
    const Config config;
    std::map<int, juce::String> listenedIds; // parameter index -> id

    Slot slots[2];
    int active = 0;
    bool applying = false;
    int gestureDepth = 0;
    ValueMap gestureSnapshot;
    juce::StringArray touchedIds;
    double gestureStart = 0.0;
    std::atomic<int> pendingFactoryIndex{-1};
    mutable juce::CriticalSection lock; // recursive
    std::atomic<int> changeCount{0};
};
} // namespace qs
