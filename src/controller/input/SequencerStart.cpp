// Start-up and reset of the sequencer as the controller sees it: its own
// tables around the engine's.

#include "controller/commands/EditCommands.h"
#include "controller/entry/StepEntry.h"
#include "controller/input/PadInput.h"
#include "controller/leds/LedFeedback.h"
#include "controller/profiles/ControllerProfiles.h"
#include "engine/Playback.h"
#include "engine/Scales.h"
#include "files/SequenceFile.h"

namespace
{
// The resume file's sequence when asked for, else a cleared one.
bool (*sequenceToLoad (int resume)) ()
{
    return resume != 0 ? loadSequenceData : nullptr;
}
} // namespace

void initialiseSequencer()
{
    buildPadTables();
    clearKeyPadNotes();
    clearPadState();
    clearLedLayers();

    mode = MainMode;
    targetStep = 0;
    recordingStep = none;
    clearSelection();
    editState = Idle;

    if (initialisePlayback (sequenceToLoad (autoResume)))
        renderLeds();

    applyUserScaleCount();
    for (std::uint8_t t = 0; t < numTracks; ++t)
        buildKeyLayout (3, t);
    resetCommandSelection();

    clearClipboards();
    clearSnapshotStore();

    normaliseFuncPads();
}

void resetSequencer (int resume)
{
    // A cleared sequence has one block per track: what the editors held
    // beyond it ends, as with any change of the block count.
    const std::uint8_t track = actvTrk;
    const bool manyBlocks = trackProps[track].Blocks != 1;
    const bool beyondFirstBlock = currentBlock[track] >= 1;

    stopStepPreview();
    if (resetPlayback (sequenceToLoad (resume)))
    {
        renderLeds();
        return;
    }
    if (! manyBlocks)
        return;
    if (beyondFirstBlock)
        releaseKeyPadNotes();
    clearSelection();
}
