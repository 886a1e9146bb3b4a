"""Plays a whole normal game over skv's control server: a coin and a start, soft drop held
until the stack tops out, then back to the menu. Standard json and socket only.

Usage: control_game.py SKV ROMSET WORKDIR (DISPLAY comes from the environment).
Exits 0 when every check holds; prints what failed otherwise.
"""
import json
import sys
import time

from control_client import Connection, check, failures, quit_skv, running_skv, stderr_of, step

# Frames the boot and the title are given before the coin, and how long a game may last.
BOOT_FRAMES = 450
GAME_FRAMES = 6000
MENU_FRAMES = 600


class Game:
    def __init__(self, connection):
        self.c = connection
        self.tick = 0
        self.phases = []  # each phase once per stretch, in order
        self.last = None

    def step(self, buttons=()):
        reply = json.loads(self.c.request(step(self.tick, buttons)))
        self.tick += 1
        check(reply["ok"] is True and reply["tick"] == self.tick, "step %d: %s" % (self.tick, reply))
        if not self.phases or self.phases[-1] != reply["phase"]:
            self.phases.append(reply["phase"])
        self.last = reply
        return reply

    def hold(self, buttons, frames):
        for _ in range(frames):
            self.step(buttons)


def cell_set(rows):
    return {(x, y) for y, mask in enumerate(rows) for x in range(10) if mask >> x & 1}


def play(game):
    """Soft drop until the game is over; every piece seen falling is found on the board once
    it locks: the board then is the board before it with exactly the piece's cells added."""
    locked = cleared = clocks_went_back = 0
    falling = None  # (number, cells, board without the piece)
    clock = 0
    for _ in range(GAME_FRAMES):
        r = game.step(["down"])
        if r["phase"] == "finished":
            break
        if r["phase"] == "menu":
            continue  # the start has not been taken yet
        check(r["mode"] == "normal", "a normal game: %s" % r["mode"])
        clocks_went_back += r["clock_frames"] < clock
        clock = r["clock_frames"]
        active = r["active"]
        if active is not None and (falling is None or falling[0] == active["number"]):
            check(len(active["cells"]) == 4 and active["kind"] in "IZSJLOT", "a whole piece: %s" % active)
            board = cell_set(r["board_rows"])
            cells = {tuple(c) for c in active["cells"]}
            check(not (cells & board), "the falling piece %s is not on the board yet" % active)
            falling = (active["number"], cells, board)
            continue
        if falling is None:
            continue
        if r["phase"] == "clear":
            cleared += 1
        else:
            after = cell_set(r["board_rows"])
            check(after == falling[2] | falling[1],
                  "piece %d locked at %s; board %s" % (falling[0], sorted(falling[1]), r["board_rows"]))
            locked += 1
        falling = None
        if active is not None:
            falling = (active["number"], {tuple(c) for c in active["cells"]}, cell_set(r["board_rows"]))
    check(game.last["phase"] == "finished", "the stack tops out within %d frames" % GAME_FRAMES)
    check(locked >= 5, "pieces seen locking: %d (%d before a clear)" % (locked, cleared))
    check(clocks_went_back == 0, "the game clock never goes back")
    check(clock > 0, "the game clock runs")
    return locked


def main():
    skv, romset, work = sys.argv[1:4]
    with running_skv(skv, romset, work) as (program, port):
        game = Game(Connection(port, time.time() + 30))
        game.hold([], BOOT_FRAMES)
        check(game.phases == ["menu"], "the boot and the title are the menu: %s" % game.phases)
        game.hold(["coin"], 4)
        game.hold([], 30)
        game.hold(["start"], 4)
        locked = play(game)
        for _ in range(MENU_FRAMES):
            if game.step()["phase"] == "menu":
                break
        check(game.last["phase"] == "menu", "back to the menu after the game")
        check(game.last["board_rows"] == [0] * 20 and game.last["active"] is None, "the menu shows no game")
        # From the menu through the start to the first piece falling, then to the end.
        play_phases = game.phases[1:game.phases.index("finished")]
        check(game.phases[0] == "menu" and play_phases[:1] == ["ready"], "the start: %s" % game.phases)
        check("active" in play_phases and "locking" in play_phases, "pieces fall and lock: %s" % game.phases)
        check(set(play_phases) <= {"ready", "entry", "active", "locking", "clear"}, "play: %s" % game.phases)
        check(game.phases[game.phases.index("finished"):] == ["finished", "menu"], "the end: %s" % game.phases)
        game.c.sock.close()
        quit_skv(program, "after the game")
    if failures:
        print(stderr_of(work), file=sys.stderr)
        return 1
    print("control game: %d steps, %d pieces locked, phases %s" % (game.tick, locked, " ".join(game.phases[:12])))
    return 0

if __name__ == "__main__":
    sys.exit(main())
