#include "controller/EditCommands.h"

int quickAction = 0;
int pasteFilterOn = 0;
std::uint8_t pasteFilterIndex = 0;
std::uint8_t armedClip = 255;
std::uint8_t previewAt = 255;
std::uint16_t pasteFilter[numPasteFilters] { defaultPasteFilter[0], defaultPasteFilter[1], defaultPasteFilter[2], defaultPasteFilter[3] };

// The editing commands arrive with their own issue; until then these keep
// their final names and signatures and do nothing.
void clearClipboards() {}
void resetCommandSelection() {}
