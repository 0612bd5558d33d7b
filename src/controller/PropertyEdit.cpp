#include "controller/PropertyEdit.h"

std::uint8_t propertyCategory = 255;
std::uint8_t generalItem = 255;
std::uint8_t trackItem = 255;
std::uint8_t stepItem = 255;
int magMixed = 0;
