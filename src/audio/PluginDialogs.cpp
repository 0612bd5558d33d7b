/*
 * Window versions of a slot's dialogs: warnings go to UserMessages, while file and type choices
 * run asynchronously and answer through the given callbacks. Each chooser is kept in a member so
 * it outlives the call that started it, and a new request replaces the previous one.
 */
#include "audio/PluginDialogs.h"

#include "app/UserMessages.h"

namespace
{
const juce::String typeBoxName { "option" };
}

void WindowPluginDialogs::showWarning (const juce::String& title, const juce::String& message)
{
    UserMessages::show (juce::MessageBoxIconType::WarningIcon, title, message);
}

void WindowPluginDialogs::chooseFile (const juce::File& startFolder, const juce::String& patterns,
                                      std::function<void (const juce::String&)> done)
{
    // The last argument asks for the system's native dialog.
    fileChooser = std::make_unique<juce::FileChooser> ("Select Plug-in", startFolder, patterns, true);

    // A VST3 (or LV2) plug-in is a bundle folder on Linux and macOS, so
    // folders can be picked as well as files.
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectDirectories
                    | juce::FileBrowserComponent::canSelectMultipleItems;

    fileChooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& chooser)
    {
        const auto results = chooser.getResults();
        // Several picks may be made, but only the first is passed on.
        done (results.isEmpty() ? juce::String() : results.getReference (0).getFullPathName());
    });
}

void WindowPluginDialogs::chooseType (const juce::String& title, const juce::String& message,
                                      const juce::StringArray& names, std::function<void (int)> done)
{
    typeChooser = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::QuestionIcon);
    typeChooser->addComboBox (typeBoxName, names);
    // OK returns 1 and Return presses it, Cancel returns 0 with Escape; only 1 reads the
    // selection.
    typeChooser->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    typeChooser->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> window (typeChooser.get());
    // The final false leaves deletion to typeChooser, which owns the window.
    typeChooser->enterModalState (true, juce::ModalCallbackFunction::create ([window, done = std::move (done)] (int result)
    {
        // A chooser deleted with its slot answers nothing.
        if (window == nullptr)
            return;
        // Hidden before answering, since the member keeps the window alive.
        window->setVisible (false);
        auto* box = window->getComboBoxComponent (typeBoxName);
        done (result == 1 && box != nullptr ? box->getSelectedItemIndex() : -1);
    }), false);
}
