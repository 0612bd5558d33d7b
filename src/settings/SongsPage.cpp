/*
 * Runs the Songs tab: it lists the song folder and the set list, shows the current and any queued
 * song, and turns clicks into song-library calls. Questions and messages go through the
 * replaceable askName, askYes and tell callbacks, so each action can be driven without dialogs.
 * Every action ends in refresh, which a 500 ms timer also calls, so changes made outside the page
 * appear too. refresh rebuilds the fields and lists only when the joined state string differs from
 * the one last shown.
 */
#include "settings/SongsPage.h"

#include "files/SongLibrary.h"

namespace
{
using SettingsDrawing::Label;
using SettingsDrawing::Section;

// The y of each section's title bar, in page order.
constexpr Section sections[] {
    { "Current Song", 10 }, { "Song Folder", 110 }, { "Songs and Set List", 200 }, { "Switching While Playing", 470 },
};

constexpr int listTop = 250;
constexpr int listHeight = 170;
constexpr int listWidth = 270;
constexpr int setlistX = 310;
// 250 + 170 + 10 = 430, the row just under both lists.
constexpr int buttonRow = listTop + listHeight + 10;
constexpr int switchRow = 500;

std::vector<Label> pageLabels()
{
    return {
        { "Song", 10, 40, 60, 20, false },
        { "Folder", 10, 140, 60, 20, false },
        { "Songs in the folder", 10, 228, listWidth, 20, false },
        { "Set List (Setlist.txt, in playing order)", setlistX, 228, listWidth, 20, false },
        { "Song Switch", 10, switchRow, 110, 20, false },
        { "Song Select Channel", 300, switchRow, 150, 20, false },
    };
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

// The window is made with new and entered with deleteWhenDismissed true, so JUCE deletes it after
// the callback, which reads the text first. The name is trimmed; Cancel or Escape (result 0) calls
// nothing.
void askNameWithAlert (const juce::String& title, const juce::String& initial, std::function<void (juce::String)> then)
{
    auto* window = new juce::AlertWindow (title, "Name of the song (without .velka):", juce::MessageBoxIconType::QuestionIcon);
    window->addTextEditor ("name", initial);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, then = std::move (then)] (int result)
                                                                        {
                                                                            if (result == 1)
                                                                                then (window->getTextEditorContents ("name").trim());
                                                                        }),
                             true);
}

void askYesWithAlert (const juce::String& question, std::function<void()> then)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "VELKA Songs", question, "Yes", "No", nullptr,
                                        juce::ModalCallbackFunction::create ([then = std::move (then)] (int result)
                                                                             {
                                                                                 // Yes returns 1 and No 0, so only yes runs the
                                                                                 // action.
                                                                                 if (result != 0)
                                                                                     then();
                                                                             }));
}

void tellWithAlert (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VELKA Songs", message);
}
} // namespace

void NameListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (juce::Colours::grey);
    g.setColour (juce::Colours::white);
    g.setFont (SettingsDrawing::fontHeight);
    // Text is inset 4 pixels from each side of the row.
    g.drawText (names[row], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

// Starts with the alert dialogs; the three callbacks are public and can be replaced after
// construction.
SongsPageContents::SongsPageContents()
    : askName (askNameWithAlert), askYes (askYesWithAlert), tell (tellWithAlert)
{
    SettingsDrawing::setUpReadOnlyField (currentField, {});
    SettingsDrawing::setUpReadOnlyField (folderField, {});
    for (auto* field : { &currentField, &folderField })
        addAndMakeVisible (*field);

    newButton.onClick = [this] { askName ("New Song", {}, [this] (juce::String name) { newSong (name); }); };
    saveAsButton.onClick = [this] { askName ("Save Song As", fromUtf8 (currentSong), [this] (juce::String name) { saveAs (name); }); };
    revertButton.onClick = [this]
    {
        // With no current song, Revert does nothing and asks nothing.
        if (! currentSong.empty())
            askYes ("Bring back " + fromUtf8 (currentSong) + " as it was before this run changed it?", [this] { revert(); });
    };
    openButton.onClick = [this] { openSelected(); };
    renameButton.onClick = [this]
    {
        if (const auto name = selectedSong(); name.isNotEmpty())
            askName ("Rename " + name, name, [this] (juce::String newName) { renameSelected (newName); });
    };
    deleteButton.onClick = [this]
    {
        if (const auto name = selectedSong(); name.isNotEmpty())
            askYes ("Delete the song " + name + "? Its file is removed.", [this] { deleteSelected(); });
    };
    addButton.onClick = [this] { addSelectedToSetlist(); };
    removeButton.onClick = [this] { removeFromSetlist(); };
    upButton.onClick = [this] { moveInSetlist (-1); };
    downButton.onClick = [this] { moveInSetlist (+1); };
    selectFolder.onClick = [this] { chooseFolder(); };
    cancelButton.onClick = [this]
    {
        // A switch that could not be cancelled reports why; the page refreshes either way.
        if (const auto outcome = cancelSongSwitch(); ! outcome.done())
            tell (fromUtf8 (outcome.message));
        refresh();
    };
    for (auto* button : { &newButton, &saveAsButton, &revertButton, &cancelButton, &openButton, &renameButton, &deleteButton,
                          &addButton, &removeButton, &upButton, &downButton, &selectFolder })
        addAndMakeVisible (*button);

    // JUCE item ids start at 1, so each list stores the id minus 1. Switch index k has id k + 1.
    // Channel Off is 0 with id 1, and channel 16 has id 17.
    for (std::size_t k = 0; k < songSwitchNames.size(); ++k)
        switchList.addItem (songSwitchNames[k], static_cast<int> (k) + 1);
    switchList.setSelectedId (songSwitch.load() + 1, juce::dontSendNotification);
    switchList.onChange = [this] { songSwitch.store (switchList.getSelectedId() - 1); };
    selectChannelList.addItem ("Off", 1);
    for (int channel = 1; channel <= 16; ++channel)
        selectChannelList.addItem (juce::String (channel), channel + 1);
    selectChannelList.setSelectedId (songSelectChannel.load() + 1, juce::dontSendNotification);
    selectChannelList.onChange = [this] { songSelectChannel.store (selectChannelList.getSelectedId() - 1); };
    for (auto* list : { &switchList, &selectChannelList })
        addAndMakeVisible (*list);

    for (auto* list : { &songsList, &setlistList })
    {
        list->setRowHeight (20);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
        addAndMakeVisible (*list);
    }

    // Fills the fields at once rather than waiting for the first 500 ms tick.
    refresh();
    startTimer (500);
}

SongsPageContents::~SongsPageContents()
{
    stopTimer();
}

void SongsPageContents::layOut()
{
    const int w = getWidth();
    currentField.setBounds (60, 40, w - 80, 20);
    juce::TextButton* top[] { &newButton, &saveAsButton, &revertButton, &cancelButton };
    // New, Save As, Revert and Cancel Switch sit at x 60, 160, 260 and 360, each 90 wide.
    for (int i = 0; i < 4; ++i)
        top[i]->setBounds (60 + 100 * i, 70, 90, 24);
    switchList.setBounds (120, switchRow, 150, 22);
    selectChannelList.setBounds (450, switchRow, 90, 22);
    folderField.setBounds (60, 140, w - 80, 20);
    selectFolder.setBounds (60, 168, 120, 24);

    songsList.setBounds (10, listTop, listWidth, listHeight);
    setlistList.setBounds (setlistX, listTop, listWidth, listHeight);
    juce::TextButton* below[] { &openButton, &renameButton, &deleteButton };
    // Open, Rename and Delete sit at x 10, 80 and 150. Add at 220 ends at 280, the right edge of
    // the songs list.
    for (int i = 0; i < 3; ++i)
        below[i]->setBounds (10 + 70 * i, buttonRow, 64, 24);
    addButton.setBounds (220, buttonRow, 60, 24);
    juce::TextButton* setlistButtons[] { &removeButton, &upButton, &downButton };
    // Remove, Up and Down sit at x 310, 380 and 450 under the set list.
    for (int i = 0; i < 3; ++i)
        setlistButtons[i]->setBounds (setlistX + 70 * i, buttonRow, 64, 24);
}

void SongsPageContents::paint (juce::Graphics& g)
{
    using namespace SettingsDrawing;
    // Layout and the height of 540 are set while painting. This shrinks the contents from their
    // starting 10000, so the viewport scrolls only over the real page.
    drawPage (g, *this, sections, pageLabels());
    layOut();
    setSize (contentsWidth, pageHeight);
}

void SongsPageContents::timerCallback()
{
    refresh();
}

void SongsPageContents::refresh()
{
    juce::StringArray songs, setlist;
    for (const auto& name : songsInFolder())
        songs.add (fromUtf8 (name));
    for (const auto& name : readSetlist())
        setlist.add (fromUtf8 (name));
    const auto folder = fromUtf8 (songFolderText());
    const auto queued = fromUtf8 (queuedSongName());
    // Tabs join the five parts and newlines join the names in each list, so a change in any part,
    // such as a song file added to the folder, gives a different string.
    const auto state = songs.joinIntoString ("\n") + "\t" + setlist.joinIntoString ("\n") + "\t" + folder + "\t" + fromUtf8 (currentSong)
                       + "\t" + queued;
    // An unchanged state leaves the fields and lists untouched, so the timer's ticks only read the
    // folder and the set list.
    if (state == shownState)
        return;
    shownState = state;

    // An empty current song shows the fallback text, not a blank field.
    auto current = currentSong.empty() ? juce::String ("(none: the work is kept in Velka.dat only)") : fromUtf8 (currentSong);
    if (queued.isNotEmpty())
        current += "  (switching to " + queued + ")";
    currentField.setText (current, juce::dontSendNotification);
    // Cancel Switch can be clicked only while a switch is queued.
    cancelButton.setEnabled (queued.isNotEmpty());
    folderField.setText (folder, juce::dontSendNotification);
    songsModel.names = songs;
    setlistModel.names = setlist;
    songsList.updateContent();
    setlistList.updateContent();
    songsList.repaint();
    setlistList.repaint();
}

juce::String SongsPageContents::selectedSong() const
{
    const int row = songsList.getSelectedRow();
    // No selection (row -1) gives an empty name, which every caller treats as nothing to do.
    return row >= 0 ? songsModel.names[row] : juce::String();
}

void SongsPageContents::runAsking (std::function<SongOutcome (bool overwrite)> action)
{
    // The first try never overwrites. If the target exists, the outcome's message becomes the
    // question, and yes retries with overwrite true. The retry runs later, from the dialog, so it
    // checks the SafePointer before touching the page; the action itself runs even if the page is
    // gone.
    const auto outcome = action (false);
    if (outcome.kind == SongOutcome::Kind::exists)
    {
        askYes (fromUtf8 (outcome.message), [safe = juce::Component::SafePointer (this), action]
                {
                    const auto retried = action (true);
                    if (! retried.message.empty() && safe != nullptr)
                        safe->tell (fromUtf8 (retried.message));
                    if (safe != nullptr)
                        safe->refresh();
                });
        return;
    }
    // Any other outcome with a message is shown, whatever its kind.
    if (! outcome.message.empty())
        tell (fromUtf8 (outcome.message));
    refresh();
}

void SongsPageContents::newSong (const juce::String& name)
{
    // The name is copied into a std::string so the lambda still holds it for a retry after the
    // dialog.
    runAsking ([name = name.toStdString()] (bool overwrite) { return ::newSong (name, overwrite); });
}

void SongsPageContents::saveAs (const juce::String& name)
{
    runAsking ([name = name.toStdString()] (bool overwrite) { return saveSongAs (name, overwrite); });
}

void SongsPageContents::openSelected()
{
    if (const auto name = selectedSong(); name.isNotEmpty())
        runAsking ([name = name.toStdString()] (bool) { return openSong (name); });
}

void SongsPageContents::revert()
{
    runAsking ([] (bool) { return revertSong(); });
}

void SongsPageContents::renameSelected (const juce::String& newName)
{
    if (const auto name = selectedSong(); name.isNotEmpty())
        runAsking ([from = name.toStdString(), to = newName.toStdString()] (bool overwrite) { return renameSong (from, to, overwrite); });
}

void SongsPageContents::deleteSelected()
{
    if (const auto name = selectedSong(); name.isNotEmpty())
        runAsking ([name = name.toStdString()] (bool) { return deleteSong (name); });
}

void SongsPageContents::writeSetlistShown (int selectRow)
{
    std::vector<std::string> names;
    // The list as shown is the source: it is written whole to the set list file.
    for (const auto& name : setlistModel.names)
        names.push_back (name.toStdString());
    if (! writeSetlist (names))
        tell ("The set list could not be written to " + folderField.getText() + ".");
    refresh();
    // After refresh, the given row is selected again, so the row just added or moved stays
    // highlighted.
    setlistList.selectRow (selectRow);
}

void SongsPageContents::addSelectedToSetlist()
{
    if (const auto name = selectedSong(); name.isNotEmpty())
    {
        setlistModel.names.add (name);
        // The name is appended even if it is already in the set list, and the new last row is
        // selected.
        writeSetlistShown (setlistModel.names.size() - 1);
    }
}

void SongsPageContents::removeFromSetlist()
{
    const int row = setlistList.getSelectedRow();
    if (row < 0)
        return;
    setlistModel.names.remove (row);
    // The selection stays on the same row, or moves to the new last row. Removing row 4 of 5
    // selects row 3. Removing the only row gives -1, which selects nothing.
    writeSetlistShown (std::min (row, setlistModel.names.size() - 1));
}

void SongsPageContents::moveInSetlist (int direction)
{
    const int row = setlistList.getSelectedRow();
    const int to = row + direction;
    // Up on the first row, Down on the last, or no selection does nothing.
    if (row < 0 || to < 0 || to >= setlistModel.names.size())
        return;
    setlistModel.names.move (row, to);
    writeSetlistShown (to);
}

void SongsPageContents::chooseFolder()
{
    // The chooser starts at the folder shown. It is kept in a member because launchAsync needs it
    // alive until its callback runs.
    folderChooser = std::make_unique<juce::FileChooser> ("Select Song Folder", juce::File (folderField.getText()), "*");
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [this] (const juce::FileChooser& chooser) { takeChosenFolder (chooser.getResult()); });
}

void SongsPageContents::takeChosenFolder (const juce::File& folder)
{
    // A cancelled chooser gives an empty File, which changes nothing.
    if (folder == juce::File())
        return;
    // The outcome's message is shown whenever it is not empty, whether or not the change
    // succeeded.
    if (const auto outcome = changeSongFolder (folder.getFullPathName().toStdString()); ! outcome.message.empty())
        tell (fromUtf8 (outcome.message));
    refresh();
}
