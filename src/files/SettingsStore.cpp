/*
 * Keeps the program's settings in an XML properties document, bound to the live variables through
 * a table of keys. Each key carries a name, kind, range, default, getter and setter. The
 * constructor reads the file itself into the framework's property set, builds the table and loads
 * every key with range checks. Saving runs the table the other way, orders the entries and writes
 * the whole text in one replacement. changeCount compares the counted keys with what it saw last
 * and returns a number that grows by one whenever any of them changed.
 */
#include "files/SettingsStore.h"

#include "app/AppPaths.h"
#include "app/ComputerKeyboard.h"
#include "audio/PluginFormatSetting.h"
#include "audio/TestSound.h"
#include "controller/profiles/ControllerProfiles.h"
#include "controller/commands/EditCommands.h"
#include "controller/input/PadInput.h"
#include "engine/Scales.h"
#include "controller/entry/StepEntry.h"
#include "display/ControllerScreenSettings.h"
#include "engine/OutputRouting.h"
#include "engine/SequenceData.h"
#include "engine/LinkFollower.h"
#include "engine/SyncSource.h"
#include "files/FileWriting.h"
#include "files/MidiExport.h"
#include "files/SongLibrary.h"
#include "midi/MidiPortRole.h"

#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The element and attribute names of the framework's properties XML, used both when reading and
// when writing the file.
const juce::String documentTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

// Numbers with more significant digits than this are out of every range;
// they are refused before the conversion could wrap them into one.
constexpr int maxSignificantDigits = 12;

// getDefaultFile on these options gives the path the constructor reads and save writes. Key names
// are compared case-sensitively.
juce::PropertiesFile::Options storageOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Velka";
    options.filenameSuffix = "xml";
    // The full folder as folder name places the file in the per-user folder
    // chosen for this platform, or in the one given on the command line.
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // The store writes the file itself, at the end of the run (save).
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// A settings file that is a link (into a synced folder, say) is read and
// written where it leads, so saving replaces that file and keeps the link.
// A loop of links, which nothing can be read from, is written over like a
// missing file.
juce::File whereLinksLead (const juce::File& file)
{
    // Converted through UTF-8 both ways so a path with non-ASCII characters reaches the file
    // system unchanged. An empty result keeps the file as named.
    const auto followed = followLinks (pathFromUtf8 (file.getFullPathName().toStdString())).u8string();
    if (followed.empty())
        return file;
    return juce::File (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (followed.c_str()))));
}

// These overloads let one integer helper bind both plain and atomic variables, reading an atomic
// with load and writing it with store.
template <typename T>
T loadValue (const T& variable) { return variable; }
template <typename T>
T loadValue (const std::atomic<T>& variable) { return variable.load(); }

template <typename T>
void storeValue (T& variable, int value) { variable = static_cast<T> (value); }
template <typename T>
void storeValue (std::atomic<T>& variable, int value) { variable.store (static_cast<T> (value)); }

// For example, numbered ("Routing Tr", 1) gives "Routing Tr1" and numbered ("Plug-in ", 2, "
// File") gives "Plug-in 2 File".
juce::String numbered (const char* prefix, int n, const char* suffix = "")
{
    return juce::String (prefix) + juce::String (n) + suffix;
}
} // namespace

