#!/usr/bin/python3
# A TCP relay for tests, in front of an RFC 2217 server: it holds the
# server's IAC DO COM-PORT (ff fd 2c), and all that follows it, back for
# DELAY seconds, as a slow server would send it.
#
#   late_do_proxy.py SERVER_PORT DELAY
#
# Listens on 127.0.0.1, a port of the system's choice, printed as the first
# line of stdout; one client at a time. Runs until killed.
import socket
import sys
import threading
import time

DO_COM_PORT = b'\xff\xfd\x2c'


def pump(source, sink, delay):
    held = False
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if delay and not held and DO_COM_PORT in data:
                at = data.index(DO_COM_PORT)
                sink.sendall(data[:at])
                time.sleep(delay)
                data = data[at:]
                held = True
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    server_port = int(sys.argv[1])
    delay = float(sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(('127.0.0.1', server_port))
        threading.Thread(target=pump, args=(server, client, delay), daemon=True).start()
        pump(client, server, 0)
        client.close()
        server.close()


main()
