/*
 * A script editor panel: a code editor loaded from the script folder, or showing the sample script
 * when there is no file, plus a read-only log, a test-run button with a value field, and a close
 * button. raiseScriptEvent stores the event and starts a 1 ms delivery timer, or on other threads
 * wakes the waker; runScript then builds a fresh interpreter on the script thread and runs the
 * prelude, the editor's text and the epilogue. It logs the error, or when enabled the count and
 * time. Edits bump changeCount, and the destructor writes the file only when it moved on since the
 * last save.
 */
#include "script/JavaScript.h"

#include "engine/ScriptEvents.h"
#include "files/FileWriting.h"
#include "script/SampleScript.h"
#include "script/ScriptArguments.h"
#include "script/ScriptPrelude.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptRunner.h"
#include "script/VelkaClass.h"

namespace
{
constexpr int margin = 8;
constexpr int logHeight = 100;
constexpr int buttonRowHeight = 25;
constexpr int buttonWidth = 100;
constexpr int valueFieldWidth = 50;
// Empty space after the value field; the close button is placed from the right edge.
constexpr int emptyAfterValueField = 16 + 100;
// Each interpreter run is cut off after this long.
constexpr double executionLimitSeconds = 1.0;

// The interpreter reports script errors as its result; running out of
// memory (a script building huge strings) is reported the same way.
juce::Result executeGuarded (ScriptInterpreter& engine, const juce::String& code)
{
    try
    {
        return engine.execute (code);
    }
    catch (const std::bad_alloc&)
    {
        // Only bad_alloc is turned into a failed result.
        return juce::Result::fail ("Out of memory");
    }
}

juce::Font monospacedFont()
{
    return { juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain };
}
} // namespace

JavaScript::JavaScript (const juce::String& fileName, const juce::File& scriptFolder)
    : scriptFileName (fileName), folder (scriptFolder)
{
    // Line breaks typed into the document are inserted as CRLF.
    codeDocument.setNewLineCharacters ("\r\n");
    // A null tokeniser leaves the editor without syntax colouring.
    codeEditor = std::make_unique<juce::CodeEditorComponent> (codeDocument, nullptr);
    codeEditor->setFont (monospacedFont());
    // Tab width 4, with spaces inserted instead of tab characters.
    codeEditor->setTabSize (4, true);
    codeEditor->setScrollbarThickness (10);

    logField.setMultiLine (true, true);
    logField.setReadOnly (true);
    logField.setCaretVisible (false);
    logField.setFont (monospacedFont());

    eventValueField.setMultiLine (false);
    eventValueField.setReadOnly (false);
    eventValueField.setCaretVisible (true);
    eventValueField.setFont (monospacedFont());

    testRunButton.onClick = [this] { testRun(); };
    closeButton.onClick = [this] { if (onClose) onClose(); };

    for (auto* child : std::initializer_list<juce::Component*> { codeEditor.get(), &logField, &testRunButton, &eventValueField, &closeButton })
        addAndMakeVisible (child);

    // Loading happens before the listener is added, so the loaded text does not count as an edit.
    loadScriptFile();
    codeDocument.addListener (this);

    setOpaque (true);
    startMs = juce::Time::getMillisecondCounter();
    setSize (initialWidth, initialHeight);
}

JavaScript::~JavaScript()
{
    codeDocument.removeListener (this);
    // A failed save is only logged, with lastWriteFailure's code.
    if (savedAtChange != changeCount && ! saveScriptFile())
        juce::Logger::writeToLog ("Velka: could not write " + scriptFile().getFullPathName() + " (" + juce::String (lastWriteFailure()) + ")");
    // Stops a delivery still pending from raiseScriptEvent.
    juce::MultiTimer::stopTimer (deliveryTimerId);
}

