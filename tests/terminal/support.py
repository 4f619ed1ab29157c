"""The terminal suite's means: the tmux server, one program start as a
session driven by send-keys and read by capture-pane, the screen parser for
colours, folder trees and the expected file bytes. Test side of the seam.
"""
import errno
import os
import platform
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import CheckFailed, check, equal, wait_until  # noqa: E402,F401
from history_files import (creation_order, folders_on_disk, history_count, history_list,  # noqa: E402,F401
                           make_tree, read, removal_log)

from texts import HISTORY_COUNT as COUNT, HISTORY_LIST as LIST, REMOVAL_LOG as LOG, TEXTS  # noqa: E402

# A dialog's heading in the terminal is its title after the heading mark.
SOURCE = TEXTS["kPromptHeadingMark"] + TEXTS["kSourceTitle"]
PARENT = TEXTS["kPromptHeadingMark"] + TEXTS["kParentCaption"]
RENAME = TEXTS["kPromptHeadingMark"] + TEXTS["kRenameTitle"]
DEST = TEXTS["kPromptHeadingMark"] + TEXTS["kDestinationTitle"]
REFUSED = TEXTS["kPromptHeadingMark"] + TEXTS["kNestedCaption"]
CLOSING = "  " + TEXTS["kClosingText"]
WHITE, YELLOW = 37, 33  # ANSI foreground numbers
TOOL_QUESTION = "remove them? [y/N]"  # karawaku --remove's question in English
TREE = {"a": {"b": {}}, "c": {}, "ソフト": {"表": {}}}
WAIT = 30.0  # a generous deadline for any state waited for


def until(condition, what, seconds=WAIT):
    """Polls condition until it returns a true value, which it returns; fails
    after seconds."""
    return wait_until(condition, seconds, f"waiting for {what}", interval=0.05)