// Every getter and setter holds a reference to its variable, so the variables must live as long as
// the table; the plugin texts belong to the store, hence the parameter. The table's order is both
// the load order and the order of the keys in the written file, and some setters read keys loaded
// before them.
std::vector<SettingsStore::Key> SettingsStore::buildKeyTable (SettingsStore& store)
{
    std::vector<Key> table;

    // high is a function rather than a number so that a key's top can follow another setting at
    // load time; fixed keys wrap their constant.
    auto integer = [&table] (juce::String name, auto& variable, int low, int high, int fallback)
    {
        table.push_back ({ std::move (name), Kind::integer, low, [high] { return high; }, fallback,
                           [&variable] { return static_cast<int> (loadValue (variable)); },
                           [&variable] (int v) { storeValue (variable, v); } });
    };
    // Stored as 0 or 1 and read through the same range-checked integer reading, with a top of 1.
    auto boolean = [&table] (juce::String name, bool& variable, bool fallback)
    {
        table.push_back ({ std::move (name), Kind::boolean, 0, [] { return 1; }, fallback ? 1 : 0,
                           [&variable] { return variable ? 1 : 0; },
                           [&variable] (int v) { variable = v != 0; } });
    };
    // Text keys have no range: their integer fields stay empty and the value passes through as it
    // is.
    auto text = [&table] (juce::String name, juce::String& variable, juce::String fallback)
    {
        table.push_back ({ std::move (name), Kind::text, 0, {}, 0, {}, {}, std::move (fallback),
                           [&variable] { return variable; },
                           [&variable] (const juce::String& v) { variable = v; } });
    };
    // Core texts are byte strings, exchanged with the file as UTF-8.
    auto byteText = [&table] (juce::String name, std::string& variable, juce::String fallback)
    {
        table.push_back ({ std::move (name), Kind::text, 0, {}, 0, {}, {}, std::move (fallback),
                           [&variable] { return juce::String::fromUTF8 (variable.c_str()); },
                           [&variable] (const juce::String& v) { variable = v.toStdString(); } });
    };

    integer ("Time Base", timeBase, minTimeBase, maxTimeBase, defaultTimeBase);
    integer ("Time Base Export", timeBaseExport, minTimeBase, maxTimeBase, defaultTimeBaseExport);
    integer ("BPM Max", bpmMax, 1, bpmCeiling, defaultBpmMax);
    // The top of BPM is the current bpmMax, so BPM Max must come before it in the table. At load,
    // a tempo above the newly loaded maximum takes defaultBpm.
    table.push_back ({ "BPM", Kind::integer, 1, [] { return static_cast<int> (bpmMax.load()); }, defaultBpm,
                       [] { return static_cast<int> (bpm.load()); },
                       [] (int v) { bpm.store (static_cast<std::uint16_t> (v)); } });
    integer ("Sync Offset", stepOffset, minStepOffset, maxStepOffset, 0);
    integer ("Controller Type", controllerType, 0, numControllerTypes - 1, LaunchpadMk1);

    for (std::size_t role = 0; role < midiPortRoleNames.size(); ++role)
        text (midiPortRoleNames[role], midiPortDeviceNames[role], {});

    integer ("Sync On", syncOn, 0, 1, 0);
    // A source the setter refuses falls back to the internal one rather than keeping the previous
    // source.
    table.push_back ({ "Sync Source", Kind::integer, 0, [] { return numSyncSources - 1; }, syncInternal,
                       [] { return syncSource.load(); }, [] (int v) { if (! setSyncSource (v)) setSyncSource (syncInternal); } });
    table.push_back ({ "JACK Timebase Master", Kind::boolean, 0, [] { return 1; }, 0,
                       [] { return jackTimebaseMaster.load() ? 1 : 0; }, [] (int v) { jackTimebaseMaster.store (v != 0); } });
    integer ("Link Quantum", linkQuantum, minLinkQuantum, maxLinkQuantum, defaultLinkQuantum);
    integer ("Test Sound Volume", testSoundVolume, 0, 100, 20);
    integer ("Launchpad Brightness", launchpadBrightness, 0, 2, 2);
    integer ("Launchpad Use Custom Color", launchpadUseCustomColour, 0, 1, 0);

    const char* colourNames[numPadColours] { "OFF", "RED", "GREEN", "AMBER" };
    for (int c = 0; c < numPadColours; ++c)
        integer (juce::String ("Launchpad Custom ") + colourNames[c], launchpadCustomColour[c], 0, 127, defaultLaunchpadCustomColour[c]);

    boolean ("Controller Screen Info", controllerScreenInfo, true);

    for (int c = 0; c < numPadColours; ++c)
        integer (juce::String ("Programmable Controller ") + colourNames[c], generalControllerColour[c], 0, 127, defaultGeneralControllerColour[c]);
    integer ("Programmable Controller OFF Select", generalControllerOffSelect, 0, 1, 0);
    integer ("Programmable Controller Interval On", generalControllerIntervalOn, 0, 1, 0);
    integer ("Programmable Controller Interval SE", generalControllerIntervalSE, 0, 20, 10);
    integer ("Programmable Controller Interval RT", generalControllerIntervalRT, 0, 20, 1);

    for (int t = 0; t < numTracks; ++t)
        integer (numbered ("Routing Tr", t + 1), routing[t], destinationNone, destinationPlugin4, destinationNone);

    byteText ("MIDI File Path", midiFilePath, AppPaths::desktopFolder().getFullPathName());

    for (int f = 0; f < numFuncPads; ++f)
        integer (numbered ("Func Pad ", f + 1), funcPadAction[f], 0, numFuncPadActions - 1, defaultFuncPadAction[f]);

    integer ("Command Quick Action", quickAction, 0, 1, 0);
    integer ("Step Preview on Playback", stepPreviewOnPlayback, 0, 1, 0);
    integer ("Auto Resume", autoResume, 0, 1, 1);
    integer ("One Note per Step", oneNotePerStep, 0, 1, 0);
    byteText ("Song Folder", songFolder, {});
    byteText ("Current Song", currentSong, {});
    integer ("Song Switch", songSwitch, 0, static_cast<int> (songSwitchNames.size()) - 1, switchNextBar);
    integer ("Song Select Channel", songSelectChannel, 0, numChannels, 0);

    const char* rowKeys[numComputerKeyboardRows] { "Computer Keyboard 2nd row", "Computer Keyboard 3rd row", "Computer Keyboard 4th row" };
    for (int r = 0; r < numComputerKeyboardRows; ++r)
        byteText (rowKeys[r], computerKeyboardRows[r], defaultComputerKeyboardRows[r]);
    byteText ("Computer Keyboard Func Pads", computerKeyboardFuncPads, defaultComputerKeyboardFuncPads);

    integer ("User Scales", userScaleCount, 0, numUserScales, 3);
    // One bit per scale type, so the top has all numScaleTypes bits set. It must come before Scale
    // Type, whose setter reads it.
    integer ("Available Scales", availableScales, 0, (1 << numScaleTypes) - 1, 32767);

    // The edit buffer is never stored: the scale it was made from is (and
    // becomes the current scale at the last save). A loaded type that is not
    // available is 0.
    table.push_back ({ "Scale Type", Kind::integer, 0, [] { return numScaleTypes - 1; }, 1,
                       [] { return static_cast<int> (scale == userScaleBufferType ? scaleBeforeBuffer : scale.load()); },
                       [] (int v) { scale = ((availableScales >> v) & 1) != 0 ? v : 0; } });

    integer ("Root Tone", root, 0, 11, 0);
    for (int n = 0; n < numUserScales; ++n)
        integer (numbered ("User Scale Tones ", n), userScaleTones[n], 1, 4095, 4095);
    integer ("Total Transpose affects", totalTransposeScope, 0, 3, 3);
    integer ("Fit to Scale affects", fitScope, 0, 3, 2);
    integer ("Paste Filter On", pasteFilterOn, 0, 1, 0);

    for (int f = 0; f < numPasteFilters; ++f)
        integer (numbered ("Paste Filter ", f + 1), pasteFilter[f], 0, 65535, defaultPasteFilter[f]);

    boolean ("Plug-in VST2 Test", acceptVst2Plugins, false);

    const char* pluginTextNames[numPluginTexts] { " File", " Format", " Index", " State" };
    for (int slot = 0; slot < numPluginSlots; ++slot)
        for (int item = 0; item < numPluginTexts; ++item)
        {
            text (numbered ("Plug-in ", slot + 1, pluginTextNames[item]),
                  store.pluginTexts[static_cast<std::size_t> (slot)][static_cast<std::size_t> (item)], {});
            // Plugin texts are saved and loaded but left out of changeCount, so editing them never
            // moves the count.
            table.back().counted = false;
        }

    // The device state is kept whole as XML in savedDeviceState and, like the plugin texts, is not
    // counted.
    table.push_back ({ "Audio Out", Kind::xml });
    table.back().counted = false;
    return table;
}

