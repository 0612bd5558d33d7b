/*
 * Routes Scale-mode pad events. With no panel open, the step pads rotate the scale, count pitch
 * classes, toggle the user-scale buffer and sound ring notes. A panel pad opens one of four
 * panels, whose presses pick a scale, save the buffer, set the root or transpose everything. Key
 * pads play through keyEntry while scaleModeState tallies their pitch classes for the picture, and
 * key pad 56 commits a held fit. setScale and setRoot rebuild every track's key layout, and
 * endScaleEditing must run on leaving the mode so panels close, ring notes stop and tallies clear.
 */
#include "controller/scales/ScaleMode.h"

#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "controller/scales/ScaleBufferEditing.h"
#include "controller/scales/ScaleFit.h"
#include "controller/scales/ScaleModeState.h"
#include "controller/scales/ScalePicture.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "engine/Playback.h"
#include "engine/SongSwitch.h"

#include <algorithm>

// 255 means no panel is open; otherwise this holds the panel pad's number, which is also the
// panel's id.
std::uint8_t scaleSubMode = 255;
std::int8_t transposeTarget = 0;
std::int8_t transposeApplied = 0;
std::uint8_t rootBefore = 0;
// Stays all zero except while the count pad is held; the ring shows the non-zero entries Red.
int pitchClassCount[pitchClasses] {};

ScaleModeState scaleModeState;