def z_form(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_screen(captured):
    """capture-pane -e output -> rows of (text, colours): the foreground colour
    (30..37, 90..97, or None for the default) of every character."""
    rows = []
    colour = None
    for line in captured.split("\n"):
        text, colours = [], []
        position = 0
        for match in SGR.finditer(line):
            chunk = line[position:match.start()]
            text.append(chunk)
            colours += [colour] * len(chunk)
            codes = [int(code) if code else 0 for code in match.group(1).split(";")]
            i = 0
            while i < len(codes):
                code = codes[i]
                if code in (0, 39):
                    colour = None
                elif 30 <= code <= 37 or 90 <= code <= 97:
                    colour = code
                elif code in (38, 48):
                    i += 2 if i + 1 < len(codes) and codes[i + 1] == 5 else 4
                i += 1
            position = match.end()
        chunk = line[position:]
        text.append(chunk)
        colours += [colour] * len(chunk)
        rows.append(("".join(text), colours))
    return rows


def row_colour(row):
    """The one colour of a row's visible characters (None for an empty row)."""
    text, colours = row
    used = {colour for char, colour in zip(text, colours) if char != " "}
    return used.pop() if len(used) == 1 else (None if not used else tuple(sorted(used, key=str)))


class Terminal:
    """A private tmux server; every program start is one session of it."""

    def __init__(self, program, scratch):
        self.program = program
        self.socket = f"karawaku-test-{os.getpid()}"
        self.config = os.path.join(scratch, "tmux.conf")
        with open(self.config, "w") as file:
            # exit-empty off: a session closed as the last one would end the server
            # while the next start connects ("server exited unexpectedly").
            file.write("set -g remain-on-exit on\nset -g history-limit 10000\nset -g status off\n"
                       "set -s exit-empty off\n")
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=scratch)
        self.sessions = 0

    def tmux(self, *args, check_status=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.config, *args], env=self.env,
                                capture_output=True, timeout=20)
        if check_status and result.returncode != 0:
            raise CheckFailed(f"tmux {' '.join(args)}: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode("utf-8", errors="replace")

    def start(self, workdir, wrapped=True, env=None, args=(), size=(150, 60), gated=False, stdout=None):
        """wrapped: a shell records the exit status beside the working
        directory (tmux's own pane status is not reliable), and outlives a
        hang-up; otherwise the program is the pane's process itself. env:
        more variables for the program; args: its arguments. gated (with
        wrapped): the program starts only at Session.open_gate(), so that
        the pane can be set up first (pipe-pane) and sees all of its output.
        stdout (with wrapped): a file the program's standard output goes to
        instead of the pane."""
        self.sessions += 1
        name = f"session-{self.sessions}"
        status_file = os.path.join(os.path.dirname(workdir), f"exit-status-{self.sessions}")
        gate = os.path.join(os.path.dirname(workdir), f"gate-{self.sessions}") if gated else None
        if gate:
            os.mkfifo(gate)
        wait_gate = 'read go < "$GATE"; ' if gate else ""
        redirect = ' > "$OUTPUT"' if stdout else ""
        command = (["sh", "-c", wait_gate + f'trap "" HUP INT; "$0" "$@"{redirect}; echo $? > "$STATUS_FILE"',
                    self.program, *args] if wrapped else [self.program, *args])
        # Through env: tmux sets TERM itself for the pane.
        variables = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "STATUS_FILE": status_file, "GATE": gate or "",
                     "OUTPUT": stdout or "", **(env or {})}
        self.tmux("new-session", "-d", "-s", name, "-x", str(size[0]), "-y", str(size[1]), "-c", workdir,
                  "env", *[f"{key}={value}" for key, value in variables.items()], *command)
        return Session(self, name, status_file, gate)

    def stop(self):
        self.tmux("kill-server", check_status=False)
        # tmux may leave the socket behind; -L puts it in tmux-UID of TMUX_TMPDIR.
        folder = os.path.join(os.environ.get("TMUX_TMPDIR") or tempfile.gettempdir(), f"tmux-{os.getuid()}")
        socket = os.path.join(folder, self.socket)
        if os.path.exists(socket):
            os.unlink(socket)


