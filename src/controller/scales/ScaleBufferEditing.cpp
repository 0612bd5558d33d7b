/*
 * Edits scaleBuffer, one on/off flag per pitch class relative to the root, and makes the buffer
 * the current scale through setScale(userScaleBufferType). Before the buffer first takes over, the
 * scale in force is kept in scaleBeforeBuffer. saveBufferAsUserScale packs the buffer into a user
 * scale's tone bits and makes that scale current.
 */
#include "controller/scales/ScaleBufferEditing.h"

#include "controller/scales/ScaleMode.h"
#include "engine/Scales.h"

namespace
{
void rememberScaleBeforeBuffer()
{
    const int type = scale.load();
    // Repeated buffer edits keep the scale the buffer was first made from.
    if (type != userScaleBufferType)
        scaleBeforeBuffer = type;
}
} // namespace

void toggleBufferPitchClass (int pitchClass)
{
    // The root (pitch class 0) cannot be toggled.
    if (pitchClass <= 0 || pitchClass >= pitchClasses)
        return;
    // The first edit copies the scale in force into the buffer, so the toggle changes that scale.
    if (scale.load() != userScaleBufferType)
    {
        for (int pc = 0; pc < pitchClasses; ++pc)
            scaleBuffer[pc] = inScale (scale.load(), pc) ? 1 : 0;
        rememberScaleBeforeBuffer();
    }
    scaleBuffer[pitchClass] = scaleBuffer[pitchClass] != 0 ? 0 : 1;
    setScale (userScaleBufferType);
}

int rotateScale (int direction)
{
    const int type = scale.load();
    const int stepBy = direction >= 0 ? 1 : -1;
    int rotation = 0;
    // The rotation is the first scale pitch class reached stepping up (or down) from the root. For
    // example, a scale with 0, 2 and 4 rotated upward gives 2, and old pitch class 2 becomes the
    // new root.
    for (int i = 1; i < pitchClasses && rotation == 0; ++i)
        if (inScale (type, wrapPitchClass (stepBy * i)))
            rotation = wrapPitchClass (stepBy * i);
    if (rotation == 0)
        return 0;

    // The rotation is built apart from the buffer because the current scale can be the buffer
    // itself.
    int rotated[pitchClasses] {};
    for (int pc = 0; pc < pitchClasses; ++pc)
        rotated[pc] = inScale (type, wrapPitchClass (pc + rotation)) ? 1 : 0;
    rememberScaleBeforeBuffer();
    for (int pc = 0; pc < pitchClasses; ++pc)
        scaleBuffer[pc] = rotated[pc];
    setScale (userScaleBufferType);
    return rotation;
}

void saveBufferAsUserScale (int type)
{
    if (type < firstUserScaleType || type >= firstUserScaleType + numUserScales)
        return;
    std::uint16_t tones = 0;
    for (int pc = 0; pc < pitchClasses; ++pc)
        if (scaleBuffer[pc] != 0)
            tones = static_cast<std::uint16_t> (tones | (1 << pc));
    userScaleTones[type - firstUserScaleType] = tones;
    setScale (type);
}
