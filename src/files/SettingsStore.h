#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The settings file "Velka.xml": every setting that outlives a run. Building
// the store loads each key into its variable; destroying it writes them all
// back (durably, see replaceFileContents). Both directions walk the one key
// table, in its order.
class SettingsStore
{
public:
    enum class Direction { load, save };

    static constexpr int numPluginSlots = 4;
    static constexpr int numPluginTexts = 4; // file, format, index, state

    SettingsStore();
    // Writes the file, unless save() has already written it.
    ~SettingsStore();

    // The settings file's name in the settings folder.
    static constexpr const char* fileName = "Velka.xml";
    // Whether bytes can be read as a settings file: UTF-8 text of the
    // framework's properties document.
    static bool isReadable (const std::string& bytes);

    void transferSettings (Direction direction);

    // Every setting as it stands, as the text of the settings file.
    std::string settingsText();
    // Writes the settings file; false when it could not be written, and the
    // previous file then stays as it was.
    bool save();

    // Counts the changes of the settings' variables: it goes up whenever one
    // of them differs from the last call. The plug-in texts and the audio
    // device set-up, which their owners hand over, do not count. Costs a
    // look at each key, whatever the size of the file.
    std::uint64_t changeCount();

    // The key's integer value when it lies in low..high, else the fallback;
    // a missing key gives the fallback too.
    int readClampedInt (const juce::String& key, int low, int high, int fallback) const;

    const juce::String& getSettingsFilePath() const { return settingsFilePath; }
    const juce::String& getSettingsFolderPath() const { return settingsFolderPath; }

    // The audio device set-up read from "Audio Out", handed over once.
    std::unique_ptr<juce::XmlElement> takeSavedDeviceState() { return std::move (savedDeviceState); }
    // The set-up to be written back to "Audio Out" at the save.
    void setSavedDeviceState (std::unique_ptr<juce::XmlElement> state) { savedDeviceState = std::move (state); }

    // The texts of each plug-in slot (file, format, index, base-64 state),
    // kept from load to save; the audio output takes them at start-up and
    // gives them back before the save.
    std::array<std::array<juce::String, numPluginTexts>, numPluginSlots> pluginTexts;

private:
    enum class Kind { integer, boolean, text, xml };

    struct Key
    {
        juce::String name;
        Kind kind;
        int low = 0;
        std::function<int()> high;
        int fallback = 0;
        std::function<int()> getInt;
        std::function<void (int)> setInt;
        juce::String textFallback;
        std::function<juce::String()> getText;
        std::function<void (const juce::String&)> setText;
        bool counted = true; // looked at by changeCount
    };

    static std::vector<Key> buildKeyTable (SettingsStore& store);
    // The settings document in the bytes; null when they are not one.
    static std::unique_ptr<juce::XmlElement> parseSettings (const std::string& bytes);
    void readFile (const juce::File& source);
    void transferKey (const Key& key, Direction direction);

    std::unique_ptr<juce::PropertiesFile> file;
    juce::String settingsFilePath;
    juce::String settingsFolderPath;
    std::unique_ptr<juce::XmlElement> savedDeviceState;
    std::vector<Key> keys;
    std::vector<int> countedInts;
    std::vector<juce::String> countedTexts;
    std::uint64_t changes = 0;
    bool saved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStore)
};