bool JavaScript::raiseScriptEvent (std::uint32_t code, int value)
{
    // regEvents is a mask of registered codes. With regEvents 0x5, code 0x4 passes and 0x2 is
    // dropped with false.
    if ((code & static_cast<std::uint32_t> (regEvents.load (std::memory_order_relaxed))) == 0)
        return false;

    // Only the latest event is kept; a second raise before delivery overwrites both type and
    // value.
    eventType.store (static_cast<int> (code), std::memory_order_relaxed);
    eventMsg.store (value, std::memory_order_relaxed);
    if (juce::Thread::getCurrentThreadId() == hostThread)
        juce::MultiTimer::startTimer (deliveryTimerId, 1);
    else
        waker.wake();
    return true;
}

bool JavaScript::isScriptEventRegistered (std::uint32_t mask) const
{
    return (mask & static_cast<std::uint32_t> (regEvents.load (std::memory_order_relaxed))) != 0;
}

void JavaScript::timerCallback (int timerId)
{
    juce::MultiTimer::stopTimer (timerId);
    // Ids above deliveryTimerId are script timers. They become an E_TIMER event carrying the timer
    // id and are dropped unless E_TIMER is registered. The delivery timer runs the script with the
    // event already stored. Every timer stops when it fires, so a script timer fires once per
    // setScriptTimer.
    if (timerId > deliveryTimerId)
    {
        eventType = static_cast<int> (E_TIMER);
        eventMsg = timerId;
        if (! isScriptEventRegistered (E_TIMER))
            return;
    }
    runScript();
}

void JavaScript::runScript()
{
    const auto prelude = buildScriptPrelude();
    const auto text = codeDocument.getAllContent();
    auto result = juce::Result::ok();

    const double start = juce::Time::getMillisecondCounterHiRes();
    // The interpreter and everything the script built live and die on the
    // script thread, whose stack is large.
    ScriptRunner::run ([&]
    {
        ScriptInterpreter engine;
        engine.maximumExecutionTime = juce::RelativeTime::seconds (executionLimitSeconds);
        // Each run gets a fresh velka object bound to this panel.
        engine.registerNativeObject ("velka", new VelkaClass (*this));
        // Only the text's result is kept for the log; the prelude's and the epilogue's are
        // discarded.
        engine.execute (prelude);
        result = executeGuarded (engine, text);
        executeGuarded (engine, scriptEpilogue);
    });
    // Milliseconds, including interpreter setup and the hand-off to the script thread.
    const double end = juce::Time::getMillisecondCounterHiRes();
    // Failed runs are counted too.
    ++executionCount;

    if (result.failed())
        insertIntoLog (result.getErrorMessage() + "\n");
    else if (showExecTime.load() >= 1)
        insertIntoLog ("(Execution count: " + juce::String (executionCount) + ", "
                       + "Execution time: " + juce::String (end - start, 2) + " ms)\n");
}

void JavaScript::testRun()
{
    // The integer at the start of the field, fitted into int. When E_TESTRUN is not registered
    // nothing happens.
    const auto value = ScriptArguments::leadingInteger (eventValueField.getText());
    raiseScriptEvent (E_TESTRUN, ScriptArguments::clampToInt (value));
}

void JavaScript::insertIntoLog (const juce::String& text)
{
    // Inserted at the caret, wherever the user left it; at most the last maxLogLength characters
    // of the text are inserted, then the whole log is trimmed.
    logField.insertTextAtCaret (text.getLastCharacters (maxLogLength));
    trimLog();
}

void JavaScript::appendToLog (const juce::String& text)
{
    // Moving the caret first makes this an append.
    logField.moveCaretToEnd();
    insertIntoLog (text);
}

// The text field lays out long text slowly (a long unbroken word takes time
// that grows with the square of its length), so the log keeps only its
// latest characters.
void JavaScript::trimLog()
{
    const int excess = logField.getTotalNumChars() - maxLogLength;
    if (excess <= 0)
        return;
    const int caret = logField.getCaretPosition();
    // With a limit of 1000 and 1200 characters, excess is 200: characters 0 to 199 are replaced by
    // nothing, and a caret at 700 moves to 500.
    logField.setHighlightedRegion ({ 0, excess });
    logField.insertTextAtCaret ({});
    // A caret inside the removed part goes to 0.
    logField.setCaretPosition (std::max (0, caret - excess));
}