namespace
{
constexpr std::uint8_t nextScalePad = 0;
constexpr std::uint8_t previousScalePad = 16;
constexpr std::uint8_t savePad = 9;
constexpr int ringNoteBase = 60;

// The save panel was opened while a song the tick switched to waited for the
// message thread: the scale it stands in for is the new song's.
bool savePanelInSwitchedSong = false;

std::uint8_t currentTrack() { return actvTrk.load (std::memory_order_relaxed); }

// Position of the pad in a 12-entry pad table, or -1 when absent; the position is the pitch class
// the pad stands for.
int indexIn (const std::uint8_t (&pads)[pitchClasses], std::uint8_t pad)
{
    const auto* found = std::find (std::begin (pads), std::end (pads), pad);
    return found == std::end (pads) ? -1 : static_cast<int> (found - std::begin (pads));
}

// Ring notes sound like notes from an external key: they stop where they
// started, and releasing the key-pad notes stops them too.
void soundRingNote (int pitchClass, bool on)
{
    auto& state = scaleModeState;
    // Any note this pitch class already sounds is stopped first, so a press never leaves two ring
    // notes on one class.
    if (state.ringNote[pitchClass] != none)
        keyNoteOn (none, state.ringNote[pitchClass], false);
    state.ringNote[pitchClass] = none;
    if (! on)
        return;
    // The note is 60 + root + pitch class, e.g. root 2 and class 3 give 65.
    state.ringNote[pitchClass] = static_cast<std::uint8_t> (ringNoteBase + root.load() + pitchClass);
    keyNoteOn (none, state.ringNote[pitchClass], true);
}

void stopRingNotes()
{
    for (int pc = 0; pc < pitchClasses; ++pc)
        soundRingNote (pc, false);
}

void countPitchClasses()
{
    std::fill (std::begin (pitchClassCount), std::end (pitchClassCount), 0);
    const std::uint8_t track = currentTrack();
    const int length = stepsPerBlock * trackProps[track].Blocks;
    const int first = loopFirst[track].load();
    const int last = loopLast[track].load();
    // Counts start cleared, and a loop bound at or beyond the track's length leaves them all zero.
    if (first >= length || last >= length)
        return;
    // Walks forward from the loop's first step, wrapping at the track length, and stops after the
    // last step, e.g. length 32, first 28, last 3 visits 28..31 then 0..3; visited caps the walk
    // at one lap.
    for (int step = first, visited = 0; visited < length; step = (step + 1) % length, ++visited)
    {
        // Only steps with status On count, each stored note adding to its class relative to the
        // root.
        if (getStepStatus (track, static_cast<std::uint8_t> (step)) == StepStatus::On)
            for (std::uint8_t note : steps[track][step].Note)
                if (note != none)
                    ++pitchClassCount[wrapPitchClass (note - root.load())];
        if (step == last)
            break;
    }
}

void closePanel()
{
    // The save panel swaps in scaleBeforeBuffer while open, so closing it puts the buffer scale
    // back.
    if (scaleSubMode == saveScalePanel)
        setScale (userScaleBufferType);
    scaleSubMode = 255;
}

void openPanel (std::uint8_t panel)
{
    // The save panel opens only while the user-scale buffer is the current scale, since closing it
    // restores that buffer.
    if (panel == saveScalePanel && scale.load() != userScaleBufferType)
        return;
    // Any open panel is closed first, and sounding key-pad and ring notes stop before the pads
    // change role.
    closePanel();
    releaseKeyPadNotes();
    stopRingNotes();
    scaleSubMode = panel;
    if (panel == scaleSelectPanel)
        drawScaleCode();
    else if (panel == saveScalePanel)
    {
        // Recorded so closeScalePanelAfterSwitch can tell which song the panel belongs to.
        savePanelInSwitchedSong = songSwitchWaiting();
        setScale (scaleBeforeBuffer);
    }
    else
    {
        // Root and total-transpose presses are offsets from this root.
        rootBefore = root.load();
        if (panel == totalTransposePanel)
        {
            // Each opening of the transpose panel starts with no offset applied.
            transposeTarget = transposeApplied = 0;
            takeRingDirection();
        }
        drawRootName();
    }
}

int nextUserScale (int from, int direction)
{
    // Outside the user range the step lands on the first or last user scale; inside it wraps, e.g.
    // +1 from the last user scale gives firstUserScaleType.
    if (from < firstUserScaleType || from >= firstUserScaleType + numUserScales)
        return direction > 0 ? firstUserScaleType : firstUserScaleType + numUserScales - 1;
    return firstUserScaleType + (from - firstUserScaleType + direction + numUserScales) % numUserScales;
}

void noPanelPress (std::uint8_t pad)
{
    auto& state = scaleModeState;
    if (pad == rotateUpPad || pad == rotateDownPad)
    {
        state.rotatedRoot = rotateScale (pad == rotateUpPad ? 1 : -1);
        return;
    }
    if (pad == countPad)
    {
        countPitchClasses();
        return;
    }
    const int ring = indexIn (ringPads, pad);
    // The root pad resets the shown rotation and sounds the root. Another ring pad toggles its
    // class in the buffer, except that the class of the key last pressed is kept while it is in
    // the scale.
    if (ring == 0)
    {
        state.rotatedRoot = 0;
        soundRingNote (0, true);
    }
    else if (ring > 0 && ! (ring == state.lastKeyPitchClass && inScale (scale.load(), ring)))
        toggleBufferPitchClass (ring);

    // A sound-ring pad sounds its class until it is released.
    const int sounding = indexIn (soundRingPads, pad);
    if (sounding >= 0)
        soundRingNote (sounding, true);
}

void noPanelRelease (std::uint8_t pad)
{
    // Releasing the count pad clears the counts, so they show only while it is held.
    if (pad == countPad)
        std::fill (std::begin (pitchClassCount), std::end (pitchClassCount), 0);
    const int ring = indexIn (ringPads, pad);
    if (ring == 0)
        soundRingNote (0, false);
    const int sounding = indexIn (soundRingPads, pad);
    if (sounding >= 0)
        soundRingNote (sounding, false);
}

void panelPress (std::uint8_t pad)
{
    const int ring = indexIn (ringPads, pad);
    switch (scaleSubMode)
    {
        case scaleSelectPanel:
            if (pad == nextScalePad || pad == previousScalePad)
                setScale (nextAvailableScale (scale.load(), pad == nextScalePad ? 1 : -1));
            break;
        case saveScalePanel:
            if (pad == nextScalePad || pad == previousScalePad)
                setScale (nextUserScale (scale.load(), pad == nextScalePad ? 1 : -1));
            else if (pad == savePad && scale.load() >= firstUserScaleType && scale.load() < userScaleBufferType)
            {
                saveBufferAsUserScale (scale.load());
                scaleSubMode = 255;
            }
            break;
        case rootPanel:
            // The root is an offset from the one the panel opened with, e.g. rootBefore 9 and ring
            // pad 5 give root 2.
            if (ring >= 0)
                setRoot (static_cast<std::uint8_t> ((rootBefore + ring) % pitchClasses));
            break;
        case totalTransposePanel:
            if (ring >= 0)
            {
                takeRingDirection();
                totalTranspose (ring);
            }
            else if (pad >= firstDirectionPad && pad < firstDirectionPad + 3)
                chooseRingDirection (static_cast<std::uint8_t> (pad - firstDirectionPad));
            break;
        default: break;
    }
}

bool isPanelPad (std::uint8_t pad)
{
    // Panel pads carry the same numbers as the panel ids, so the pad number itself is stored in
    // scaleSubMode.
    return pad == scaleSelectPanel || pad == saveScalePanel || pad == rootPanel || pad == totalTransposePanel;
}

void rebuildKeyLayouts()
{
    for (std::uint8_t track = 0; track < numTracks; ++track)
        buildKeyLayout (0, track);
}
} // namespace

