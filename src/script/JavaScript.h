#pragma once

#include "script/ScriptEventWaker.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The script host: runs the user's script once per event in a fresh
// interpreter, keeps the values that outlive a run, and is the content of
// the script window (editor, log, "Test Run" with its value, "Close").
// One instance lives from the main component's construction to its
// destruction; events run whether or not the window is open.
class JavaScript final : public juce::Component,
                         private juce::MultiTimer,
                         private juce::CodeDocument::Listener
{
public:
    // The script file's name in the settings folder.
    static constexpr const char* defaultFileName = "Velka.js";

    // Loads the script file `fileName` from `folder` (or the sample script).
    JavaScript (const juce::String& fileName, const juce::File& folder);
    // Saves the script text to its file, unless saveScriptFile did and
    // nothing changed since.
    ~JavaScript() override;

    // Writes the script file; false when it could not be written.
    bool saveScriptFile();

    static constexpr int numStaticInts = 128;
    static constexpr int numStaticArrays = 1024;
    static constexpr int deliveryTimerId = 0;

    // Sets the one pending event and starts the 1 ms delivery timer when the
    // script registered it; false otherwise. Any thread: from the message
    // thread the timer is started at once, from others the waker thread
    // starts it, so the caller neither locks nor allocates.
    bool raiseScriptEvent (std::uint32_t code, int value);
    bool isScriptEventRegistered (std::uint32_t mask) const;

    // One run of the script for the pending event (message thread).
    void runScript();

    // "Test Run": raises E_TESTRUN with the number in the value field.
    void testRun();

    // The log: text inserted at its caret; velka.log moves the caret to the
    // end first, and clears the log when called without arguments.
    void insertIntoLog (const juce::String& text);
    void appendToLog (const juce::String& text);
    void clearLog();

    // The log keeps at most this many of its latest characters.
    static constexpr int maxLogLength = 8192;

    // Starts (ms > 0) or stops (ms 0) script timer id; the interval now set.
    int setScriptTimer (int id, int ms);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // Host state that the script sees, kept for the whole run of the program.
    std::atomic<int> showExecTime { 0 };
    std::atomic<int> eventType { 0 };
    std::atomic<int> regEvents { 3 };
    std::atomic<int> eventMsg { 0 };
    std::atomic<int> staticInt { 0 };
    std::array<int, numStaticInts> staticIntTable {};
    std::array<std::vector<int>, numStaticArrays> staticArrayTable;
    std::uint32_t startMs = 0;
    int executionCount = 0;

    const juce::String scriptFileName;

    juce::CodeDocument& getDocument() { return codeDocument; }
    // The script as the file gets it: every byte of the file as it was read
    // until the editor changes the text, then the text in UTF-8.
    std::string scriptText() const;
    // Counts the editor's changes to the text; message thread.
    std::uint64_t getChangeCount() const { return changeCount; }
    juce::TextEditor& getLogField() { return logField; }
    juce::TextEditor& getEventValueField() { return eventValueField; }
    juce::TextButton& getTestRunButton() { return testRunButton; }
    juce::TextButton& getCloseButton() { return closeButton; }
    juce::CodeEditorComponent& getCodeEditor() { return *codeEditor; }

    // Called by "Close"; the main component deletes the script window.
    std::function<void()> onClose;

    static constexpr int initialWidth = 500;
    static constexpr int initialHeight = 300;

private:
    void timerCallback (int timerId) override;
    void applyLayout();
    void trimLog();
    juce::File scriptFile() const;
    void loadScriptFile();
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    const juce::File folder;
    // The message thread, which creates the host. Compared without the
    // message manager's lock, so the clock thread never waits for it.
    const juce::Thread::ThreadID hostThread = juce::Thread::getCurrentThreadId();

    juce::CodeDocument codeDocument;
    // The file's bytes as read, which the text shown may not hold whole (a
    // NUL byte ends it, bytes that are not UTF-8 are changed).
    std::optional<std::string> loadedBytes;
    std::uint64_t changeCount = 0;
    std::uint64_t loadedAtChange = 0;
    std::optional<std::uint64_t> savedAtChange;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    juce::TextEditor logField;
    juce::TextButton testRunButton { "Test Run" };
    juce::TextEditor eventValueField;
    juce::TextButton closeButton { "Close" };

    ScriptEventWaker waker { [this] { juce::MultiTimer::startTimer (deliveryTimerId, 1); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaScript)
};
