#!/usr/bin/env python3
"""End-to-end suite of KARAWAKU.EXE: starts its own Xvfb and Wine prefix, runs
the program in fresh working directories and drives it through its real
dialogs with the robot (robot.cpp), then checks the folders on disk, the
history and log files byte for byte, the exit code and the panel's pixels.
Test side of the seam: it knows the program only from outside.
  usage: tests/e2e/run BUILD_DIR [-k PATTERN]... [--case NAME]... [--list] [--setup | --shared | --cleanup]
    -k PATTERN  only the cases whose name PATTERN (a regular expression, any
                case) matches somewhere; several -k: any of them
    --case NAME the case of exactly this name (as --list prints it); several:
                each of them
    --list      print the cases' names (those -k chooses) and end
    --setup     make the Wine prefix in BUILD_DIR/e2e for --shared runs, run
                no case
    --shared    run the cases in the prefix --setup made (ctest runs one case
                a test so, one at a time) instead of a prefix of their own
    --cleanup   remove the prefix and scratch folder (the screenshots stay)
Each case sets up all it needs, so any of them runs alone. Exit status 0 when
all chosen cases passed, 77 when all were skipped.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import wine_session  # noqa: E402
from checks import CheckFailed, Skipped, check, equal, run_case, summary, wait_until  # noqa: E402
from history_files import creation_order, folders_on_disk, history_count, history_list, make_tree, read  # noqa: E402
from texts import DESTINATION_TITLE as DEST, NESTED_CAPTION as REFUSED, PARENT_CAPTION as PARENT  # noqa: E402
from texts import RENAME_TITLE as RENAME, SOURCE_TITLE as SOURCE, WINDOW_TITLE as MAIN  # noqa: E402
from texts import HISTORY_COUNT as COUNT, HISTORY_LIST as LIST, REMOVAL_LOG as LOG, TEXTS  # noqa: E402

CLOSING = "-"  # the closing box has an empty caption
WHITE, YELLOW = "ffffff", "ffff00"
FILE_NAME, EDIT = "0x47C", "100"
IDOK, IDCANCEL, IDYES, IDNO = "1", "2", "6", "7"


class Environment:
    """Xvfb, the Wine prefix with the font replacement and Managed=N, drive T:."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.exe = os.path.join(self.build, "KARAWAKU.EXE")
        self.robot_exe = os.path.join(self.build, "tests", "e2e", "e2e_robot.exe")
        self.checks_exe = os.path.join(self.build, "tests", "e2e", "e2e_dialog_checks.exe")
        self.out = os.path.join(self.build, "e2e")
        self.shots = os.path.join(self.out, "screenshots")
        self.scratch = os.path.join(self.out, "scratch")
        self.prefix = os.path.join(self.out, "prefix")
        self.xvfb = None

    def start(self, shared=False):
        """A fresh prefix, or (shared) the one that start made before."""
        if shared and not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise RuntimeError(f"no prefix in {self.prefix}: run tests/e2e/run {self.build} --setup first")
        if shared:
            self.xvfb, self.display = wine_session.start_xvfb()
            self.env = wine_session.wine_environment(self.display, self.prefix)
            return
        for path in (self.scratch, self.prefix, self.shots):
            shutil.rmtree(path, ignore_errors=True)
        os.makedirs(self.scratch)
        os.makedirs(self.shots)
        self.xvfb, self.display = wine_session.start_xvfb()
        self.env = wine_session.wine_environment(self.display, self.prefix)
        wine_session.configure_prefix(self.env)
        self.map_drive("t:", self.scratch)
        subprocess.run(["wineserver", "-w"], env=self.env)  # the registry is written once wineboot's processes end
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        # The first program of a prefix builds Wine's font cache; keep that out of the cases.
        self.robot("gone", "-", "0", check_status=False, timeout=120)

    def map_drive(self, letter, target):
        link = os.path.join(self.prefix, "dosdevices", letter)
        if os.path.islink(link):
            os.unlink(link)
        os.symlink(target, link)

    def restart_wineserver(self):
        """Wine's mount manager reads the drives when its wineserver starts."""
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)

    def user_folder(self, name):
        """The prefix's user folder (a link into the home folder) and the user's name."""
        users = os.path.join(self.prefix, "drive_c", "users")
        user = next(entry for entry in sorted(os.listdir(users)) if os.path.islink(os.path.join(users, entry, name)))
        return os.path.join(users, user, name), user

    def reg_query(self, key, name):
        out = subprocess.run(["wine", "reg", "query", key, "/v", name], env=self.env, capture_output=True).stdout
        fields = out.decode("utf-8", "replace").split()
        return fields[fields.index(name) + 2]  # name REG_SZ value

    def reg_set(self, key, name, value):
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def stop(self):
        if self.xvfb is not None:
            wine_session.stop(self.xvfb, self.env)
            self.xvfb = None

    def remove(self):
        for path in (self.scratch, self.prefix):
            shutil.rmtree(path, ignore_errors=True)

    def robot(self, *args, check_status=True, timeout=None):
        # A wait of the robot's own ("find TITLE SECONDS"; 60 s for press,
        # settext and text) gets its seconds beside Wine's start, so that the
        # robot's answer is what is read.
        if timeout is None:
            timeout = 30 + (int(args[2]) if args[0] in ("find", "gone") and len(args) > 2 else 60)
        # Files, not pipes: a Wine service process started by this call would
        # inherit a pipe and hold it open long after the robot has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["wine", self.robot_exe, *args], env=self.env, stdout=out, stderr=err,
                                    timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(args, status, out.read(), err.read())
        if check_status and result.returncode != 0:
            raise CheckFailed(f"robot {' '.join(args)}: {result.stderr.decode('utf-8', 'replace').strip()}")
        return result

    def screenshot(self, name, settle=True):
        # Once the windows are drawn; a running panel does not settle.
        if settle:
            self.robot("settle", "10")
        subprocess.run(["import", "-display", f":{self.display}", "-window", "root",
                        os.path.join(self.shots, name + ".png")], env=self.env, check=True)


