"""Drives skv over its control server the way a bot would: standard json and socket only.

Usage: control_client.py SKV ROMSET WORKDIR (DISPLAY comes from the environment).
Exits 0 when every check holds; prints what failed otherwise.
"""
import contextlib
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

MENU_REPLY = ('{"version":1,"ok":true,"tick":0,"clock_frames":0,"mode":null,"phase":"menu",'
              '"board_rows":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"active":null,"next":null,'
              '"level":0,"score":0,"grade":"9"}\n')
FIELDS = ["version", "ok", "tick", "clock_frames", "mode", "phase", "board_rows", "active", "next", "level",
          "score", "grade"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Connection:
    def __init__(self, port, deadline):
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        self.pending = b""

    def send(self, text):
        self.sock.sendall(text.encode())

    def line(self):
        while b"\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("the server closed the connection")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode() + "\n"

    def request(self, obj):
        self.send(json.dumps(obj, separators=(",", ":")) + "\n")
        return self.line()


def step(tick, buttons=()):
    return {"cmd": "step", "tick": tick, "buttons": list(buttons)}


@contextlib.contextmanager
def running_skv(skv, romset, work, **environment):
    """skv on the set with a control port of its own, its stderr in WORKDIR/stderr.txt;
    killed on the way out if it is still running. Yields the process and the port."""
    port = free_port()
    env = dict(os.environ, SKV_CONTROL_PORT=str(port), SKV_AUDIO="none", XDG_DATA_HOME=os.path.join(work, "home"),
               SKV_EEPROM=os.path.join(work, "eeprom.bin"), **environment)
    with open(os.path.join(work, "stderr.txt"), "w") as err:
        program = subprocess.Popen([skv, romset], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        yield program, port
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


# Under Wine (the Windows build, run through SKV_WINE_RUN) SIGTERM ends a program outright:
# SIGINT, which Wine gives the program as the console's Ctrl+C, is the quit it can be sent.
UNDER_WINE = bool(os.environ.get("SKV_WINE_RUN"))


def quit_skv(program, when, how=signal.SIGINT):
    """A quit ends the program with code 0."""
    time.sleep(0.3)
    program.send_signal(signal.SIGINT if UNDER_WINE else how)
    try:
        code = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = "none: still running"
    check(code == 0, "exit code after a quit %s: %s" % (when, code))


class DeafClient:
    """Sends observe requests as fast as the server takes them and never reads a reply;
    stays connected until closed."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.connect(("127.0.0.1", port))
        self.thread = threading.Thread(target=self.flood, daemon=True)
        self.thread.start()

    def flood(self):
        lines = b'{"cmd":"observe"}\n' * 1000
        with contextlib.suppress(OSError):
            while True:
                self.sock.sendall(lines)


def deaf_client_checks(skv, romset, work):
    """A client that never reads its replies holds neither the game nor its exit."""
    with running_skv(skv, romset, work) as (program, port):
        c = Connection(port, time.time() + 30)
        check(json.loads(c.request(step(0)))["tick"] == 1, "the first client steps")
        c.sock.close()
        deaf = DeafClient(port)
        c = Connection(port, time.time() + 30)
        try:
            reply = json.loads(c.request(step(1)))
            check(reply["tick"] == 2, "the client after a deaf one steps on: %s" % reply)
        except OSError as e:
            check(False, "the client after a deaf one is served: %s" % e)
        c.sock.close()
        check("[control] client dropped: it does not read its replies\n" in stderr_of(work), "the drop is logged")
        again = DeafClient(port)
        quit_skv(program, "while a deaf client floods the server", signal.SIGTERM)
        deaf.sock.close()
        again.sock.close()


def stderr_of(work):
    with open(os.path.join(work, "stderr.txt")) as f:
        return f.read()


def main():
    skv, romset, work = sys.argv[1:4]
    with running_skv(skv, romset, work, SKV_RUNAHEAD="2") as (program, port):
        c = Connection(port, time.time() + 30)
        first = c.request({"cmd": "observe"})
        check(first == MENU_REPLY, "the menu reply on a fresh connection: " + first)

        reply = json.loads(c.request(step(0)))
        check(list(reply) == FIELDS, "reply members in order: %s" % list(reply))
        check(reply["tick"] == 1, "a step with tick 0 answers with tick 1")

        # A credit and a start, then idle frames: the tick follows every step.
        tick = 1
        for buttons in [["coin"], [], ["start"], []] + [[]] * 20 + [["left", "a"], ["right", "b", "c"]]:
            reply = json.loads(c.request(step(tick, buttons)))
            tick += 1
            check(reply["ok"] is True and reply["tick"] == tick, "step %d answers tick %d" % (tick - 1, tick))
            check(len(reply["board_rows"]) == 20, "twenty board rows")

        stale = c.request(step(0))
        check(stale == '{"version":1,"ok":false,"error":"stale_tick","tick":%d}\n' % tick, "stale tick: " + stale)
        bad = c.request({"cmd": "step", "tick": tick, "buttons": ["test"]})
        check(bad == '{"version":1,"ok":false,"error":"bad_request","tick":%d}\n' % tick, "bad button: " + bad)

        # Several requests in one segment: answered in turn, those after the step after its frame.
        c.send('{"cmd":"observe"}\n%s\n{"cmd":"observe"}\n' % json.dumps(step(tick)))
        before, after_step, after = (json.loads(c.line()) for _ in range(3))
        check([before["tick"], after_step["tick"], after["tick"]] == [tick, tick + 1, tick + 1],
              "one segment: %s" % [before["tick"], after_step["tick"], after["tick"]])
        tick += 1

        # A client that leaves with its step running: the next one sees that step counted.
        c.send(json.dumps(step(tick)) + "\n")
        c.sock.close()
        tick += 1
        c = Connection(port, time.time() + 30)
        reply = json.loads(c.request({"cmd": "observe"}))
        check(reply["tick"] == tick, "the next client sees tick %d: %d" % (tick, reply["tick"]))
        c.sock.close()

        quit_skv(program, "while the server waits for a client")
    err = stderr_of(work)
    check("[control] listening on 127.0.0.1:%d\n" % port in err, "the listening line")
    check("[runahead]" not in err, "run-ahead stays off while the server listens")
    deaf_client_checks(skv, romset, work)
    if failures:
        print(err, file=sys.stderr)
        return 1
    print("control client: %d steps, all checks passed" % tick)
    return 0


if __name__ == "__main__":
    sys.exit(main())
