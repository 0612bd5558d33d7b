/*
 * Edits one row of computer-key assignments bound to a string setting, limited to the row's key
 * count and the assignable keys. Return and focus loss both commit. A row of the wrong length,
 * such as 7 keys for an 8-key row, is replaced by the stored setting.
 */
#include "settings/KeyRowEditor.h"

#include "app/ComputerKeyboard.h"
#include "engine/Host.h"
#include "settings/SettingsDrawing.h"

KeyRowEditor::KeyRowEditor (std::string& rowSetting, int keys) : setting (rowSetting), keyCount (keys)
{
    setFont (SettingsDrawing::fontHeight);
    setInputRestrictions (keyCount, assignableKeys);
    setText (juce::String (setting), juce::dontSendNotification);
    onReturnKey = [this] { commit(); };
    onFocusLost = [this] { commit(); };
}

void KeyRowEditor::commit()
{
    const auto text = getText();
    if (text.length() == keyCount)
    {
        setting = text.toStdString();
        // Key names are rebuilt before the screen refresh, so the refresh sees the new row.
        buildKeyNames();
        // The Controller Screen names the keys of the pads.
        host().refreshControllerScreen();
        return;
    }
    setText (juce::String (setting), juce::dontSendNotification);
}