def ask_maximize(env, title):
    """Asks the window manager to maximize the window so titled, as its
    title bar's button does: a _NET_WM_STATE message to the root window."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    check(display, "the X display opens", env["DISPLAY"])
    try:
        atom = lambda name: x11.XInternAtom(display, name, 0)  # noqa: E731
        root = x11.XDefaultRootWindow(display)

        def prop(window, name, kind):
            got, size, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                             ctypes.c_void_p())
            x11.XGetWindowProperty(display, window, atom(name), 0, 65536, 0, kind, ctypes.byref(got),
                                   ctypes.byref(size), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
            return count.value, data

        count, data = prop(root, b"_NET_CLIENT_LIST", 33)  # XA_WINDOW
        windows = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count] if count else []
        named = [w for w in windows
                 if (lambda n, d: n and ctypes.string_at(d, n) == title.encode())(*prop(w, b"_NET_WM_NAME",
                                                                                       atom(b"UTF8_STRING")))]
        check(named, "the window manager lists the window", title)
        message = ClientMessage(type=33, window=named[0], message_type=atom(b"_NET_WM_STATE"), format=32)
        message.data[:] = [1, atom(b"_NET_WM_STATE_MAXIMIZED_VERT"), atom(b"_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]
        x11.XSendEvent(display, root, 0, (1 << 20) | (1 << 19), ctypes.byref(message))  # SubstructureRedirect|Notify
    finally:
        x11.XCloseDisplay(display)


def panel_rows(line):
    """The rows a line written from column 0 takes on the panel, 120 bytes a
    row (the line's double-byte characters lie before the first break)."""
    data = line.encode("cp932")
    return [data[at:at + 120].decode("cp932") for at in range(0, len(data), 120)] + (
        [""] if len(data) % 120 == 0 else [])


class Run:
    """One program start in a working directory, driven step by step."""

    def __init__(self, env, case, workdir, start_command=None, locale=None):
        self.env, self.case = env, case
        command = start_command or ["wine", env.exe]
        environment = env.env if locale is None else dict(env.env, LANG=locale, LC_ALL=locale)
        self.process = subprocess.Popen(command, cwd=workdir, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shot(self, name, settle=True):
        self.env.screenshot(f"{self.case}-{name}", settle)

    def file_dialog(self, title, path, shot=None):
        self.env.robot("find", title, "15")
        self.env.robot("settext", title, FILE_NAME, path)
        if shot:
            self.shot(shot)
        self.env.robot("press", title, IDOK)
        self.env.robot("gone", title, "10")

    def press(self, title, button, text=None, shot=None):
        self.env.robot("find", title, "15")
        if text is not None:
            shown = self.env.robot("text", title, "0xFFFF").stdout.decode("utf-8").rstrip("\r\n")
            equal(shown, text, f"text of the box {title!r}")
        if shot:
            self.shot(shot)
        self.env.robot("press", title, button)
        self.env.robot("gone", title, "10")

    def input(self, text=None, button=IDOK, expect_default=None, shot=None):
        self.env.robot("find", RENAME, "15")
        if expect_default is not None:
            shown = self.env.robot("text", RENAME, EDIT).stdout.decode("utf-8").rstrip("\r\n")
            equal(shown, expect_default, "the input dialog's proposal")
        if text is not None:
            self.env.robot("settext", RENAME, EDIT, text)
        if shot:
            self.shot(shot)
        self.env.robot("press", RENAME, button)
        self.env.robot("gone", RENAME, "10")

    def rows(self):
        out = self.env.robot("rows").stdout.decode()
        return {int(row): colour for row, colour, _ in (line.split() for line in out.splitlines())}

    def row_shows(self, row, text, caret_column=None, wait=0):
        """Checks the row's text; with wait, once it is there within so many seconds."""
        extra = [] if caret_column is None else [str(caret_column)]
        end = time.monotonic() + wait
        while True:
            result = self.env.robot("rowtext", str(row), text, *extra, check_status=False)
            if result.returncode == 0 or time.monotonic() > end:
                break
            time.sleep(0.05)
        check(result.returncode == 0, f"row {row} shows {text!r}: {result.stdout.decode().strip()}")

    def finish(self, shot="final"):
        """Checks and confirms the closing box; returns the panel's row colours."""
        self.env.robot("find", CLOSING, "30")
        shown = self.env.robot("text", CLOSING, "0xFFFF").stdout.decode("utf-8").rstrip("\r\n")
        equal(shown, "終了します", "closing box text")
        rows = self.rows()
        self.shot(shot)
        self.env.robot("press", CLOSING, IDOK)
        self.exit_code(0)
        return rows

    def cancel_at_source(self):
        """Back at the source question (within 15 s): cancel, and the program ends with 0."""
        self.env.robot("find", SOURCE, "15")
        self.press(SOURCE, IDCANCEL)
        self.exit_code(0)

    def exit_code(self, expected, timeout=15):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise CheckFailed("the program did not end")
        equal(code, expected, "exit code")

    def still_running(self):
        return self.process.poll() is None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# Trees: dicts of name -> subtree; names as the user sees them (UTF-8 on disk).
TREE = {"a": {"b": {}}, "c": {}, "ソフト": {"表": {}}}
# A run long enough that the robot acts while it goes on, on a fast machine
# too: LONG_BRANCHES folders of LONG_LEAVES subfolders each (a folder may
# hold at most 201). Measured under load on 15 cores: about 1,300 folders/s,
# the check before an action to the action about 0.12 s (160 folders), the
# first growth of the list file to that check 0.3 s. At 8,000 folders/s
# (an idle fast machine), ten times those 0.42 s are 34,000 folders.
LONG_BRANCHES, LONG_LEAVES = 200, 200
LONG_TREE = {f"d{i:03}": {f"e{j:03}": {} for j in range(LONG_LEAVES)} for i in range(LONG_BRANCHES)}
LONG_TREE_FOLDERS = LONG_BRANCHES * (1 + LONG_LEAVES)
HOSTILE_BOUND = 30.0  # seconds from the removal's start to its report over a hostile list


def recorded(root):
    """How many folders the list file holds so far, and whether it is closed (its 1A written)."""
    try:
        listing = read(os.path.join(root, "work", LIST))
    except FileNotFoundError:
        return 0, False
    return listing.count(b"\r\n"), listing.endswith(b"\x1a")


class Suite:
    def __init__(self, env):
        self.env = env

    def case_dir(self, name):
        root = os.path.join(self.env.scratch, name)
        for sub in ("work", "src", "dst"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        return root, "T:\\" + name

    def replicate(self, case, root, win, parent, rename=None, shots=False):
        run = Run(self.env, case, os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY", shot="source" if shots else None)
            run.press(PARENT, IDYES if parent else IDNO, text="親のフォルダー:\\src", shot="parent" if shots else None)
            if parent:
                run.input(rename, expect_default="src", shot="rename" if shots else None)
            run.file_dialog(DEST, win + "\\dst\\DUMMY", shot="destination" if shots else None)
            return run, run.finish()
        finally:
            run.kill()

    # A full replication under a renamed parent folder; files are not copied.
    def full_replication(self):
        root, win = self.case_dir("full")
        make_tree(os.path.join(root, "src"), TREE)
        open(os.path.join(root, "src", "a", "file.txt"), "w").close()
        _, rows = self.replicate("full", root, win, parent=True, rename="コピー", shots=True)
        created = [win + "\\dst\\コピー"] + creation_order(win + "\\dst\\コピー", TREE)
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(read(os.path.join(root, "work", COUNT)), history_count(len(created)), "count file")
        expected = {path[len(win + "\\dst\\"):] for path in created}
        equal(folders_on_disk(os.path.join(root, "dst")), expected, "folders at the destination")
        colours = [rows[row] for row in range(len(created) + 2)]
        equal(colours, [WHITE] * len(created) + ["none", WHITE], "row colours")

    # A destination that already holds part of the tree: those rows are yellow
    # and only the new folders are recorded.
    def partial_destination(self):
        root, win = self.case_dir("partial")
        make_tree(os.path.join(root, "src"), TREE)
        make_tree(os.path.join(root, "dst"), {"a": {}, "ソフト": {}})
        _, rows = self.replicate("partial", root, win, parent=False)
        order = creation_order(win + "\\dst", TREE)
        existing = {win + "\\dst\\a", win + "\\dst\\ソフト"}
        created = [path for path in order if path not in existing]
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(read(os.path.join(root, "work", COUNT)), history_count(3), "count file")
        colours = [rows[row] for row in range(len(order))]
        equal(colours, [YELLOW if path in existing else WHITE for path in order], "row colours")
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "folders")

    # A destination inside the source is refused and the source is asked again.
    def nesting_refusal(self):
        root, win = self.case_dir("nesting")
        make_tree(os.path.join(root, "src"), TREE)
        run = Run(self.env, "nesting", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\src\\a\\DUMMY")
            run.press(REFUSED, IDOK, text="複写先が同じ階層の中です", shot="refusal")
            run.cancel_at_source()
        finally:
            run.kill()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")
        equal(folders_on_disk(os.path.join(root, "src")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "source untouched")

    # Names and links that would lead out of the destination. A ¥ (no CP932
    # form; the ANSI calls give it as a "\\") stops the run at that folder;
    # a symbolic link is passed over like a file, so a loop is not followed.
    def yen_name(self):
        root, win = self.case_dir("yen")
        make_tree(os.path.join(root, "src"), {"0": {}, "価格¥100": {"x": {}}, "¥..¥..¥ESC": {}})
        run = Run(self.env, "yen", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\dst\\DUMMY")
            self.env.robot("find", CLOSING, "30")  # the panel is drawn before it shows
            run.row_shows(0, " " + win + "\\dst\\0")
            run.row_shows(1, "  145 行でエラー 55 発生")
            # Then in words, naming the folder: a name Windows cannot hold
            # (the A calls name each yen sign "?").
            run.row_shows(2, " " + TEXTS["kStopForeignName"] + TEXTS["kStopSeparator"] + win + "\\dst\\?..?..?ESC")
            run.finish("failure")
        finally:
            run.kill()
        equal(read(os.path.join(root, "work", LIST)), history_list([win + "\\dst\\0"]), "list file")
        equal(folders_on_disk(os.path.join(root, "dst")), {"0"}, "folders at the destination")
        equal(sorted(os.listdir(root)), ["dst", "src", "work"], "nothing made beside the destination")

    # Started in working folders whose names hold brackets: each replicates,
    # and "000" there removes what it made.
    def bracket_working_folders(self):
        for case, folder in (("work-x86", "work (x86)"), ("work-copy", "新しいフォルダー (コピー)")):
            root, win = self.case_dir(case)
            work = os.path.join(root, folder)
            os.makedirs(work)
            make_tree(os.path.join(root, "src"), TREE)
            run = Run(self.env, case, work)
            try:
                run.file_dialog(SOURCE, win + "\\src\\DUMMY")
                run.press(PARENT, IDNO)
                run.file_dialog(DEST, win + "\\dst\\DUMMY")
                run.finish()
            finally:
                run.kill()
            created = creation_order(win + "\\dst", TREE)
            equal(read(os.path.join(work, LIST)), history_list(created), f"list file in {folder!r}")
            equal(read(os.path.join(work, COUNT)), history_count(len(created)), f"count file in {folder!r}")
            run = Run(self.env, case + "-removal", work)
            try:
                run.file_dialog(SOURCE, "000")
                run.finish()
            finally:
                run.kill()
            equal(folders_on_disk(os.path.join(root, "dst")), set(), f"folders left by the removal in {folder!r}")

    # A run that stops on a failure has written its count by the time its
    # closing box shows: ended there (the task killed), its history is whole
    # and "000" removes every folder it made.
    def failure_killed_at_close(self):
        root, win = self.case_dir("killed-at-close")
        make_tree(os.path.join(root, "src"), {"0": {}, "a": {}, "価格¥100": {}})
        run = Run(self.env, "killed-at-close", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\dst\\DUMMY")
            self.env.robot("find", CLOSING, "30")
            run.row_shows(2, "  145 行でエラー 55 発生")
            equal(read(os.path.join(root, "work", COUNT)), history_count(2), "count file at the closing box")
        finally:
            run.kill()
        equal(read(os.path.join(root, "work", LIST)), history_list([win + "\\dst\\0", win + "\\dst\\a"]),
              "list file")
        equal(folders_on_disk(os.path.join(root, "dst")), {"0", "a"}, "folders made")
        run = Run(self.env, "killed-at-close-removal", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, "000")
            run.finish("removal")
        finally:
            run.kill()
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left by the removal")

    def link_loop(self):
        root, win = self.case_dir("loop")
        make_tree(os.path.join(root, "src"), {"a": {"b": {}}})
        os.symlink("..", os.path.join(root, "src", "a", "loop"))
        os.symlink(os.path.join(root, "work"), os.path.join(root, "src", "out"))
        _, rows = self.replicate("loop", root, win, parent=False)
        created = [win + "\\dst\\a", win + "\\dst\\a\\b"]
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b"}, "folders at the destination")

    # Folders chosen through a link are the folders they reach: under Wine
    # the user folders are links (here Documents, pointed into the case's
    # folder), and a link in the test's drive is one too. Each is copied,
    # recorded by the path that reaches it without the link, and removed.
    def source_through_link(self):
        root, win = self.case_dir("via-documents")
        make_tree(os.path.join(root, "home", "proj"), {"a": {}, "b": {"c": {}}})
        documents, user = self.env.user_folder("Documents")
        home = os.readlink(documents)
        os.unlink(documents)
        os.symlink(os.path.join(root, "home"), documents)
        try:
            run = Run(self.env, "via-documents", os.path.join(root, "work"))
            try:
                run.file_dialog(SOURCE, f"C:\\users\\{user}\\Documents\\proj\\DUMMY")
                run.press(PARENT, IDYES, text="親のフォルダー:\\proj")
                run.input(expect_default="proj")
                run.file_dialog(DEST, win + "\\dst\\DUMMY")
                rows = run.finish()
            finally:
                run.kill()
        finally:
            os.unlink(documents)
            os.symlink(home, documents)
        created = [win + "\\dst\\proj", win + "\\dst\\proj\\a", win + "\\dst\\proj\\b", win + "\\dst\\proj\\b\\c"]
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal([rows[row] for row in range(len(created) + 2)], [WHITE] * len(created) + ["none", WHITE], "row colours")
        self.removal(root, win, "via-documents-removal", "removed")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left after the removal")
        equal(folders_on_disk(os.path.join(root, "home")), {"proj", "proj\\a", "proj\\b", "proj\\b\\c"}, "source")

    def destination_through_link(self):
        root, win = self.case_dir("via-link")
        make_tree(os.path.join(root, "src"), TREE)
        os.makedirs(os.path.join(root, "box", "out"))
        os.symlink(os.path.join(root, "box"), os.path.join(root, "dstlink"))
        run = Run(self.env, "via-link", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\dstlink\\out\\DUMMY")
            rows = run.finish()
        finally:
            run.kill()
        created = creation_order(win + "\\box\\out", TREE)
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal([rows[row] for row in range(len(created) + 2)], [WHITE] * len(created) + ["none", WHITE], "row colours")
        self.removal(root, win, "via-link-removal", "removed")
        equal(folders_on_disk(os.path.join(root, "box")), {"out"}, "folders left after the removal")

    # A drive letter mapped onto a folder inside the source (known to Wine
    # from its start, as after "subst V: C:\src\能力" on Windows) is that
    # folder: its root as the destination is refused, nothing is made.
    def mapped_drive_into_source(self):
        root, win = self.case_dir("mapped")
        tree = {"能力": {"x": {}}, "b": {}}
        make_tree(os.path.join(root, "src"), tree)
        self.env.map_drive("v:", os.path.join(root, "src", "能力"))
        try:
            self.env.restart_wineserver()
            run = Run(self.env, "mapped", os.path.join(root, "work"))
            try:
                run.file_dialog(SOURCE, win + "\\src\\DUMMY")
                run.press(PARENT, IDYES)
                run.input(expect_default="src")
                run.file_dialog(DEST, "V:\\DUMMY")
                run.press(REFUSED, IDOK, text="複写先が同じ階層の中です", shot="refusal")
                run.cancel_at_source()
            finally:
                run.kill()
        finally:
            os.unlink(os.path.join(self.env.prefix, "dosdevices", "v:"))
        equal(os.listdir(os.path.join(root, "work")), [], "work files")
        equal(folders_on_disk(os.path.join(root, "src")), {"能力", "能力\\x", "b"}, "source untouched")

    # The input box takes at most 64 bytes and cuts on a character boundary,
    # whatever the edit control counts: 64 kanji come back as 32.
    def long_typed_name(self):
        root, win = self.case_dir("kanji")
        make_tree(os.path.join(root, "src"), {"2023年度": {}})
        _, rows = self.replicate("kanji", root, win, parent=True, rename="漢" * 64)
        name = "漢" * 32
        created = [win + "\\dst\\" + name, win + "\\dst\\" + name + "\\2023年度"]
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(folders_on_disk(os.path.join(root, "dst")), {name, name + "\\2023年度"}, "folders at the destination")

    # Cancelling each dialog: the source ends the program, the others go back to it.
    def cancels(self):
        """The cases, one per dialog."""
        def at_source(run, win):
            pass

        def at_rename(run, win):
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDYES)
            run.input(button=IDCANCEL)

        def at_destination(run, win):
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.env.robot("find", DEST, "15")
            run.press(DEST, IDCANCEL)

        def at_parent(run, win):  # Esc or a close box: Cancel, taken as No
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDCANCEL)
            run.env.robot("find", DEST, "15")
            check(run.env.robot("find", RENAME, "0", check_status=False).returncode != 0, "no rename box")
            run.press(DEST, IDCANCEL)

        cases = []
        for name, steps in (("source", at_source), ("parent question", at_parent), ("rename", at_rename),
                            ("destination", at_destination)):
            def body(name=name, steps=steps):
                root, win = self.case_dir("cancel-" + name.replace(" ", "-"))
                make_tree(os.path.join(root, "src"), TREE)
                run = Run(self.env, "cancel-" + name.replace(" ", "-"), os.path.join(root, "work"))
                try:
                    steps(run, win)
                    run.cancel_at_source()
                finally:
                    run.kill()
                equal(os.listdir(os.path.join(root, "work")), [], "work files")
                equal(os.listdir(os.path.join(root, "dst")), [], "destination")
            cases.append((f"cancel at the {name} dialog", body))
        return cases

    def replicated(self, case):
        """A case folder holding the full replication's result and history."""
        root, win = self.case_dir(case)
        make_tree(os.path.join(root, "src"), TREE)
        self.replicate(case, root, win, parent=True, rename="コピー")
        return root, win, [win + "\\dst\\コピー"] + creation_order(win + "\\dst\\コピー", TREE)

    def removal(self, root, win, case, shot):
        before = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        run = Run(self.env, case, os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, "000")
            rows = run.finish(shot)
        finally:
            run.kill()
        after = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        equal(after, before, "history files after the removal")
        return rows

    # Removal mode ("000") takes away what the replication created.
    def first_removal(self):
        root, win, created = self.replicated("removal")
        rows = self.removal(root, win, "removal", "final")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left")
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no failure log after a clean removal")
        equal([rows[row] for row in range(len(created) + 2)], [WHITE] * len(created) + ["none", WHITE],
              "row colours")

    # A second removal finds every folder gone: yellow rows and the log.
    def second_removal(self):
        root, win, created = self.replicated("removal-again")
        self.removal(root, win, "removal-again-first", "first")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left by the first removal")
        rows = self.removal(root, win, "removal-again", "final")
        expected = b"".join(" 該当ﾌｫﾙﾀﾞ無し : ".encode("cp932") + path.encode("cp932") + b"\r\n"
                            for path in reversed(created)) + b"\x1a"
        equal(read(os.path.join(root, "work", LOG)), expected, "failure log")
        n = len(created)
        equal([rows[row] for row in range(n + 5)], [YELLOW] * n + ["none", WHITE, "none", WHITE, WHITE],
              "row colours")

    # A hostile history: a list of 10 MB (then 100 MB) of paths under a count
    # far beyond its lines. The removal stops with the report at step 202
    # (54) within HOSTILE_BOUND seconds, the window taking messages while it
    # reads, and removes nothing.
    def hostile_list(self):
        root, win = self.case_dir("hostile")
        os.makedirs(os.path.join(root, "dst", "kept"))
        line = (win + "\\dst\\kept").encode("cp932") + b"\r\n"
        for megabytes in (10, 100):
            with open(os.path.join(root, "work", LIST), "wb") as out:
                out.write(line * (megabytes * 1000000 // len(line)) + b"\x1a")
            with open(os.path.join(root, "work", COUNT), "wb") as out:
                out.write(b" 2000000000 \r\n\x1a")
            run = Run(self.env, f"hostile-{megabytes}", os.path.join(root, "work"))
            try:
                run.file_dialog(SOURCE, "000")
                start = time.monotonic()
                while run.env.robot("rowtext", "1", "KARAWAKU [202行]:エラー[54]", check_status=False).returncode != 0:
                    check(time.monotonic() - start < HOSTILE_BOUND, f"no report within {HOSTILE_BOUND} s ({megabytes} MB)")
                    check(run.env.robot("idle", check_status=False).returncode == 0,
                          f"the window takes messages while it reads ({megabytes} MB)")
                print(f"    {megabytes} MB list: the report after {time.monotonic() - start:.1f} s", flush=True)
                run.env.robot("key")
                run.exit_code(0)
            finally:
                run.kill()
            equal(folders_on_disk(os.path.join(root, "dst")), {"kept"}, "nothing removed")

    # A parent name of 65 bytes: the input dialog refuses it (5 at step 41),
    # the report waits for a key, then the program ends.
    def unhandled_failure(self):
        root, win = self.case_dir("report")
        long_name = "n" * 65
        make_tree(os.path.join(root, "src"), {long_name: {"x": {}}})
        run = Run(self.env, "report", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, f"{win}\\src\\{long_name}\\DUMMY")
            run.press(PARENT, IDYES, text="親のフォルダー:\\" + long_name)
            run.row_shows(1, "KARAWAKU [41行]:エラー[5]", wait=15)
            check(run.env.robot("find", RENAME, "0", check_status=False).returncode != 0, "no input dialog shown")
            # Below it in words: what stopped the run, what to do, the folder.
            words = panel_rows(TEXTS["kStopParentNameTooLong"] + TEXTS["kStopSeparator"] +
                               f"{win}\\src\\{long_name}")
            for row, text in enumerate(words, 2):
                run.row_shows(row, text)
            prompt = 2 + len(words)
            # The text cursor: a blinking white cell after the prompt (26 bytes).
            run.row_shows(prompt, "任意のキーを押してください", caret_column=26)
            lit, *rect = map(int, run.env.robot("cell", str(prompt), "26").stdout.split())
            equal(rect, [26 * 6, prompt * 12, 27 * 6, (prompt + 1) * 12], "text cursor position")
            equal(lit, 6 * 12, "text cursor cell lit at its brightest")
            run.shot("report")
            # Waiting, not ended nor busy: its window's thread takes messages.
            check(run.env.robot("idle", "10", check_status=False).returncode == 0 and run.still_running(),
                  "the program waits for a key")
            run.env.robot("key")
            run.exit_code(0)
        finally:
            run.kill()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    def long_run(self, case):
        """A replication of LONG_TREE under no parent folder, seen going on:
        its list file has grown."""
        root, win = self.case_dir(case)
        make_tree(os.path.join(root, "src"), LONG_TREE)
        run = Run(self.env, case, os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\dst\\DUMMY")
            first = wait_until(lambda: recorded(root)[0], 60, "the run records its first folder")
            run.first_seen = (time.monotonic(), first)
            wait_until(lambda: recorded(root)[0] > first, 30, "the list file grows")
        except BaseException:
            run.shot("not-running", settle=False)
            run.kill()
            raise
        return root, win, run

    @staticmethod
    def still_going(root, run, what):
        """Checks that the run has not ended (fewer folders recorded than the
        tree holds, the list file not closed) and prints how far it is."""
        count, closed = recorded(root)
        check(count < LONG_TREE_FOLDERS and not closed, f"the run is still going {what}", (count, closed))
        since, first = run.first_seen
        rate = (count - first) / max(time.monotonic() - since, 1e-3)
        print(f"  {what}: {count} of {LONG_TREE_FOLDERS} folders recorded, {rate:.0f} folders/s")
        return count

    # The window shrunk during a long run (client 372 x 160) and grown again
    # once the closing box shows: the whole panel shows the last rows, not
    # black where the small window was nor only the strip that came back.
    def resize_during_run(self):
        root, win, run = self.long_run("resize")
        try:
            self.still_going(root, run, "before the shrink")
            equal(self.env.robot("resize", "372", "160").stdout.split(), [b"372", b"160"], "shrunk client area")
            shrunk = self.still_going(root, run, "after the shrink")
            wait_until(lambda: recorded(root)[0] > shrunk, 30, "the run goes on after the shrink")
            # Its end, on a slow machine too: at least 67 folders/s.
            self.env.robot("find", CLOSING, str(LONG_TREE_FOLDERS * 15 // 1000))
            since, first = run.first_seen
            print(f"  the whole run: {(LONG_TREE_FOLDERS - first) / (time.monotonic() - since):.0f} folders/s")
            equal(self.env.robot("resize", "632", "420").stdout.split(), [b"632", b"420"], "grown client area")
            listing = read(os.path.join(root, "work", LIST))
            created = listing[:-1].decode("cp932").split("\r\n")[:-1]
            equal(len(created), LONG_TREE_FOLDERS, "folders recorded")
            # The last 35 rows: 29 progress lines, an empty line, the
            # completion line, the three empty lines and the cursor's; once
            # the grown window is drawn.
            expected = [WHITE] * 29 + ["none", WHITE] + ["none"] * 4
            self.env.robot("settle", "10")
            rows = run.rows()
            equal([rows[row] for row in range(35)], expected, "row colours")
            for row in (0, 12, 13, 28):
                run.row_shows(row, " " + created[row - 29])
            run.shot("grown")
            self.env.robot("press", CLOSING, IDOK)
            run.exit_code(0)
        finally:
            run.kill()

    # Closing the window during a long run, or a log-off, ends the program
    # with exit code 0 and the history files closed with their end-of-file
    # mark: the list names every folder made, the count says how many, and a
    # removal ("000") then takes them all.
    def stop_during_run(self, case, robot_command):
        root, win, run = self.long_run(case)
        try:
            run.shot("running", settle=False)
            acted_at = self.still_going(root, run, "before the " + robot_command)
            run.env.robot(robot_command)
            run.exit_code(0)
        finally:
            run.kill()
        listing = read(os.path.join(root, "work", LIST))
        check(listing.endswith(b"\r\n\x1a"), "list file ends with CR LF and 1A", listing[-8:])
        recorded_folders = listing[:-1].decode("cp932").split("\r\n")[:-1]
        on_disk = folders_on_disk(os.path.join(root, "dst"))
        print(f"  stopped at {len(recorded_folders)}: {len(recorded_folders) - acted_at} folders after the check")
        check(acted_at <= len(recorded_folders) < LONG_TREE_FOLDERS,
              f"the run was stopped part way ({len(recorded_folders)} of {LONG_TREE_FOLDERS} recorded,"
              f" {acted_at} when the robot acted)")
        equal(on_disk, {path[len(win + "\\dst\\"):] for path in recorded_folders},
              "folders on disk are the recorded ones")
        equal(read(os.path.join(root, "work", COUNT)), history_count(len(recorded_folders)), "count file")
        self.removal(root, win, case + "-removal", "removed")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left after the removal")

    # The working directory may be a drive root: the history goes there.
    def drive_root(self):
        root, win = self.case_dir("root")
        make_tree(os.path.join(root, "src"), {"a": {}})
        drive = os.path.join(self.env.scratch, "drive-r")
        os.makedirs(drive)
        self.env.map_drive("r:", drive)
        run = Run(self.env, "root", drive, start_command=["wine", "start", "/wait", "/d", "R:\\", "/unix", self.env.exe])
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDNO)
            run.file_dialog(DEST, win + "\\dst\\DUMMY")
            run.finish("final")
        finally:
            run.kill()
        equal(read(os.path.join(drive, LIST)), history_list([win + "\\dst\\a"]), "list file in the root")
        equal(read(os.path.join(drive, COUNT)), history_count(1), "count file in the root")

    # Under a code page other than 932 (here Wine's 1252 of the C.UTF-8 locale) one
    # box in Japanese and English says why, and nothing else happens.
    def other_code_page(self):
        root, win = self.case_dir("codepage")
        run = Run(self.env, "codepage", os.path.join(root, "work"), locale="C.UTF-8")
        try:
            shown = self.env.robot("text", "KARAWAKU", "0xFFFF").stdout.decode("utf-8")
            check("日本語" in shown and "Japanese system locale" in shown, "the box names the locale", shown)
            check(self.env.robot("find", MAIN, "0", check_status=False).returncode != 0, "no main window")
            run.shot("box")
            run.press("KARAWAKU", IDOK)
            run.exit_code(0)
        finally:
            run.kill()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    # The client area holds the 35 rows of 12 pixels: 640 x 447 under the
    # classic frame, taller under a larger one (as on Windows 10 and 11), and
    # centred on the 1024 x 768 screen either way.
    def window_size(self):
        metrics = "HKCU\\Control Panel\\Desktop\\WindowMetrics"
        frames = (("classic", {}, (632, 420)),
                  ("large", {"CaptionHeight": "31", "BorderWidth": "4", "PaddedBorderWidth": "4"}, None))
        for name, values, client in frames:
            root, win = self.case_dir("size-" + name)
            saved = {key: self.env.reg_query(metrics, key) for key in values}
            try:
                for key, value in values.items():
                    self.env.reg_set(metrics, key, value)
                run = Run(self.env, "size-" + name, os.path.join(root, "work"))
                try:
                    self.env.robot("find", SOURCE, "15")
                    left, top, width, height, client_width, client_height = map(
                        int, self.env.robot("geometry").stdout.split())
                    print(f"  {name}: window {left},{top} {width}x{height}, client {client_width}x{client_height}")
                    run.shot("window")
                    run.press(SOURCE, IDCANCEL)
                    run.exit_code(0)
                finally:
                    run.kill()
            finally:
                for key, value in saved.items():
                    self.env.reg_set(metrics, key, value)
            if client is not None:
                equal((width, height, client_width, client_height), (640, 447) + client, f"{name} frame: sizes")
            else:
                check(height > 447, f"{name} frame: the window grew", height)
            equal(client_height, 35 * 12, f"{name} frame: client height")
            equal(width, 640, f"{name} frame: outer width")
            equal((left, top), ((1024 - width) // 2, (768 - height) // 2), f"{name} frame: centred")

    # Under a window manager (Wine's windows managed, openbox on the display):
    # the input dialog makes room for its whole title in the manager's frame,
    # and a maximize by the manager while the closing box is shown grows the
    # client area, all of it painted.
    def window_manager(self):
        if shutil.which("openbox") is None:
            raise Skipped("no window manager here: openbox is not installed")
        manager = subprocess.Popen(["openbox"], env=self.env.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        driver = "HKCU\\Software\\Wine\\X11 Driver"
        self.env.reg_set(driver, "Managed", "Y")
        try:
            self.title_room()
            self.maximized_closing_box()
        finally:
            self.env.reg_set(driver, "Managed", "N")
            manager.terminate()
            manager.wait(10)

    def title_room(self):
        root, win = self.case_dir("wm-input")
        make_tree(os.path.join(root, "src"), {"a": {}})
        run = Run(self.env, "wm-input", os.path.join(root, "work"))
        try:
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDYES)
            self.env.robot("find", RENAME, "15")
            width = int(self.env.robot("size", RENAME).stdout.split()[0])
            edit = int(self.env.robot("size", RENAME, EDIT).stdout.split()[0])
            run.shot("input")
            # The template: 190 dialog units, the edit field 174 of them.
            check(width > edit * 190 // 174 + 16, "the dialog grew beyond its template for its title",
                  f"{width} px wide, the edit field {edit} px")
            self.env.robot("press", RENAME, IDCANCEL)
            self.env.robot("press", SOURCE, IDCANCEL)
            run.exit_code(0)
        finally:
            run.kill()

    def maximized_closing_box(self):
        root, win = self.case_dir("wm-maximize")
        work = os.path.join(root, "w" * 110)  # the line naming its history reaches the 120th column
        os.makedirs(work)
        run = Run(self.env, "wm-maximize", work)
        try:
            run.file_dialog(SOURCE, win + "\\0001.txt")
            self.env.robot("find", CLOSING, "15")
            ask_maximize(self.env.env, MAIN)
            wait_until(lambda: int(self.env.robot("geometry").stdout.split()[4]) >= 1000, 15,
                       "the client area follows the window manager's maximize")
            self.env.robot("settle", "10")
            run.shot("maximized")
            # No history: said in words after the summary, then where it looked.
            run.row_shows(1, "  0 個のフォルダを削除しました")
            run.row_shows(2, " " + TEXTS["kStopNoHistory"] + TEXTS["kStopSeparator"])
            path = panel_rows(f"{win}\\{'w' * 110}\\{LIST}")
            run.row_shows(3, path[0])  # its 120th column lies beyond the old client area
            run.row_shows(4, path[1])
            self.env.robot("press", CLOSING, IDOK)
            run.exit_code(0)
        finally:
            run.kill()

    # "_" is seen in Wine's own edit fields (an underscore adds ink where a
    # space adds none) and inside its own cell on the panel.
    def underscores(self):
        root, win = self.case_dir("underscore")
        make_tree(os.path.join(root, "src"), {"node_modules": {}})
        run = Run(self.env, "underscore", os.path.join(root, "work"))

        def ink(title, control, text):
            self.env.robot("settext", title, control, text)
            return int(self.env.robot("ink", title, control).stdout)

        try:
            self.env.robot("find", SOURCE, "15")
            spaced, underscored = ink(SOURCE, FILE_NAME, "node modules"), ink(SOURCE, FILE_NAME, "node_modules")
            check(underscored > spaced, "the file dialog's name field shows the underscore", (spaced, underscored))
            run.file_dialog(SOURCE, win + "\\src\\DUMMY")
            run.press(PARENT, IDYES)
            self.env.robot("find", RENAME, "15")
            spaced, underscored = ink(RENAME, EDIT, "a b"), ink(RENAME, EDIT, "a_b")
            check(underscored > spaced, "the input dialog's field shows the underscore", (spaced, underscored))
            run.input("a_b")
            run.file_dialog(DEST, win + "\\dst\\DUMMY")
            self.env.robot("find", CLOSING, "30")
            for row, line in enumerate((f" {win}\\dst\\a_b", f" {win}\\dst\\a_b\\node_modules")):
                run.row_shows(row, line)
                for column in (i for i, c in enumerate(line) if c == "_"):
                    lit = int(self.env.robot("cell", str(row), str(column), "1").stdout.split()[0])
                    check(lit > 0, f"the panel's cell of \"_\" at row {row}, column {column} has ink")
            run.finish()
        finally:
            run.kill()

    # The embedded manifest is well-formed (Windows refuses to start a program
    # whose manifest is not) and keeps the scaled, not DPI-aware window with
    # GDI text drawn sharp.
    def manifest(self):
        out = self.env.robot("manifest", "Z:" + self.env.exe.replace("/", "\\")).stdout
        ns = "{http://schemas.microsoft.com/SMI/%s/WindowsSettings}"
        settings = ElementTree.fromstring(out).find(".//{urn:schemas-microsoft-com:asm.v3}windowsSettings")
        check(settings is not None, "windowsSettings in the manifest", out.decode())
        equal([(e.tag, e.text) for e in settings], [(ns % "2005" + "dpiAware", "false"), (ns % "2017" + "gdiScaling", "true")],
              "window settings")

    # The dialogs' own rules, through real calls inside a Windows program.
    def dialog_checks(self):
        work = os.path.join(self.env.scratch, "dialogs")
        os.makedirs(work)
        result = subprocess.run(["wine", self.env.checks_exe, self.env.shots], cwd=work, env=self.env.env,
                                capture_output=True, timeout=120)
        out = result.stdout.decode("utf-8", "replace")
        for line in out.splitlines():
            if line.startswith(("ok ", "not ok ")):
                print("  " + line)
        check(result.returncode == 0 and "not ok" not in out and "ok " in out, "dialog checks",
              out[-2000:] + result.stderr.decode("utf-8", "replace")[-500:])

    def cases(self):
        """The cases by name, in the order they run."""
        cases = [("full replication with a renamed parent folder", self.full_replication),
                 ("destination holding part of the tree (yellow rows)", self.partial_destination),
                 ("nesting refusal returns to the source dialog", self.nesting_refusal),
                 ("a name with a yen sign stops at its folder", self.yen_name),
                 ("a failure run ended at its closing box is undone by 000", self.failure_killed_at_close),
                 ("working folders with brackets replicate and remove", self.bracket_working_folders),
                 ("a link loop in the source is not followed", self.link_loop),
                 ("a source chosen through a link (Documents) is copied and removed", self.source_through_link),
                 ("a destination chosen through a link is copied into and removed", self.destination_through_link),
                 ("a drive letter mapped into the source is refused", self.mapped_drive_into_source),
                 ("a typed name of 64 kanji is cut to 64 bytes", self.long_typed_name)]
        cases += self.cancels()
        cases += [("removal mode after the replication", self.first_removal),
                  ("second removal writes the failure log", self.second_removal),
                  ("unhandled failure: report and key wait", self.unhandled_failure),
                  ("a hostile list fails fast, the window answering", self.hostile_list),
                  ("window shrunk during a long run and grown again", self.resize_during_run),
                  ("window closed during a long run", lambda: self.stop_during_run("close", "close")),
                  ("log-off during a long run", lambda: self.stop_during_run("endsession", "endsession")),
                  ("working directory at a drive root", self.drive_root),
                  ("a code page other than 932 stops at one box", self.other_code_page),
                  ("window size: 35 rows under any frame", self.window_size),
                  ("manifest: not DPI aware, GDI scaling", self.manifest),
                  ("underscores show in edit fields and on the panel", self.underscores),
                  ("dialog rules through real calls", self.dialog_checks),
                  ("under a window manager: the input dialog's title, a maximize", self.window_manager)]
        return cases

    def chosen(self, patterns, names=()):
        """The cases whose name one of the patterns matches or that names gives
        exactly (all without either)."""
        found = [re.compile(pattern, re.I) for pattern in patterns or []]
        return [(name, body) for name, body in self.cases()
                if not (found or names) or any(p.search(name) for p in found) or name in names]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0], usage=__doc__.split("usage: ")[1].split("\n")[0])
    parser.add_argument("build", metavar="BUILD_DIR", nargs="?")
    parser.add_argument("-k", dest="patterns", metavar="PATTERN", action="append")
    parser.add_argument("--case", dest="names", metavar="NAME", action="append", default=[])
    parser.add_argument("--list", action="store_true")
    modes = parser.add_mutually_exclusive_group()
    for mode in ("--setup", "--shared", "--cleanup"):
        modes.add_argument(mode, action="store_true")
    options = parser.parse_args()
    if options.build is None and not options.list:
        print(__doc__, file=sys.stderr)
        return 2
    for pattern in options.patterns or []:
        try:
            re.compile(pattern)
        except re.error as error:
            print(f"e2e: -k {pattern}: {error}", file=sys.stderr)
            return 2
    started = time.monotonic()
    env = Environment(options.build or ".")
    suite = Suite(env)
    unknown = [name for name in options.names if name not in {known for known, _ in suite.cases()}]
    if unknown:
        print(f"e2e: --case: no case named {', '.join(map(repr, unknown))}", file=sys.stderr)
        return 2
    chosen = suite.chosen(options.patterns, options.names)
    if options.cleanup:
        env.remove()
        return 0
    if options.list:
        for name, _ in chosen:
            print(name)
        return 0
    for program in (env.exe, env.robot_exe):
        if not os.path.isfile(program):
            print(f"0 passed, 1 failed (missing {program})")
            return 1
    if options.setup:
        try:
            env.start()
        finally:
            env.stop()
        print(f"e2e: prefix ready in {env.prefix} ({time.monotonic() - started:.0f} s)")
        return 0
    if not chosen:
        print(f"no case matches {' or '.join((options.patterns or []) + options.names)}")
    results = []
    try:
        env.start(shared=options.shared)
        for name, body in chosen:
            run_case(results, name, body)
    finally:
        env.stop()
    status = summary(results, f"screenshots: {env.shots}; {time.monotonic() - started:.0f} s")
    return 77 if chosen and not results else status


if __name__ == "__main__":
    sys.exit(main())
