// Block count and channel changes made from the editors: the engine's setter,
// and what the editors hold of the track ended around it.

#include "controller/entry/StepEntry.h"
#include "controller/input/PadInput.h"
#include "engine/Playback.h"

bool changeBlocks (std::uint8_t track, std::uint8_t blocks)
{
    const bool leavesCurrentBlock = track < numTracks && currentBlock[track] >= blocks;
    if (! setBlocks (track, blocks))
        return false;
    if (track != actvTrk)
        return true;
    if (leavesCurrentBlock)
    {
        stopStepPreview();
        releaseKeyPadNotes();
    }
    clearSelection();
    return true;
}

bool changeChannel (std::uint8_t track, int channel)
{
    // The preview and the key notes end on the channel they started on.
    const bool changes = track < numTracks && channel != trackChannel[track] && channel >= 0 && channel < numChannels
                         && playing.load (std::memory_order_relaxed) == 0;
    if (changes)
    {
        stopStepPreview();
        releaseKeyPadNotes();
    }
    return setChannel (track, channel);
}
