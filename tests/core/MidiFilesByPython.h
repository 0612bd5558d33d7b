#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// MIDI files written and read by another program: python3 with Debian's mido
// (python3-mido). A Linux tool: the Windows build of the tests, run under
// wine, skips what needs it.
#ifdef _WIN32
constexpr bool pythonMidoAvailable = false;
#else
constexpr bool pythonMidoAvailable = true;
#endif

// Helpers every script may use: `track_of (events, name)` makes a track of
// (absolute tick, message) pairs, note-offs before note-ons at the same tick;
// `notes (played, channel)` gives the events of (start, length, pitch,
// velocity) notes, each ended by a note-on of velocity 0 (so that mido
// writes them with running status).
inline const char* midoPrelude = R"(import sys, mido
from mido import MidiFile, MidiTrack, Message, MetaMessage

def track_of(events, name=None):
    t = MidiTrack()
    if name is not None:
        t.append(MetaMessage('track_name', name=name, time=0))
    now = 0
    for tick, msg in sorted(events, key=lambda e: (e[0], e[1].type == 'note_on' and e[1].velocity > 0)):
        t.append(msg.copy(time=tick - now))
        now = tick
    return t

def notes(played, channel=0):
    events = []
    for start, length, pitch, velocity in played:
        events.append((start, Message('note_on', note=pitch, velocity=velocity, channel=channel)))
        events.append((start + length, Message('note_on', note=pitch, velocity=0, channel=channel)))
    return events

)";

// Runs a script with the prelude above; its arguments follow the script's
// name. Returns what it printed.
inline std::string runMidoScript (const TempFolder& folder, const std::string& body, const std::string& arguments)
{
    const auto script = folder.path / "script.py";
    const auto output = folder.path / "output.txt";
    {
        std::ofstream out (script);
        out << midoPrelude << body << "\n";
    }
    // Debian's python, which sees Debian's mido.
    const auto command = "/usr/bin/python3 '" + script.string() + "' " + arguments + " > '" + output.string() + "'";
    if (std::system (command.c_str()) != 0)
        return "script failed: " + command;
    std::ifstream in (output);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
