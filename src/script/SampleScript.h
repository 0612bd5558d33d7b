#pragma once

// The editor's content when the script file cannot be read.
extern const char* const sampleScript;
