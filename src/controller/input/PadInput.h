#pragma once

#include "engine/SequenceData.h"

#include <atomic>
#include <cstdint>

constexpr int numPads = 80;

enum OperatingMode : int { MainMode = 0, CommandMode = 1, ScaleMode = 2, PropertyMode = 3, SnapshotMode = 4 };
enum EditState : int { Idle = 0, StepsHeld = 1, ShiftHeld = 2, KeysHeld = 3 };
enum PadEvent : int { Release = 0, Press = 1, Hold = 2 };

// Pad and mode state, owned by the message thread.
extern int mode;
extern int editState;
extern int padDown[numPads];

// Press bookkeeping per pad: millisecond counter at the latest press and the
// two before it, and the hold detection.
extern std::uint32_t pressTime[numPads];
extern std::uint32_t previousPressTime[numPads];
extern std::uint32_t olderPressTime[numPads];
extern std::uint8_t holdCounter[numPads];
extern int padHeld[numPads];

// Passes of the user-interface timer from a press to the first Hold event.
constexpr std::uint8_t holdPasses = 11;

// Pads with a role of their own.
constexpr std::uint8_t firstKeyPad = 32;
constexpr std::uint8_t firstTopRowPad = 64;
constexpr std::uint8_t firstBlockPad = 68;
constexpr std::uint8_t playPad = 72;
constexpr std::uint8_t shiftPad = 73;
constexpr std::uint8_t loopPad = 74;
constexpr std::uint8_t modePad = 75;
constexpr std::uint8_t firstFuncPad = 76;
constexpr std::uint8_t funcShiftPad = 39;

// The action of each function pad [F1] to [F4], an index into the list of
// function-pad actions.
constexpr int numFuncPads = 4;
constexpr int numFuncPadActions = 27;
inline constexpr std::uint8_t defaultFuncPadAction[numFuncPads] { 0, 0, 0, 1 };
extern std::uint8_t funcPadAction[numFuncPads];

// What the computer keyboard's 32 keys press: 0 the key pads, 1 the step pads.
extern int keys32Role;

// Set at the end of start-up; held-pad processing waits for it.
extern std::atomic<int> coreReady;

// Set by the controller's quit function; the next user-interface pass quits.
extern std::atomic<int> quitRequest;

// The selection of steps of the current track (wrapping when the end is
// before the anchor), 255 when empty; and what the top-row pads do in Main mode.
extern std::uint8_t selectionAnchor;
extern std::uint8_t selectionEnd;
extern int topRowMode;

// Set while "Shift" with "Loop" (or Backspace) shows the loop range.
extern int loopDisplay;

// Set in Main mode while a track or block pad pressed with topRowMode 0 is down.
extern int topRowPadDown;

// The one entry for pad events: pad 0..79, or 255 with a note from an
// external key; event is a PadEvent.
void padEvent (std::uint8_t pad, std::uint8_t note, int event);

// Releases every pad that is down (loss of keyboard focus).
void releaseAllPads();

// Switches the operating mode, ending what the old mode had started.
void setMode (int newMode);

void clearSelection();

// Pads with a meaning for Play: 39 (resume from the last start position) and
// 47 (block follow off).
constexpr int resumePad = 39;
constexpr int blockFollowPad = 47;

// Play (the pad, a key or a script): starts or stops playback, or with Shift
// held while playing restarts every track at the current track's next
// boundary; with pad 47 held while playing switches block follow back on.
// Ignored while a sync source other than "Internal" owns the transport.
void togglePlay();

// Start-up of the sequencer: the controller's tables, pads, LEDs, key layouts,
// clipboards and snapshots, and the engine's playback (the resume file loaded
// when "Auto Resume" is on).
void initialiseSequencer();

// "Resume Sequence Data" (resume 1) and "Clear Sequence Data" (0) from the
// editors: the step preview ends, playback stops, the sequence is loaded or
// cleared, and the pads show it.
void resetSequencer (int resume);

// Releases every pad and forgets press times and hold counters (start-up).
void clearPadState();

// Fills each track's snapshot store with default steps and empties it.
void clearSnapshotStore();


// Keeps the four function-pad assignments consistent: an action other than
// "(None)" and "JavaScript Event" stays only on the last pad holding it.
void normaliseFuncPads();

// The held-pad pass of the user-interface timer, producing Hold events.
void heldPadPass();

// Which input role delivered a batch of incoming MIDI.
enum class MidiInputSource { Controller, Keyboard };

// One incoming message: its raw bytes, and whether the audio cycle already
// sounded what it plays (the state follows it, nothing is sent for it).
struct MidiInputMessage
{
    const std::uint8_t* data;
    int size;
    bool soundedInCycle = false;
};

// Decodes a batch of incoming messages, in arrival order, on the message thread.
void handleMidiInput (const MidiInputMessage* messages, int count, MidiInputSource source);

// Step-note entry armed by "Shift" on a held step is cancelled: no
// selection, Idle, no step preview.
void cancelStepNoteEntry();
