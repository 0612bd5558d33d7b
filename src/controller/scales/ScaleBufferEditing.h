#pragma once

// Edits of the user scale buffer from Scale mode. Each puts the buffer in
// force (remembering the scale it was made from) and rebuilds the key layouts.

// Adds or removes pitch class pc (1..11) relative to the root.
void toggleBufferPitchClass (int pitchClass);

// The next mode of the scale on the same root: the scale rotated to its
// next pitch class upward (direction +1) or downward (-1). Returns the
// rotation (a pitch class), or 0 when the scale has no other pitch class.
int rotateScale (int direction);

// The buffer as bits into the user scale of `type` (15..24), made the scale.
void saveBufferAsUserScale (int type);
