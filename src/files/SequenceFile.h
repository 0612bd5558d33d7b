#pragma once

#include <cstddef>
#include <string>

// The resume file Velka.dat beside the settings file: a raw image of the
// sequence tables, identified by its size alone.
constexpr std::size_t sequenceFileSize = 7244;
constexpr const char* sequenceFileName = "Velka.dat";

// The bytes the file gets: the sequence data as it stands.
std::string sequenceFileContents();

// Writes the sequence data, and then its companion file with the step
// fields Velka.dat has no room for; a previous file stays whole when its
// write fails.
bool saveSequenceData();

// Reads the sequence data when the file has exactly the right size, and the
// companion's fields (their defaults when it is missing or damaged). Fields
// out of their range are set to their defaults; every valid byte is kept.
// Sends nothing.
bool loadSequenceData();
