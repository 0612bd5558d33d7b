#include "controller/EditCommands.h"

int quickAction = 0;
int pasteFilterOn = 0;
std::uint16_t pasteFilter[numPasteFilters] { defaultPasteFilter[0], defaultPasteFilter[1], defaultPasteFilter[2], defaultPasteFilter[3] };
