/*
 * Turns a MIDI file, picked in a chooser or dropped on a window, into an import into the active
 * track, and wraps undo and whole-song export, each ending in a message box whose icon follows
 * success. A read file is summarised per track chunk. With more than one chunk holding notes, an
 * asynchronous window asks which one, and the chosen chunk index reaches importTrack through a
 * shared copy of the contents. After a successful import or undo, showChangedSteps redraws the
 * pads, LEDs and Controller Screen.
 */
#include "app/MidiFileActions.h"

#include "app/UserMessages.h"
#include "controller/leds/LedFeedback.h"
#include "engine/Host.h"
#include "engine/SequenceData.h"
#include "files/FileWriting.h"
#include "files/SongExport.h"

#include <algorithm>

namespace
{
const juce::String importTitle { "Import MIDI File" };
const juce::String trackBoxName { "track" };

std::filesystem::path pathOf (const juce::File& file)
{
    return pathFromUtf8 (file.getFullPathName().toStdString());
}

// done picks the icon, info on success and warning otherwise; the message text is read as UTF-8.
void tell (const juce::String& title, const std::string& message, bool done)
{
    UserMessages::show (done ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                        title, juce::String::fromUTF8 (message.c_str()));
}

// A negative notesPlaced marks a failed import, so the steps are redrawn only when notes were
// placed, yet the message is shown either way; fileTrack is -1 when no chunk was picked.
void importTrack (const MidiFileContents& contents, int fileTrack)
{
    const auto outcome = importMidiContents (contents, actvTrk.load(), fileTrack);
    if (outcome.notesPlaced >= 0)
        MidiFileActions::showChangedSteps();
    tell (importTitle, outcome.message, outcome.notesPlaced >= 0);
}

// Lists the track chunks with notes; the one picked is imported.
void askForTrack (std::shared_ptr<const MidiFileContents> contents, const juce::String& fileName)
{
    const auto summaries = summariseMidiTracks (*contents);
    juce::StringArray items;
    std::vector<int> indices;
    // indices maps each combo-box row back to its chunk: with notes per chunk {0, 12, 0, 30}, the
    // rows list chunks 1 and 3, indices is {1, 3}, and picking the second row imports chunk 3.
    for (std::size_t i = 0; i < summaries.size(); ++i)
        if (summaries[i].notes > 0)
        {
            items.add (MidiFileActions::describeTrack (static_cast<int> (i), summaries[i]));
            indices.push_back (static_cast<int> (i));
        }

    // The active track is shown one-based: actvTrk 0 reads as Track 1.
    auto* window = new juce::AlertWindow (importTitle,
                                          "\"" + fileName + "\" has several tracks. Which one goes into Track "
                                              + juce::String (actvTrk.load() + 1) + "?",
                                          juce::MessageBoxIconType::QuestionIcon);
    window->addComboBox (trackBoxName, items);
    window->addButton ("Import", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // contents is captured as a shared pointer so the file data outlives this function until the
    // asynchronous answer comes; the final true has JUCE delete the window once dismissed.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, contents, indices] (int result)
    {
        const auto* box = window->getComboBoxComponent (trackBoxName);
        const int picked = box != nullptr ? box->getSelectedItemIndex() : -1;
        // Only the Import button (result 1, also Return) imports; Cancel, Escape or a row out of
        // range does nothing.
        if (result == 1 && picked >= 0 && picked < static_cast<int> (indices.size()))
            importTrack (*contents, indices[static_cast<std::size_t> (picked)]);
    }), true);
}

// Kept at namespace scope because launchAsync returns at once and the chooser must live until its
// callback runs; each new choice replaces the previous chooser.
std::unique_ptr<juce::FileChooser> importChooser;
} // namespace

namespace MidiFileActions
{
juce::String describeTrack (int index, const MidiFileTrackSummary& summary)
{
    juce::StringArray channels;
    // Bit ch of the channel mask stands for channel ch + 1: a mask of 0x201 lists "channels 1,
    // 10".
    for (int ch = 0; ch < numChannels; ++ch)
        if ((summary.channels & (1u << ch)) != 0)
            channels.add (juce::String (ch + 1));
    const auto name = summary.name.empty() ? juce::String ("(no name)") : juce::String::fromUTF8 (summary.name.c_str());
    return juce::String (index) + ": " + name + " (" + (channels.size() > 1 ? "channels " : "channel ")
         + channels.joinIntoString (", ") + ", " + juce::String (summary.notes) + " notes)";
}

void importFile (const juce::File& file)
{
    auto read = readMidiFile (pathOf (file));
    // A file that cannot be read stops here, its error text shown in a warning.
    if (read.error != MidiFileError::none)
    {
        tell (importTitle, midiFileErrorText (read.error), false);
        return;
    }

    const auto summaries = summariseMidiTracks (read.contents);
    const auto withNotes = std::count_if (summaries.begin(), summaries.end(), [] (const MidiFileTrackSummary& s) { return s.notes > 0; });
    // Two or more chunks with notes need a choice, and the contents move into a shared pointer for
    // the asynchronous window; otherwise they are imported at once with no chunk picked.
    if (withNotes > 1)
        askForTrack (std::make_shared<const MidiFileContents> (std::move (read.contents)), file.getFileName());
    else
        importTrack (read.contents, -1);
}

void chooseAndImportFile()
{
    importChooser = std::make_unique<juce::FileChooser> (importTitle, juce::File::getCurrentWorkingDirectory(), "*.mid;*.midi;*.smf");
    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [] (const juce::FileChooser& chooser)
                                {
                                    const auto file = chooser.getResult();
                                    // A cancelled chooser yields an empty File, which is ignored.
                                    if (file != juce::File())
                                        importFile (file);
                                });
}

void undoImport()
{
    const auto outcome = undoMidiImport();
    // The steps are redrawn only when the undo took place; the message is shown either way.
    if (outcome.undone)
        showChangedSteps();
    tell ("Undo Import", outcome.message, outcome.undone);
}

void exportSong()
{
    std::filesystem::path written;
    // The global qualifier reaches the song writer outside this namespace rather than this
    // function itself; it fills written with the target path, which the message quotes on success
    // and failure alike.
    const bool done = ::exportSong (&written);
    const auto where = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (written.u8string().c_str())));
    tell ("Export Song", done ? "The song was written to " + where.toStdString() + "."
                              : "The song could not be written to " + where.toStdString() + ".", done);
}

void showChangedSteps()
{
    refreshStepPads();
    renderLeds();
    host().refreshControllerScreen();
}
} // namespace MidiFileActions

bool MidiFileDropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only a single dropped item that is not a directory is accepted.
    return files.size() == 1 && ! juce::File (files[0]).isDirectory();
}

void MidiFileDropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // Checks the same rule again before importing.
    if (isInterestedInFileDrag (files))
        MidiFileActions::importFile (juce::File (files[0]));
}
