#pragma once

// Whether VST2 plug-ins are accepted besides VST3 ones.
extern bool acceptVst2Plugins;
