#pragma once

// The resume file Velka.dat beside the settings file.
bool saveSequenceData();
bool loadSequenceData();
