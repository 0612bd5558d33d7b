#include "files/SequenceFile.h"

// The resume file arrives with the files issue; until then these keep their
// final names and signatures and report failure.
bool saveSequenceData() { return false; }
bool loadSequenceData() { return false; }
