#!/usr/bin/env python3
"""The device side of the ptys that Wine's COM ports are mapped to.

A Windows test cannot reach a pty's master, so this process holds the masters
and lets the test in through the loopback: it makes N raw ptys, prints
"pty K PATH" for each and then "control PORT", and serves 127.0.0.1:PORT.
Each connection starts with one command line:

  data K        answers "ready", and from then on the connection is pty K's
                master, both ways (what the program sent before is dropped)
  settings K    answers the line's settings as tcgetattr reads them, in the
                form "9600,N,8,1"
  hangup K      closes pty K's master and our slave descriptor, so that the
                program sees the device go; answers "ok"
  hold K        stops reading pty K's master, so that what the program sends
                piles up in the pty and then waits in the program; "ok"
  release K     reads it again; answers "ok"
  renew K       hangs pty K up if it is not yet, makes a new pty K and points
                Wine's link for COMK at it (dosdevices/comK, which the registry
                entry that the caller then writes names too: PeerLink::renew),
                as a device that comes back under the same name; answers
                "ok PATH"
  serve K KIND  starts a serial server on 127.0.0.1 for pty K's device side:
                KIND ser2net (RFC 2217) or pyserial (python3-serial's example
                server), with the modem-line shim (KELVORA_SHIM_LIBRARY)
                playing the pty's lines; answers "ok PORT" once it listens
  relay K DELAY puts tests/support/late_do_proxy.py in front of pty K's
                server, holding its DO COM-PORT back DELAY seconds; "ok PORT"
                (the relay's)
  kill K        kills pty K's server and waits until it is gone; "ok"
  restart K     starts it again on the port it had; "ok PORT"
  keepalive PORT  the keepalive timer of the connection to 127.0.0.1:PORT
                from the client's side: "S" seconds until its next probe,
                or "none"
  clients PORT  how many connections to 127.0.0.1:PORT are established,
                counted on the clients' side
  lines K       what the shim recorded for pty K's server, oldest first:
                "DTR on,RTS on,BREAK on,..."
  run K DIR PROGRAM ARGS...
                runs PROGRAM (an lrzsz tool) in DIR with pty K's master as
                its standard input and output, held from the clients
                meanwhile; answers "ok"
  wait K S      waits up to S seconds for that program, then kills it;
                answers "ok CODE" (its exit code) or "timeout"

It runs until its standard input closes; the servers end with it.

As a client of a running peer (KELVORA_PEER=127.0.0.1:PORT), for scripts:
  ptypeer.py ask COMMAND...      prints the answer to one command line
  ptypeer.py send K TEXT         sends TEXT, UTF-8, from pty K's device side
"""

import os
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}
SIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}
CMSPAR = 0o10000000000


class Pty:
    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.clients = []
        self.held = False

    def settings(self):
        # The slave's settings: what the program set through Wine.
        _, _, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(self.slave)
        parity = "N"
        if cflag & termios.PARENB:
            if cflag & CMSPAR:
                parity = "M" if cflag & termios.PARODD else "S"
            else:
                parity = "O" if cflag & termios.PARODD else "E"
        stop = "2" if cflag & termios.CSTOPB else "1"
        return "%d,%s,%d,%s" % (SPEEDS.get(ospeed, -1), parity,
                                SIZES[cflag & termios.CSIZE], stop)

    def hang_up(self):
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1


PYSERIAL_EXAMPLE = "/usr/share/doc/python3-serial/examples/rfc2217_server.py"


def listening(port):
    # local_address "0100007F:PORT" in hex, state 0A: LISTEN.
    local = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return any(f[1] == local and f[3] == "0A"
                   for f in (line.split() for line in table) if len(f) > 3)


def keepalive_left(port):
    # rem_address "0100007F:PORT", state 01: ESTABLISHED; "tr:when" 02:... is
    # the keepalive timer, in clock ticks.
    remote = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        for fields in (line.split() for line in table):
            if len(fields) > 5 and fields[2] == remote and fields[3] == "01":
                timer, when = fields[5].split(":")
                if int(timer, 16) == 2:
                    return "%.2f" % (int(when, 16) / os.sysconf("SC_CLK_TCK"))
    return "none"


