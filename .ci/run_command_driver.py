#!/usr/bin/env python3
"""run_command_driver.py SOURCE COMMAND...

Runs COMMAND, which ends by starting keyremote against the game's host, on a
pseudo-terminal of its own, as a player at a terminal would, with the game's
side of the wire on that host: waits for keyremote's help line, presses Esc
and expects the quit datagram and exit status 1. The host, put in place of
each @HOST@ in COMMAND, is a loopback address taken as the test harness takes
its own: the first of 127.0.BLOCK.2-254 whose UDP and TCP port 2424 are both
free. Everything the command prints is passed on to standard output.
"""

import os
import pty
import re
import select
import socket
import sys
import time

PORT = 2424
# The block of the test harness's addresses that no ctest run takes.
BLOCK = 9
# From the start of the command to its help line: an apt-get and a build.
HELP_TIMEOUT_S = 1800
# From Esc to the datagram and to the end of the program. keyremote may wait
# for its start-up question's answer (up to a second) before it takes Esc.
QUIT_TIMEOUT_S = 10


def fail(message):
    print(f"\nrun command: {message}", file=sys.stderr)
    sys.exit(1)


def help_line(source):
    # The line as the program has it, not a copy of it.
    with open(os.path.join(source, "src/controller/control_loop.cpp")) as file:
        found = re.search(r'HELP_LINE\[\] =\s*"([^"]*)"', file.read())
    if not found:
        fail("no HELP_LINE in src/controller/control_loop.cpp")
    return found.group(1).encode()


def bound(address, kind):
    taken = socket.socket(socket.AF_INET, kind)
    try:
        taken.bind((address, PORT))
    except OSError:
        taken.close()
        return None
    return taken


def take_address():
    for host in range(2, 255):
        address = f"127.0.{BLOCK}.{host}"
        tcp = bound(address, socket.SOCK_STREAM)
        if tcp is None:
            continue
        udp = bound(address, socket.SOCK_DGRAM)
        tcp.close()
        if udp is not None:
            return address, udp
    fail(f"no free address in 127.0.{BLOCK}.0/24")


def main():
    source, command = sys.argv[1], sys.argv[2:]
    wanted = help_line(source)
    address, game = take_address()
    command = [word.replace("@HOST@", address) for word in command]
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b""
    deadline = time.monotonic() + HELP_TIMEOUT_S
    pressed = None
    datagram = None
    status = None
    while status is None:
        now = time.monotonic()
        if now > deadline:
            os.kill(pid, 9)
            fail("timed out " + ("before the help line" if pressed is None else "after Esc"))
        ready, _, _ = select.select([terminal, game], [], [], min(1.0, deadline - now))
        if terminal in ready:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # the terminal's last process ended
                chunk = b""
            if chunk:
                sys.stdout.buffer.write(chunk)
                sys.stdout.flush()
                shown += chunk
            if not chunk:
                _, waited = os.waitpid(pid, 0)
                status = os.waitstatus_to_exitcode(waited)
        if game in ready:
            got = game.recv(64)
            if pressed is None:
                fail(f"a datagram came before Esc: {got!r}")
            datagram = got
        if pressed is None and wanted in shown:
            os.write(terminal, b"\x1b")
            pressed = time.monotonic()
            deadline = pressed + QUIT_TIMEOUT_S
    if pressed is None:
        fail(f"the command ended with status {status} before the help line")
    while datagram is None and select.select([game], [], [], 0.5)[0]:
        datagram = game.recv(64)
    if datagram != b"gTq":
        fail(f"Esc sent {datagram!r}, not b'gTq'")
    if status != 1:
        fail(f"keyremote ended with status {status}, not 1")
    print(f"\nrun command: the help line showed, Esc sent gTq to {address}, status 1")


main()
