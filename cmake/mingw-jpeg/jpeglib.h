// JUCE includes jpeglib.h inside its own namespace and expects `boolean`
// there; with MinGW, windows.h has already declared the library's boolean
// (unsigned char) globally, so jconfig.h declares none. Declare it here.
typedef unsigned char boolean;
#include_next <jpeglib.h>