SettingsStore::SettingsStore()
{
    const auto options = storageOptions (AppPaths::settingsFolder());
    const auto named = options.getDefaultFile();
    // Only a regular file is read: a pipe would block the start. Anything
    // else reads as no file.
    const auto source = whereLinksLead (named);
    const bool regular = isRegularFile (pathFromUtf8 (source.getFullPathName().toStdString()));
    // The store reads and writes the file itself: the framework's reading
    // takes time in the square of the number of keys.
    file = std::make_unique<juce::PropertiesFile> (juce::File(), options);
    if (regular)
        readFile (source);
    // The paths kept are those of the file as named, not of where a link leads.
    settingsFilePath = named.getFullPathName();
    settingsFolderPath = named.getParentDirectory().getFullPathName();
    keys = buildKeyTable (*this);
    // Every key is loaded, missing ones as their defaults. The first changeCount call then records
    // all counted values and raises the count once, so only later changes move it.
    transferSettings (Direction::load);
    changeCount();
}

SettingsStore::~SettingsStore()
{
    // Saves at destruction only when no save has succeeded yet; a failure at that point can only
    // be logged.
    if (! saved && ! save())
        juce::Logger::writeToLog ("Velka: could not write " + settingsFilePath + " (" + juce::String (lastWriteFailure()) + ")");
}