class Session:
    """One program start in a tmux session, driven step by step."""

    def __init__(self, terminal, name, status_file, gate=None):
        self.terminal, self.name, self.status_file, self.gate = terminal, name, status_file, gate

    def open_gate(self):
        """Lets a gated start run the program: its shell waits reading the gate."""
        until(lambda: self._write_gate(), "the wrapper reading its gate")

    def _write_gate(self):
        try:
            gate = os.open(self.gate, os.O_WRONLY | os.O_NONBLOCK)  # ENXIO while no one reads
        except OSError as error:
            if error.errno == errno.ENXIO:
                return False
            raise
        try:
            os.write(gate, b"go\n")
        finally:
            os.close(gate)
        return True

    def keys(self, *keys, literal=False):
        args = ["send-keys", "-t", self.name] + (["-l"] if literal else []) + list(keys)
        self.terminal.tmux(*args)

    def type(self, text):
        self.keys(text, literal=True)

    def screen(self, escapes=False):
        args = ["capture-pane", "-p", "-t", self.name, "-S", "-", "-E", "-"] + (["-e"] if escapes else [])
        return self.terminal.tmux(*args)

    def lines(self):
        return [line.rstrip() for line in self.screen().rstrip("\n").split("\n")]

    def rows(self):
        return parse_screen(self.screen(escapes=True).rstrip("\n"))

    def wait_for(self, text, count=1, what=None):
        """Waits until text stands at the start of a line count times."""
        self.wait(lambda lines: sum(line.startswith(text) for line in lines) >= count, what or f"{text!r} x{count}")

    def wait_last(self, text):
        """Waits until the last line that is not empty is text: a prompt that
        takes keys now."""
        self.wait(lambda lines: [line for line in lines if line][-1:] == [text], f"the prompt {text!r}")

    def wait(self, condition, what):
        try:
            until(lambda: condition(self.lines()), what)
        except CheckFailed as failure:
            raise CheckFailed(f"{failure}; the screen:\n" + "\n".join(self.lines()[-25:])) from None

    def dead(self):
        return self.terminal.tmux("display", "-p", "-t", self.name, "#{pane_dead}").strip() == "1"

    def exit_code(self, pane_gone=False, seconds=WAIT):
        """The exit status the wrapper recorded; pane_gone: the session has
        been closed, only the status file tells."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file) and (pane_gone or self.dead()):
                with open(self.status_file) as file:
                    text = file.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise CheckFailed("the program did not end:\n" + "\n".join(self.lines()[-6:]))

    def pid(self):
        return int(self.terminal.tmux("display", "-p", "-t", self.name, "#{pane_pid}").strip())

    def program_pid(self):
        """The program's process below the wrapping shell."""
        def child():
            found = subprocess.run(["pgrep", "-P", str(self.pid()), "-x", "karawaku"], capture_output=True)
            return int(found.stdout.split()[0]) if found.returncode == 0 else None
        return until(child, "the program's process")

    def wait_reading_key(self):
        """Waits until the program is blocked in read(2) on its standard input
        (/proc/PID/syscall: read's number, first argument 0): it waits for a
        key and for nothing else."""
        pid = self.program_pid()
        read_call = {"x86_64": "0", "aarch64": "63", "i686": "3"}[platform.machine()]

        def blocked():
            try:
                with open(f"/proc/{pid}/syscall") as file:
                    return file.read().split()[:2] == [read_call, "0x0"]
            except (FileNotFoundError, ProcessLookupError):
                raise CheckFailed("the program ended instead of waiting for a key") from None
        until(blocked, "the program blocked reading its terminal")

    def close(self):
        self.terminal.tmux("kill-session", "-t", self.name, check_status=False)

    # Dialogs, as the user answers them.
    def file_dialog(self, title, answer, count=1):
        self.wait_for(title, count)
        self.wait_last(">")
        self.type(answer)
        self.keys("Enter")

    def message(self, title, key, count=1):
        self.wait_for(title, count)
        self.wait_last("  はい[Y] いいえ[N] >" if key in "yn" else "  OK[Enter] >")
        self.keys(key)

    def remove_from_prompt(self):
        """Types 000 at the source prompt and answers y to the removal question."""
        self.file_dialog(SOURCE, "000")
        self.wait_last("  削除しますか? [y/N] >")
        self.keys("y")

    def leave_after_source(self):
        """After a source was taken: No to the parent question, Esc at the
        destination and at the source prompt that follows; ends with 0."""
        self.message(PARENT, "n")
        self.wait_for(DEST)
        self.cancel_from_destination()

    def cancel_from_destination(self):
        """Esc at the destination prompt, then at the source prompt; ends with 0."""
        self.wait_last(">")
        self.keys("Escape")
        self.wait_for(SOURCE, count=2)
        self.wait_last(">")
        self.keys("Escape")
        equal(self.exit_code(), 0, "exit code")

    def finish(self, exit_code=0):
        """Waits for the closing box, confirms it; the program must end with exit_code.
        Returns the panel rows (text and colours) between the last dialog and
        the closing box."""
        self.wait_for(CLOSING)
        self.wait_last("  OK[Enter] >")
        rows = self.rows()
        texts = [text.rstrip() for text, _ in rows]
        box = max(i for i, text in enumerate(texts) if text == "■")
        start = max(i for i, text in enumerate(texts[:box]) if text.startswith(("  → ", "> ", "  はい", "  OK")))
        self.keys("Enter")
        equal(self.exit_code(), exit_code, "exit code")
        return [(text.rstrip(), colours) for text, colours in rows[start + 1:box]]


def panel_texts(rows):
    return [text for text, _ in rows]
