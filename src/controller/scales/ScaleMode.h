#pragma once

#include <cstdint>

// Scale mode: the clock ring and its panels on the step pads, the key pads
// and the fit-to-scale pads 77 and 78.

// The open panel: 255 none, 7 scale select, 15 save scale, 23 root,
// 31 total transpose.
constexpr std::uint8_t scaleSelectPanel = 7;
constexpr std::uint8_t saveScalePanel = 15;
constexpr std::uint8_t rootPanel = 23;
constexpr std::uint8_t totalTransposePanel = 31;
extern std::uint8_t scaleSubMode;

// Total transpose: the offset asked for and the offset in force; and the
// root when the root or total-transpose panel was opened.
extern std::int8_t transposeTarget;
extern std::int8_t transposeApplied;
extern std::uint8_t rootBefore;

// Set while a fit pad is held in one of its odd states: key pad 56 then
// fits the stored notes for good.
extern int fitCommitArmed;

// Notes of each pitch class (relative to the root) in the current track's
// play range, counted while pad 30 is held.
extern int pitchClassCount[12];

// The pitch classes relative to the root sit on the ring of the circle
// transposition (ringPads); a second ring one row below sounds them.
inline constexpr std::uint8_t soundRingPads[12] { 11, 12, 13, 22, 29, 28, 27, 26, 25, 16, 9, 10 };

void scaleStepEvent (std::uint8_t pad, int event);
void scaleKeyEvent (std::uint8_t pad, int event);
void fitPad (std::uint8_t pad, int event);

// Stores the scale type or root, then rebuilds the key layouts of all tracks.
void setScale (int type);
void setRoot (std::uint8_t newRoot);

// The total-transpose panel's ring pad i: moves every note of the tracks in
// totalTransposeScope to the offset of i, or refuses as a whole when a note
// would leave 0..127.
void totalTranspose (int ringIndex);

// Closes the open panel once the tick has switched songs. The save panel
// shows the scale the user scale was made from in place of the song's user
// scale: that goes back into the song it was opened in, `playedScale` (the
// scale the tick handed back) unless it was opened after the switch.
void closeScalePanelAfterSwitch (int& playedScale);

// After a track change in Scale mode; and leaving Scale mode.
void refreshScaleMode();
void endScaleEditing();

// The Scale-mode picture, drawn into the LED frame by renderLeds.
void renderScaleModePads();