bool SettingsStore::isReadable (const std::string& bytes)
{
    return parseSettings (bytes) != nullptr;
}

std::unique_ptr<juce::XmlElement> SettingsStore::parseSettings (const std::string& bytes)
{
    // Invalid UTF-8 is refused before parsing, and a document whose root is not PROPERTIES is not
    // settings. Both give nullptr, which isReadable reports as false.
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
        return nullptr;
    auto document = juce::parseXML (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
    return document != nullptr && document->hasTagName (documentTag) ? std::move (document) : nullptr;
}

std::uint64_t SettingsStore::changeCount()
{
    std::size_t ints = 0;
    std::size_t texts = 0;
    bool changed = false;
    // Values are compared by position among the counted keys, with ints and texts in separate
    // lists. The first call finds the lists empty and fills them, which counts as a change.
    auto look = [&changed] (auto& seen, std::size_t& at, auto value)
    {
        if (at == seen.size())
        {
            seen.push_back (value);
            changed = true;
        }
        else if (seen[at] != value)
        {
            seen[at] = value;
            changed = true;
        }
        ++at;
    };

    for (const auto& key : keys)
    {
        if (! key.counted)
            continue;
        // Boolean and integer keys both go through getInt; xml keys are never counted.
        if (key.kind == Kind::text)
            look (countedTexts, texts, key.getText());
        else
            look (countedInts, ints, key.getInt());
    }
    // For example, if the counted ints were 120, 96 and 1 and the second becomes 48, this call
    // returns one more than before. A later call with nothing changed returns that same number
    // again.
    if (changed)
        ++changes;
    return changes;
}

// The framework's properties document: one VALUE element per key, holding
// its text, or its XML element for a key whose value is one. Keys not in
// the table (a newer version's, say) are kept as they were read. A file
// that cannot be read as settings (one a link leads to, whose bytes were
// kept aside at the start) gives the defaults.
void SettingsStore::readFile (const juce::File& source)
{
    const auto bytes = readRegularFile (pathFromUtf8 (source.getFullPathName().toStdString()));
    const auto doc = bytes ? parseSettings (*bytes) : nullptr;
    if (doc == nullptr)
        return;
    std::map<juce::String, juce::String> values;
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        // VALUE elements without a name are skipped, and when a name appears twice the later one
        // wins.
        if (name.isEmpty())
            continue;
        // A value held as a child element is kept as its single-line text without a header, the
        // form settingsText parses back into an element.
        values[name] = e->getFirstChildElement() != nullptr
                           ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                           : e->getStringAttribute (valueAttribute);
    }
    // Only the framework's property set is filled here; the live variables are set later by
    // transferSettings.
    file->getAllProperties().addMap (values);
}

