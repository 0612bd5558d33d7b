/*
 * Defines magMixed, starting at 0: no mixed magnification.
 */
#include "controller/PropertyEdit.h"

int magMixed = 0;
