#include "MessagePump.h"
#include "ScriptFixture.h"

#include "app/MidiFileActions.h"
#include "files/MidiImport.h"

#include <cstdlib>

// Files dropped on a window: the message boxes and the track chooser are
// real windows, so these run on a display of their own.
namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes trackChunk (const Bytes& events)
{
    const auto n = static_cast<std::uint32_t> (events.size() + 4);
    Bytes chunk { 'M', 'T', 'r', 'k', static_cast<std::uint8_t> (n >> 24), static_cast<std::uint8_t> (n >> 16),
                  static_cast<std::uint8_t> (n >> 8), static_cast<std::uint8_t> (n) };
    chunk.insert (chunk.end(), events.begin(), events.end());
    for (auto b : { 0x00, 0xFF, 0x2F, 0x00 })
        chunk.push_back (static_cast<std::uint8_t> (b));
    return chunk;
}

// Format 1 at 96 ticks per quarter: a tempo track, "Bass" with one note on
// channel 2 and "Lead" with three on channel 6.
Bytes twoTracksOfNotes()
{
    Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 96 };
    for (const auto& events : { Bytes { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 },
                                Bytes { 0x00, 0xFF, 0x03, 4, 'B', 'a', 's', 's', 0x00, 0x91, 40, 100, 0x60, 0x81, 40, 0 },
                                Bytes { 0x00, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd', 0x00, 0x95, 72, 100, 0x60, 72, 0,
                                        0x00, 74, 100, 0x60, 74, 0, 0x00, 76, 100, 0x60, 76, 0 } })
    {
        const auto chunk = trackChunk (events);
        file.insert (file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

juce::AlertWindow* openAlert()
{
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, std::chrono::seconds (5));
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void answer (juce::AlertWindow* alert, int result)
{
    ASSERT_NE (alert, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> gone (alert);
    alert->exitModalState (result);
    EXPECT_TRUE (pumpUntil ([&gone] { return gone == nullptr; }, std::chrono::seconds (5)));
}

class MidiFileDropTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        ScriptFixture::SetUp();
        forgetMidiImport();
        folder.write ("two.mid", twoTracksOfNotes());
        folder.write ("notes.txt", { 'C', ' ', 'D', ' ', 'E', '\n' });
    }

    juce::String pathOf (const char* name) const { return juce::String ((folder.path / name).string()); }

    MidiFileDropTarget target;
};

TEST_F (MidiFileDropTest, ADroppedFileWithSeveralTracksAsksWhichOneAndImportsIt)
{
    EXPECT_TRUE (target.isInterestedInFileDrag ({ pathOf ("two.mid") }));
    EXPECT_FALSE (target.isInterestedInFileDrag ({ pathOf ("two.mid"), pathOf ("notes.txt") }));
    EXPECT_FALSE (target.isInterestedInFileDrag ({ juce::String (folder.text()) }));

    // Not a MIDI file: a message, and the track stays as it was.
    target.filesDropped ({ pathOf ("notes.txt") }, 10, 10);
    answer (openAlert(), 0);
    EXPECT_EQ (steps[0][0].Note[0], none);

    // The chooser lists the tracks with notes; "Cancel" imports nothing.
    actvTrk = 2;
    target.filesDropped ({ pathOf ("two.mid") }, 10, 10);
    auto* chooser = openAlert();
    ASSERT_NE (chooser, nullptr);
    auto* list = chooser->getComboBoxComponent ("track");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumItems(), 2);
    EXPECT_EQ (list->getItemText (0), "1: Bass (channel 2, 1 notes)");
    EXPECT_EQ (list->getItemText (1), "2: Lead (channel 6, 3 notes)");
    answer (chooser, 0);
    EXPECT_EQ (steps[2][0].Note[0], none);

    // "Import" with "Lead" chosen fills the current track from it.
    target.filesDropped ({ pathOf ("two.mid") }, 10, 10);
    chooser = openAlert();
    ASSERT_NE (chooser, nullptr);
    chooser->getComboBoxComponent ("track")->setSelectedItemIndex (1);
    answer (chooser, 1);
    answer (openAlert(), 0); // the import's message
    EXPECT_EQ (steps[2][0].Note[0], 72);
    EXPECT_EQ (steps[2][2].Note[0], 76);
    EXPECT_EQ (trackChannel[2], 5);
    EXPECT_TRUE (canUndoMidiImport());
}
} // namespace
