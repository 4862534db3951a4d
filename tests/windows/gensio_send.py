#!/usr/bin/env python3
# Under run-under-wine --then: gensio_send_check.exe sends BYTES to a socket
# on this side, which reads nothing until the sender says its socket is full,
# then everything, and compares it byte for byte. The gensio it runs on must
# be the one beside it (the build's, patched), not one found elsewhere.
#
#   gensio_send.py gensio_send_check.exe BYTES
import os
import socket
import subprocess
import sys


def expected(total):
    return bytes(((i * 131 + (i >> 12)) & 0xFF) for i in range(total))


def unix_path(windows_path):
    # Z: is Wine's drive for /.
    if windows_path[:2].upper() != "Z:":
        return windows_path
    return windows_path[2:].replace("\\", "/")


def main():
    program, total = sys.argv[1], int(sys.argv[2])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    port = listener.getsockname()[1]
    sender = subprocess.Popen([os.environ["KELVORA_WINE"], program, f"tcp,127.0.0.1,{port}",
                               str(total)], stdout=subprocess.PIPE, text=True,
                              cwd=os.path.dirname(program))
    try:
        dll = sender.stdout.readline().strip()
        print(f"gensio_send: {dll}")
        beside = os.path.join(os.path.dirname(program), "libgensio-4.dll")
        if not dll.startswith("gensio ") or not os.path.samefile(
                unix_path(dll[len("gensio "):]), beside):
            print(f"gensio_send: the sender does not run on {beside}")
            return 1
        conn, _ = listener.accept()
        first = sender.stdout.readline().strip()
        if not first.startswith("blocked"):
            print(f"gensio_send: the sender never filled its socket: '{first}'")
            return 1
        print(f"gensio_send: {first}")
        got = bytearray()
        conn.settimeout(30)
        while len(got) < total:
            piece = conn.recv(1 << 20)
            if not piece:
                break
            got += piece
        last = sender.stdout.readline().strip()
        print(f"gensio_send: {last}; {len(got)} of {total} bytes arrived")
        if last != f"sent {total}" or len(got) != total:
            return 1
        if bytes(got) != expected(total):
            print("gensio_send: the bytes differ from what was sent")
            return 1
        print("gensio_send: byte-exact")
        return 0
    except (socket.timeout, TimeoutError):
        print("gensio_send: timed out")
        return 1
    finally:
        sender.kill()
        sender.wait()


sys.exit(main())
