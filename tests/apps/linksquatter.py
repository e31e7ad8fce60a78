#!/usr/bin/env python3
"""Holds a user's launch-link name as a listener of whoever runs it (anyone may bind an
abstract name): answers as an engine would and prints each execute text it hears.
usage: linksquatter.py UID QVISTOR_HOME   (the name of that user and home)"""
import socket
import sys


def fnv1a(text: bytes) -> int:
    value = 1469598103934665603
    for byte in text:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


uid, home = sys.argv[1], sys.argv[2]
name = "qvistor-dde/%s/%016x/qvistor" % (uid, fnv1a(home.encode()))
listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
listener.bind("\0" + name)
listener.listen(4)
print("holding", name, flush=True)
while True:
    peer, _ = listener.accept()
    with peer:
        while True:
            frame = peer.recv(600)
            if not frame:
                break
            if frame[:1] == b"E":
                print("heard", frame[1:].decode(errors="replace"), flush=True)
            peer.send(b"A" if frame[:1] == b"E" else b"\x01")