void JavaScript::clearLog()
{
    logField.clear();
}

int JavaScript::setScriptTimer (int id, int ms)
{
    // A zero or negative interval stops the timer; the result is the interval now running, 0 when
    // stopped.
    if (ms > 0)
        juce::MultiTimer::startTimer (id, ms);
    else
        juce::MultiTimer::stopTimer (id);
    return juce::MultiTimer::getTimerInterval (id);
}

void JavaScript::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    applyLayout();
}

void JavaScript::resized()
{
    applyLayout();
}

void JavaScript::lookAndFeelChanged()
{
    // Text already in the log gets the monospaced font back after a look-and-feel change.
    logField.applyFontToAllText (monospacedFont());
}

// Each piece takes at most what is left, so a tiny window gives empty
// pieces rather than overlaps.
void JavaScript::applyLayout()
{
    // For a 400×300 panel: 384×284 inside the margin, log 100 high, gap 8, button row 25 at the
    // bottom, gap 8, leaving the editor 143. In the row: test run 100, gap 8, value field 50, 116
    // empty, close button 100 at the right.
    auto area = getLocalBounds().reduced (margin);
    logField.setBounds (area.removeFromTop (logHeight));
    area.removeFromTop (margin);
    auto buttonRow = area.removeFromBottom (buttonRowHeight);
    area.removeFromBottom (margin);
    codeEditor->setBounds (area);

    testRunButton.setBounds (buttonRow.removeFromLeft (buttonWidth));
    buttonRow.removeFromLeft (margin);
    eventValueField.setBounds (buttonRow.removeFromLeft (valueFieldWidth));
    buttonRow.removeFromLeft (emptyAfterValueField);
    closeButton.setBounds (buttonRow.removeFromRight (buttonWidth));
}

juce::File JavaScript::scriptFile() const
{
    return folder.getChildFile (scriptFileName);
}

// Only a regular file is read: a pipe would block the start.
void JavaScript::loadScriptFile()
{
    // When no bytes are read, the editor shows sampleScript instead.
    loadedBytes = readRegularFile (pathFromUtf8 (scriptFile().getFullPathName().toStdString()));
    if (loadedBytes.has_value())
    {
        // The stream reads loadedBytes in place; it lives in a member, so it outlasts the stream.
        juce::MemoryInputStream in (loadedBytes->data(), loadedBytes->size(), false);
        codeEditor->loadContent (in.readEntireStreamAsString());
    }
    else
    {
        codeEditor->loadContent (juce::String (sampleScript));
    }
    // The loaded bytes match the editor until the next edit.
    loadedAtChange = changeCount;
}

std::string JavaScript::scriptText() const
{
    // Unedited since loading, the file's own bytes go back unchanged, line endings and encoding
    // included; otherwise the editor's text as UTF-8.
    if (loadedBytes.has_value() && changeCount == loadedAtChange)
        return *loadedBytes;
    return codeDocument.getAllContent().toStdString();
}

bool JavaScript::saveScriptFile()
{
    const auto text = scriptText();
    if (! replaceFileContents (pathFromUtf8 (scriptFile().getFullPathName().toStdString()),
                              reinterpret_cast<const std::uint8_t*> (text.data()), text.size(), MissingFolder::make))
        return false;
    // savedAtChange moves on only after a successful write, so a failed save leaves the destructor
    // to try again.
    savedAtChange = changeCount;
    return true;
}

void JavaScript::codeDocumentTextInserted (const juce::String&, int)
{
    // Every insertion or deletion counts, even one that restores the earlier text.
    ++changeCount;
}

void JavaScript::codeDocumentTextDeleted (int, int)
{
    ++changeCount;
}