def clients_of(port):
    remote = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return sum(1 for f in (line.split() for line in table)
                   if len(f) > 3 and f[2] == remote and f[3] == "01")


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Server:
    """A real serial server for one pty, started here, bound to 127.0.0.1."""

    def __init__(self, kind, device):
        self.kind, self.device = kind, device
        self.dir = tempfile.mkdtemp(prefix="kelvora-server-")
        self.log = os.path.join(self.dir, "shim.log")
        self.port = 0
        self.process = None
        self.relays = []

    def start(self, port=None):
        shim = os.environ.get("KELVORA_SHIM_LIBRARY", "")
        if not os.path.exists(shim):
            raise RuntimeError("the modem-line shim is missing: KELVORA_SHIM_LIBRARY='%s'" % shim)
        self.port = port or free_port()
        if self.kind == "ser2net":
            program = shutil.which("ser2net", path="/usr/sbin:/usr/bin")
            if not program:
                raise RuntimeError("ser2net is not installed (scripts/install-deps)")
            config = os.path.join(self.dir, "ser2net.yaml")
            with open(config, "w") as out:
                out.write("%%YAML 1.1\n---\nconnection: &kelvora\n"
                          "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                          "  connector: serialdev,%s,9600n81,local\n"
                          "  options:\n    kickolduser: false\n"
                          "    dev-to-net-bufsize: 65536\n    net-to-dev-bufsize: 65536\n"
                          % (self.port, self.device))
            command = [program, "-n", "-u", "-c", config, "-P", os.path.join(self.dir, "pid")]
        elif self.kind == "pyserial":
            if not os.path.exists(PYSERIAL_EXAMPLE):
                raise RuntimeError("%s is missing (python3-serial: scripts/install-test-deps)"
                                   % PYSERIAL_EXAMPLE)
            with open(PYSERIAL_EXAMPLE) as example:
                script = example.read()
            any_address = "srv.bind(('', args.localport))"
            if any_address not in script:
                raise RuntimeError("the example no longer binds with %s" % any_address)
            copy = os.path.join(self.dir, "rfc2217_server.py")
            with open(copy, "w") as out:
                out.write(script.replace(any_address, "srv.bind(('127.0.0.1', args.localport))"))
            command = ["/usr/bin/python3", copy, "-p", str(self.port), self.device]
        else:
            raise RuntimeError("no server of kind %s" % self.kind)
        env = dict(os.environ, LD_PRELOAD=shim, KELVORA_SHIM_DEVICE=self.device,
                   KELVORA_SHIM_LOG=self.log)
        self.output = open(os.path.join(self.dir, "output"), "ab")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not listening(self.port):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("%s did not come up on port %d" % (self.kind, self.port))
            time.sleep(0.01)
        return self.port

    def relay(self, delay):
        proxy = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                             "late_do_proxy.py")
        relay = subprocess.Popen(["/usr/bin/python3", proxy, str(self.port), delay],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.relays.append(relay)
        line = relay.stdout.readline().strip()
        if not line.isdigit():
            raise RuntimeError("late_do_proxy.py did not start")
        return int(line)

    def kill(self):
        for relay in self.relays:
            relay.kill()
            relay.wait(10)
        self.relays = []
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(10)
        self.process = None
        deadline = time.monotonic() + 10
        while self.port and listening(self.port) and time.monotonic() < deadline:
            time.sleep(0.01)

    def lines(self):
        try:
            with open(self.log) as log:
                return ",".join(line.split(" ", 1)[1].strip() for line in log if " " in line)
        except FileNotFoundError:
            return ""

    def end(self):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def write_all(fd, data):
    os.set_blocking(fd, True)
    try:
        while data:
            data = data[os.write(fd, data):]
    finally:
        os.set_blocking(fd, False)


def main():
    count = int(sys.argv[1])
    ptys = [Pty() for _ in range(count)]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    for k, pty in enumerate(ptys, 1):
        print("pty %d %s" % (k, pty.path))
    print("control %d" % server.getsockname()[1], flush=True)

    sel = selectors.DefaultSelector()
    sel.register(server, selectors.EVENT_READ, ("accept", None))
    sel.register(sys.stdin, selectors.EVENT_READ, ("stdin", None))
    for pty in ptys:
        sel.register(pty.master, selectors.EVENT_READ, ("master", pty))
    pending = {}  # connection -> bytes of its command line so far
    servers = {}  # pty number -> its Server
    try:
        serve(ptys, server, sel, pending, servers, {})
    finally:
        for running in servers.values():
            running.end()


def serve(ptys, server, sel, pending, servers, programs):

    def drop(conn, pty=None):
        sel.unregister(conn)
        conn.close()
        if pty and conn in pty.clients:
            pty.clients.remove(conn)

    while True:
        for key, _ in sel.select():
            kind, pty = key.data
            if kind == "stdin":
                if not os.read(sys.stdin.fileno(), 4096):
                    return
            elif kind == "accept":
                conn, _ = server.accept()
                pending[conn] = b""
                sel.register(conn, selectors.EVENT_READ, ("command", None))
            elif kind == "master":
                try:
                    data = os.read(pty.master, 65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""  # EIO: no slave open at the moment
                for conn in list(pty.clients):
                    try:
                        conn.sendall(data)
                    except OSError:
                        drop(conn, pty)
            elif kind == "command":
                conn = key.fileobj
                got = conn.recv(4096)
                if not got:
                    pending.pop(conn, None)
                    drop(conn)
                    continue
                pending[conn] += got
                if b"\n" not in pending[conn]:
                    continue
                line, rest = pending.pop(conn).split(b"\n", 1)
                words = line.decode().split()
                if words[0] in ("keepalive", "clients"):
                    look = keepalive_left if words[0] == "keepalive" else clients_of
                    conn.sendall(("%s\n" % look(int(words[1]))).encode())
                    continue
                target = ptys[int(words[1]) - 1]
                if words[0] == "data":
                    # Nothing left from an earlier test, either way.
                    termios.tcflush(target.slave, termios.TCIOFLUSH)
                    sel.modify(conn, selectors.EVENT_READ, ("data", target))
                    target.clients.append(conn)
                    conn.sendall(b"ready\n")
                    if rest:
                        write_all(target.master, rest)
                elif words[0] == "settings":
                    conn.sendall((target.settings() + "\n").encode())
                elif words[0] == "hold":
                    if not target.held:
                        sel.unregister(target.master)
                        target.held = True
                    conn.sendall(b"ok\n")
                elif words[0] == "release":
                    if target.held:
                        sel.register(target.master, selectors.EVENT_READ, ("master", target))
                        target.held = False
                    conn.sendall(b"ok\n")
                elif words[0] == "renew":
                    k = int(words[1])
                    for client in list(target.clients):
                        drop(client, target)
                    if target.master >= 0:
                        if not target.held:
                            sel.unregister(target.master)
                        target.hang_up()
                    fresh = Pty()
                    ptys[k - 1] = fresh
                    sel.register(fresh.master, selectors.EVENT_READ, ("master", fresh))
                    # Wine resolves the link at each open; replaced in one step.
                    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % k)  # as the registry will say
                    os.symlink(fresh.path, link + ".new")
                    os.replace(link + ".new", link)
                    conn.sendall(("ok %s\n" % fresh.path).encode())
                elif words[0] in ("serve", "relay", "kill", "restart", "lines"):
                    k = int(words[1])
                    try:
                        if words[0] == "serve":
                            if k in servers:
                                servers.pop(k).end()
                            servers[k] = Server(words[2], target.path)
                            answer = "ok %d" % servers[k].start()
                        elif words[0] == "relay":
                            answer = "ok %d" % servers[k].relay(words[2])
                        elif words[0] == "kill":
                            servers[k].kill()
                            answer = "ok"
                        elif words[0] == "restart":
                            answer = "ok %d" % servers[k].start(servers[k].port)
                        else:
                            answer = servers[k].lines()
                    except (RuntimeError, KeyError, OSError) as failure:
                        answer = "failed %s" % failure
                    conn.sendall((answer + "\n").encode())
                elif words[0] == "run":
                    if not target.held:
                        sel.unregister(target.master)
                        target.held = True
                    # lrzsz reads blocking; the flag is the master's too,
                    # which nobody else reads until "wait".
                    os.set_blocking(target.master, True)
                    programs[int(words[1])] = subprocess.Popen(
                        words[3:], cwd=words[2], stdin=target.master, stdout=target.master,
                        stderr=subprocess.DEVNULL)
                    conn.sendall(b"ok\n")
                elif words[0] == "wait":
                    program = programs.pop(int(words[1]))
                    try:
                        answer = "ok %d" % program.wait(timeout=float(words[2]))
                    except subprocess.TimeoutExpired:
                        program.kill()
                        program.wait()
                        answer = "timeout"
                    os.set_blocking(target.master, False)
                    sel.register(target.master, selectors.EVENT_READ, ("master", target))
                    target.held = False
                    conn.sendall((answer + "\n").encode())
                elif words[0] == "hangup":
                    for client in list(target.clients):
                        drop(client, target)
                    if not target.held:
                        sel.unregister(target.master)
                    target.hang_up()
                    conn.sendall(b"ok\n")
            elif kind == "data":
                conn = key.fileobj
                got = conn.recv(65536)
                if not got:
                    drop(conn, pty)
                    continue
                write_all(pty.master, got)


def client():
    host, port = os.environ["KELVORA_PEER"].split(":")
    conn = socket.create_connection((host, int(port)), timeout=10)
    reader = conn.makefile("rb")
    if sys.argv[1] == "ask":
        conn.sendall((" ".join(sys.argv[2:]) + "\n").encode())
        print(reader.readline().decode().strip())
    else:
        conn.sendall(("data %s\n" % sys.argv[2]).encode())
        if reader.readline().strip() != b"ready":
            sys.exit("ptypeer: no data connection")
        conn.sendall(sys.argv[3].encode())
    conn.close()


if __name__ == "__main__":
    if sys.argv[1] in ("ask", "send"):
        client()
    else:
        main()
