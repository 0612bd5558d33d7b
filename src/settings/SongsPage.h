#pragma once

#include "files/SongSession.h"
#include "settings/ScrollingPage.h"

#include <array>
#include <functional>
#include <memory>

// A list of names for a list box: one row per name.
class NameListModel final : public juce::ListBoxModel
{
public:
    juce::StringArray names;

    int getNumRows() override { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
};

// The "Songs" tab: the current song and what can be done with it, the song
// folder with its songs and the set list.
class SongsPageContents final : public juce::Component,
                                private juce::Timer
{
public:
    SongsPageContents();
    ~SongsPageContents() override;

    void paint (juce::Graphics& g) override;

    static constexpr int pageHeight = 540;

    // Asks for a name (with the text to start from); calls back with the
    // name, or not at all when cancelled.
    std::function<void (const juce::String& title, const juce::String& initial, std::function<void (juce::String)>)> askName;
    // Asks a yes/no question; calls back only on yes.
    std::function<void (const juce::String& question, std::function<void()>)> askYes;
    // Tells what went wrong.
    std::function<void (const juce::String& message)> tell;

    // The buttons' actions, with the names they work on.
    void newSong (const juce::String& name);
    void saveAs (const juce::String& name);
    void openSelected();
    void revert();
    void renameSelected (const juce::String& newName);
    void deleteSelected();
    void addSelectedToSetlist();
    void removeFromSetlist();
    void moveInSetlist (int direction);
    void takeChosenFolder (const juce::File& folder);

    // Shows the folder's songs, the set list and the current song again.
    void refresh();

    juce::TextEditor currentField;
    juce::TextEditor folderField;
    juce::TextButton selectFolder { "Select Folder..." };
    juce::TextButton newButton { "New" }, saveAsButton { "Save As" }, revertButton { "Revert" };
    juce::TextButton cancelButton { "Cancel Switch" };
    juce::ComboBox switchList, selectChannelList; // "Song Switch", "Song Select Channel"
    juce::TextButton openButton { "Open" }, renameButton { "Rename" }, deleteButton { "Delete" }, addButton { "Add >" };
    juce::TextButton removeButton { "Remove" }, upButton { "Up" }, downButton { "Down" };
    NameListModel songsModel, setlistModel;
    juce::ListBox songsList { "Songs", &songsModel };
    juce::ListBox setlistList { "Set List", &setlistModel };

private:
    void timerCallback() override;
    void layOut();
    void chooseFolder();
    juce::String selectedSong() const;
    // Runs a song action; a name that exists is replaced only after asking.
    void runAsking (std::function<SongOutcome (bool overwrite)> action);
    void writeSetlistShown (int selectRow);

    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::String shownState;
};

class SongsPage final : public PageOf<SongsPageContents>
{
public:
    using PageOf::PageOf;
};
