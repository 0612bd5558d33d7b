#include "display/StatusText.h"

// The status lines arrive with their own issue; until then these keep their
// final names and signatures and return no text.
std::string upperStatusText() { return {}; }
std::string lowerStatusText() { return {}; }
