#!/usr/bin/env python3
"""A session manager of the NSM protocol for the end-to-end tests: an OSC
server on a UDP port of 127.0.0.1, with only the standard library.

Prints "url osc.udp://127.0.0.1:PORT/" first (the NSM_URL of its clients),
then one line for every message it receives:
    recv N /address arg arg ...
where N is the client's number (1, 2, ... in the order of their first
message), after a line "client N ADDRESS PORT" for its first. An announce is
answered with /reply, as a server does. What a client sends to the stranger
socket (below) is printed as "stranger-recv /address ...".

Commands on standard input, one per line, to client N:
    open N PATH NAME ID   /nsm/client/open with the three strings
    save N                /nsm/client/save
    show N / hide N       /nsm/client/show_optional_gui, hide_optional_gui
    refuse                answer the next announce with /error
    send N ADDRESS        a message without arguments
    forge COMMAND ...     any command above but refuse, sent from a stranger
                          socket on another port instead of the server's
Ends at the end of its input.
"""

import os
import select
import socket
import struct
import sys


def pad(data):
    return data + b"\0" * (4 - len(data) % 4)


def encode(address, *args):
    tags = "," + "".join("i" if isinstance(a, int) else "s" for a in args)
    out = pad(address.encode()) + pad(tags.encode())
    for a in args:
        out += struct.pack(">i", a) if isinstance(a, int) else pad(a.encode())
    return out


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(), (end // 4 + 1) * 4


def decode(data):
    address, at = read_string(data, 0)
    args = []
    if at < len(data):
        tags, at = read_string(data, at)
        for tag in tags[1:]:
            if tag == "i":
                args.append(struct.unpack(">i", data[at:at + 4])[0])
                at += 4
            elif tag == "s":
                text, at = read_string(data, at)
                args.append(text)
            else:
                raise ValueError("type tag " + tag)
    return address, args


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stranger.bind(("127.0.0.1", 0))
    print("url osc.udp://127.0.0.1:%d/" % sock.getsockname()[1], flush=True)
    clients = []
    refuse = False
    pending = b""
    while True:
        ready, _, _ = select.select([sock, stranger, sys.stdin], [], [])
        if stranger in ready:
            data, _ = stranger.recvfrom(65536)
            print("stranger-recv %s" % data.split(b"\0", 1)[0].decode(errors="replace"), flush=True)
        if sock in ready:
            data, sender = sock.recvfrom(65536)
            if sender not in clients:
                clients.append(sender)
                print("client %d %s %d" % (len(clients), sender[0], sender[1]), flush=True)
            n = clients.index(sender) + 1
            try:
                address, args = decode(data)
            except (ValueError, IndexError, struct.error) as e:
                print("recv %d malformed %s" % (n, e), flush=True)
                continue
            types = "".join("i" if isinstance(a, int) else "s" for a in args)
            print("recv %d %s %s %s" % (n, address, types, " ".join(str(a) for a in args)), flush=True)
            if address == "/nsm/server/announce":
                if refuse:
                    sock.sendto(encode("/error", address, -3, "refused by the test"), sender)
                else:
                    sock.sendto(encode("/reply", address, "welcome", "test-nsm", ":server-control:"), sender)
        if sys.stdin in ready:
            # Read as it comes: lines left in a buffer would not wake select.
            data = os.read(sys.stdin.fileno(), 4096)
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.decode().split()
                if words[:1] == ["forge"]:
                    command(stranger, clients, words[1:], refuse)
                else:
                    refuse = command(sock, clients, words, refuse)


def command(sock, clients, words, refuse):
    """Carries out one command; gives whether the next announce is refused."""
    if not words:
        return refuse
    if words[0] == "refuse":
        return True
    target = clients[int(words[1]) - 1]
    if words[0] == "open":
        sock.sendto(encode("/nsm/client/open", words[2], words[3], words[4]), target)
    elif words[0] == "save":
        sock.sendto(encode("/nsm/client/save"), target)
    elif words[0] == "show":
        sock.sendto(encode("/nsm/client/show_optional_gui"), target)
    elif words[0] == "hide":
        sock.sendto(encode("/nsm/client/hide_optional_gui"), target)
    elif words[0] == "send":
        sock.sendto(encode(words[2]), target)
    return refuse


if __name__ == "__main__":
    main()
