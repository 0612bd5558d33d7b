#include "app/PhysicalKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
bool frameworkKeyDown (int code)
{
    return juce::KeyPress::isKeyCurrentlyDown (code);
}

// The bit the framework sets in the codes of keys without a character.
int frameworkExtendedBit()
{
    return juce::KeyPress::F1Key & ~0xff;
}

int upperCaseLetter (int code)
{
    return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
}
} // namespace

#if JUCE_LINUX || JUCE_BSD

// After the framework's headers: X11 defines names (KeyPress among them) that
// the framework uses too.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <memory>

namespace
{
// A connection of its own: the key map is the server's, whichever client asks.
Display* display()
{
    static const std::unique_ptr<Display, int (*) (Display*)> connection { XOpenDisplay (nullptr), XCloseDisplay };
    return connection.get();
}

// The framework's code of a key as an X key symbol, as the framework itself
// maps it.
KeySym keySymbolOf (int code)
{
    if ((code & frameworkExtendedBit()) != 0)
        return 0xff00 | static_cast<KeySym> (code & 0xff);
    for (const KeySym lowByteOnly : { XK_Tab, XK_Return, XK_Escape, XK_BackSpace })
        if (static_cast<KeySym> (code) == (lowByteOnly & 0xff))
            return lowByteOnly;
    return static_cast<KeySym> (code);
}

bool isPrintable (KeySym symbol)
{
    return symbol > 0x20 && symbol < 0x7f;
}
} // namespace

KeyStateReader physicalKeys::readNow()
{
    Display* const connection = display();
    if (connection == nullptr)
        return frameworkKeyDown;
    std::array<char, 32> keyMap {};
    XQueryKeymap (connection, keyMap.data());
    return [connection, keyMap] (int code)
    {
        const KeyCode key = XKeysymToKeycode (connection, keySymbolOf (code));
        return key != 0 && (keyMap[key >> 3] & (1 << (key & 7))) != 0;
    };
}

int physicalKeys::heldKeyCode (int frameworkCode)
{
    Display* const connection = display();
    if (connection == nullptr || ! isPrintable (static_cast<KeySym> (frameworkCode)))
        return upperCaseLetter (frameworkCode);
    const KeyCode key = XKeysymToKeycode (connection, static_cast<KeySym> (frameworkCode));
    const KeySym unshifted = key != 0 ? XkbKeycodeToKeysym (connection, key, 0, 0) : NoSymbol;
    return upperCaseLetter (static_cast<int> (isPrintable (unshifted) ? unshifted : static_cast<KeySym> (frameworkCode)));
}

#else

KeyStateReader physicalKeys::readNow()
{
    return frameworkKeyDown;
}

int physicalKeys::heldKeyCode (int frameworkCode)
{
    return upperCaseLetter (frameworkCode);
}

#endif
