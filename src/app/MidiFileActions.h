#pragma once

#include "files/MidiImport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The MIDI file actions of the windows: import into the current track (a
// file dropped on the main window or the Controller Screen, or picked with
// "Import MIDI File..."), its undo and the whole-song export. Each tells its
// outcome in a message box; a file with several tracks of notes first asks
// which one to import.
namespace MidiFileActions
{
void importFile (const juce::File& file);
void chooseAndImportFile();
void undoImport();
void exportSong();

// "2: Lead (channel 6, 48 notes)": a track chunk as the chooser lists it.
juce::String describeTrack (int index, const MidiFileTrackSummary& summary);

// After an import or its undo: the pads and the Controller Screen show the
// track anew.
void showChangedSteps();
}

// A window part that takes one dropped file as an import into the current
// track (any file: one that is not a MIDI file is refused with the reason).
class MidiFileDropTarget : public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
};