// The keys of the table first, in its order, then the others.
std::string SettingsStore::settingsText()
{
    // Table values are first copied into the property set, so the text reflects the live
    // variables.
    transferSettings (Direction::save);

    const auto& values = file->getAllProperties();
    std::unordered_map<juce::String, int> positions;
    // Maps each name to its index in the property set, so the table keys can be placed in table
    // order without a search per key.
    for (int i = 0; i < values.size(); ++i)
        positions[values.getAllKeys()[i]] = i;

    std::vector<int> order;
    std::unordered_set<juce::String> tableNames;
    for (const auto& key : keys)
    {
        tableNames.insert (key.name);
        if (const auto found = positions.find (key.name); found != positions.end())
            order.push_back (found->second);
    }
    // Names not in the table follow in the order the property set holds them.
    for (int i = 0; i < values.size(); ++i)
        if (tableNames.count (values.getAllKeys()[i]) == 0)
            order.push_back (i);

    // Put in front one by one from the last: appending would walk the whole
    // list of entries each time.
    juce::XmlElement doc (documentTag);
    for (auto i = order.rbegin(); i != order.rend(); ++i)
    {
        auto entry = std::make_unique<juce::XmlElement> (valueTag);
        entry->setAttribute (nameAttribute, values.getAllKeys()[*i]);
        const auto& value = values.getAllValues()[*i];
        // A value that parses as XML is written as a child element and any other as the val
        // attribute, the two forms readFile accepts.
        if (auto element = juce::parseXML (value))
            entry->addChildElement (element.release());
        else
            entry->setAttribute (valueAttribute, value);
        doc.prependChildElement (entry.release());
    }
    return doc.toString().toStdString();
}

bool SettingsStore::save()
{
    // Leaving the edit buffer here changes the live scale too, not only what is written.
    if (scale == userScaleBufferType)
        scale = scaleBeforeBuffer;
    const auto text = settingsText();
    const bool written = replaceFileContents (pathFromUtf8 (settingsFilePath.toStdString()),
                                              reinterpret_cast<const std::uint8_t*> (text.data()), text.size(), MissingFolder::make);
    // Cleared even when the write failed, so the framework holds no pending save. saved latches
    // once any write succeeds, and the destructor checks it.
    file->setNeedsToBeSaved (false);
    saved = saved || written;
    return written;
}

void SettingsStore::transferSettings (Direction direction)
{
    for (const auto& key : keys)
        transferKey (key, direction);
}

void SettingsStore::transferKey (const Key& key, Direction direction)
{
    const bool load = direction == Direction::load;

    switch (key.kind)
    {
        case Kind::integer:
            if (load)
                key.setInt (readClampedInt (key.name, key.low, key.high(), key.fallback));
            else
                file->setValue (key.name, key.getInt());
            break;

        case Kind::boolean:
            // Booleans load through the same range-checked reading with a range of 0 to 1 and are
            // stored as bool.
            if (load)
                key.setInt (readClampedInt (key.name, key.low, key.high(), key.fallback));
            else
                file->setValue (key.name, key.getInt() != 0);
            break;

        case Kind::text:
            if (load)
                key.setText (file->getValue (key.name, key.textFallback));
            else
                file->setValue (key.name, key.getText());
            break;

        case Kind::xml:
            if (load)
                savedDeviceState = file->getXmlValue (key.name);
            else
                file->setValue (key.name, savedDeviceState.get());
            break;
    }
}

int SettingsStore::readClampedInt (const juce::String& key, int low, int high, int fallback) const
{
    if (! file->containsKey (key))
        return fallback;

    const auto text = file->getValue (key);
    // Counts the digits left after leading spaces, minus signs and zeros. "  -000123" leaves
    // "123", three digits, while a fourteen-digit number is refused.
    const auto significantDigits = text.trimStart().trimCharactersAtStart ("-").trimCharactersAtStart ("0")
                                       .initialSectionContainingOnly ("0123456789");
    if (significantDigits.length() > maxSignificantDigits)
        return fallback;

    const auto value = text.getLargeIntValue();
    // A value outside [low, high] gives the fallback, not the nearest bound: with a range of 1 to
    // 300, 301 gives the fallback.
    return value >= low && value <= high ? static_cast<int> (value) : fallback;
}
