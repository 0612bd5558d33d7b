/*
 * Off until set, so only bundle formats are offered and scanned.
 */
#include "audio/PluginFormatSetting.h"

bool acceptVst2Plugins = false;
