#pragma once

#include <juce_core/juce_core.h>

// The URIs of the instruments that an LV2 bundle folder holds, sorted: the
// plug-ins its manifest declares whose types (read from the bundle's data
// files) include the LV2 instrument or generator class. Empty for a folder
// that is missing, unreadable, has no manifest or a broken one. Only the
// bundle is read, not the LV2 search path.
juce::StringArray lv2InstrumentUris (const juce::File& bundle);