void scaleStepEvent (std::uint8_t pad, int event)
{
    // Panel pads toggle their panel on press and ignore releases; with a panel open, only presses
    // reach it.
    if (isPanelPad (pad))
    {
        if (event == Press)
        {
            if (scaleSubMode == pad)
                closePanel();
            else
                openPanel (pad);
        }
        return;
    }
    if (scaleSubMode == 255)
    {
        if (event == Press)
            noPanelPress (pad);
        else if (event == Release)
            noPanelRelease (pad);
    }
    else if (event == Press)
        panelPress (pad);
}

void scaleKeyEvent (std::uint8_t pad, int event)
{
    // A press of the commit pad while a fit is armed commits the fit and never reaches key entry.
    if (pad == commitPad && event == Press && fitCommitArmed != 0)
    {
        commitFit();
        return;
    }
    const std::uint8_t key = keyOfPad (pad);
    if (key >= numKeys)
        return;

    // Every key event goes to key entry first; the rest only keeps the per-class tally for the
    // ring.
    keyEntry (pad, 255, event);
    auto& state = scaleModeState;
    // The class stored at press is the one released, even if the layout has since given the key
    // another.
    std::uint8_t& counted = state.keyCounted[key];
    if (event == Release && counted != 0)
    {
        --state.keysSounding[counted - 1];
        counted = 0;
        return;
    }
    const std::uint8_t pc = keyPitchClass[currentTrack()][key];
    // Presses of keys without a pitch class, or of keys already counted, are not tallied.
    if (event != Press || pc >= pitchClasses || counted != 0)
        return;
    counted = static_cast<std::uint8_t> (pc + 1);
    state.lastKeyPitchClass = pc;
    ++state.keysSounding[pc];
    // A ring note of the same class is restarted together with the key.
    if (state.ringNote[pc] != none)
        soundRingNote (pc, true);
}

void setScale (int type)
{
    if (type < 0 || type >= numScaleTypes)
        return;
    scale = type;
    rebuildKeyLayouts();
    drawScaleCode();
    // While fitting is on in Scale mode, a scale change stops the notes each track holds.
    if (mode == ScaleMode && fitToScaleDir.load() != 0)
        for (std::uint8_t track = 0; track < numTracks; ++track)
            releaseTrackNotes (track);
}

void setRoot (std::uint8_t newRoot)
{
    if (newRoot >= pitchClasses)
        return;
    root = newRoot;
    rebuildKeyLayouts();
    drawRootName();
}

void refreshScaleMode()
{
    if (padDown[countPad] != 0)
        countPitchClasses();
}

void closeScalePanelAfterSwitch (int& playedScale)
{
    // A save panel opened before the switch belongs to the old song, so the tick is told to play
    // the buffer scale. Clearing scaleSubMode keeps closePanel from setting that scale. A save
    // panel opened after the switch is closed by closePanel, which restores the buffer.
    if (scaleSubMode == saveScalePanel && ! savePanelInSwitchedSong)
    {
        playedScale = userScaleBufferType;
        scaleSubMode = 255;
    }
    closePanel();
}

void endScaleEditing()
{
    // Closes panels, silences ring notes and clears every tally, then treats any held fit pad as
    // released.
    closePanel();
    stopRingNotes();
    std::fill (std::begin (pitchClassCount), std::end (pitchClassCount), 0);
    std::fill (std::begin (scaleModeState.keysSounding), std::end (scaleModeState.keysSounding), 0);
    std::fill (std::begin (scaleModeState.keyCounted), std::end (scaleModeState.keyCounted), 0);
    releaseFitPads();
}
