#pragma once

#include <atomic>

// Keeps a restored state in force while a host reopens a project.
//
// A host may select a program just before it restores the state (Ardour selects the preset it remembers,
// then hands over the state). The framework's wrapper keeps the values such a program change announces when
// it happens off the message thread and sends them to the host after the next audio block, and the host may
// also pass the program change itself to the audio thread with that block: both arrive after the state, and
// a host that writes back the values it was told would then replace the restored ones with the program's.
//
// So a restore that follows a host program change with no audio block in between overrides that program
// change: the same program arriving again on the first blocks after the restore is dropped, and once the
// host has had a block to deliver what was queued before the restore, the restored values are announced to
// it again (on the message thread). All members are lock-free atomics; blockStarted runs on the audio
// thread.
class ReopenGuard
{
public:
    // A host program change to `index` was applied.
    void hostProgramApplied(int index) noexcept
    {
        lastHostProgram.store(index);
        programSinceBlock.store(true);
    }

    // A state is being restored. True if it overrides a host program change (the restored values must then
    // be announced again; see takeAnnouncement).
    bool stateRestored() noexcept
    {
        if (!programSinceBlock.exchange(false))
        {
            overridden.store(-1);
            stage.store(settled);
            return false;
        }
        overridden.store(lastHostProgram.load());
        stage.store(firstBlock);
        return true;
    }

    // True if a host program change to `index` is the overridden one delivered late: it must be ignored.
    bool isOverridden(int index) noexcept { return stage.load() != settled && overridden.load() == index; }

    // Audio thread, at the start of every block.
    void blockStarted() noexcept
    {
        programSinceBlock.store(false);
        const auto s = stage.load();
        if (s == firstBlock)
            stage.store(secondBlock);
        else if (s == secondBlock)
        {
            // The values queued before the restore went out after the first block.
            announcement.store(overridden.load());
            stage.store(settled);
        }
    }

    // Message thread: the overridden program whose values the host was told, once it is time to announce
    // the restored values instead; -1 when there is nothing to announce.
    int takeAnnouncement() noexcept { return announcement.exchange(-1); }

private:
    enum Stage
    {
        settled,
        firstBlock,
        secondBlock
    };
    std::atomic<int> lastHostProgram{-1};
    std::atomic<bool> programSinceBlock{false};
    std::atomic<int> overridden{-1};
    std::atomic<int> stage{settled};
    std::atomic<int> announcement{-1};
};
