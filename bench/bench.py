#!/usr/bin/env python3
"""The benchmark behind bench/run: KARAWAKU.EXE under Wine + Xvfb and the
native build over the core, each beside its floor and its peers, on
generated trees of 2,000 and 20,000 folders. Benchmark side: it knows the
program only through its dialogs, its files and its folders.
  usage: bench/bench.py NATIVE_BUILD WIN_BUILD RUNS
         bench/bench.py --pane NATIVE_BUILD RUNS   (the tmux pane's sides only)
         bench/bench.py linux NATIVE_BUILD DATA_FOLDER RUNS   (karawaku on Linux trees alone, printed)
Writes docs/performance.md and docs/performance.png (--pane and linux: print
the medians, write nothing); asserts no time.
"""
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import history_files  # noqa: E402
import wine_session  # noqa: E402
from checks import CheckFailed, check, equal  # noqa: E402
from texts import DESTINATION_TITLE, HISTORY_COUNT, HISTORY_LIST, PARENT_CAPTION, REMOVAL_LOG, SOURCE_TITLE  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (2000, 20000)
IDOK, IDNO = "1", "7"


# ---------------------------------------------------------------- the trees

# Japanese names: half of them hold a character whose second CP932 byte is 5C.
WITH_5C = "ソ表能十申予構貼"
PLAIN_JA = "フォルダ資料写真東京大阪年月日記録"
HALF_WIDTH = "ｶﾀﾛｸﾞｱｲｳ"
for _c in WITH_5C:
    assert _c.encode("cp932")[1] == 0x5C


def generate(count, seed):
    """Deterministic tree: relative paths (tuples of names), at most 201
    subfolders per folder and 21 levels; one full chain and one full folder."""
    rng = random.Random(seed)
    children = {(): []}
    depth = {(): -1}
    made = []

    def name_for(parent, index):
        roll = rng.random()
        if roll < 0.25:
            name = rng.choice(WITH_5C) + rng.choice(PLAIN_JA) + str(index)
        elif roll < 0.45:
            name = rng.choice(PLAIN_JA) + rng.choice(PLAIN_JA) + str(index)
        elif roll < 0.5:
            name = rng.choice(HALF_WIDTH) + rng.choice(HALF_WIDTH) + str(index)
        else:
            name = rng.choice(("d", "Data", "src", "img", "v", "B")) + str(index)
        return name

    def add(parent):
        path = parent + (name_for(parent, len(children[parent])),)
        children[parent].append(path)
        children[path] = []
        depth[path] = depth[parent] + 1
        made.append(path)
        return path

    node = ()
    for _ in range(21):  # the deepest chain allowed
        node = add(node)
    wide = add(())
    for _ in range(200):  # a folder with 201 subfolders
        add(wide)
    while len(made) < count:
        if rng.random() < 0.6:
            parent = made[-1 - int(rng.random() ** 2 * min(len(made), 400))]
        else:
            parent = rng.choice(made) if rng.random() < 0.9 else ()
        if depth[parent] >= 20 or len(children[parent]) >= 201 or (parent and len(children[parent]) >= 40):
            continue
        add(parent)
    return children


def creation_order(children, parent=()):
    names = sorted(children[parent], key=lambda path: path[-1].encode("cp932"))
    order = list(names)
    for path in names:
        order += creation_order(children, path)
    return order


def build_tree(root, count):
    """Writes the tree once (with files sprinkled in); returns the creation order."""
    children = generate(count, seed=count)
    order = creation_order(children)
    marker = os.path.join(root, f"complete-{count}-v1")
    src = os.path.join(root, "src")
    if not os.path.exists(marker):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(src)
        for index, path in enumerate(order):
            os.mkdir(os.path.join(src, *path))
            if index % 5 == 0:
                name = ("memo.txt", "表示.dat", "ソース.c")[index % 3]
                with open(os.path.join(src, *path, name), "wb") as file:
                    file.write(b"never copied\r\n")
        with open(os.path.join(src, "readme.txt"), "wb") as file:
            file.write(b"a file at the top\r\n")
        open(marker, "w").close()
    longest = max(len("\\".join(path).encode("cp932")) for path in order)
    assert longest <= 200, longest
    return order


def check_copy(dst, order, what):
    equal(history_files.files_below(dst), 0, f"{what}: files copied")
    folders = history_files.folders_on_disk(dst)
    check(folders == {"\\".join(path) for path in order}, f"{what}: folder set differs ({len(folders)})")


def check_empty(dst, what):
    left = len(history_files.folders_on_disk(dst)), history_files.files_below(dst)
    equal(left, (0, 0), f"{what}: folders and files left")


def history_bytes(base, order):
    return history_files.history_list(base + "\\" + "\\".join(path) for path in order)


def check_history(work, base, order, what):
    listing = history_files.read(os.path.join(work, HISTORY_LIST))
    lines = listing.count(b"\r\n")
    check(listing == history_bytes(base, order), f"{what}: history differs ({lines} lines)")
    equal(history_files.read(os.path.join(work, HISTORY_COUNT)), history_files.history_count(len(order)),
          f"{what}: count file")


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


# ---------------------------------------------------------------- running

def timed(command, **kwargs):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        status = subprocess.run(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, **kwargs).returncode
        wall = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        return status, wall, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")


class Wine:
    """Xvfb, a Wine prefix with the font replacement and Managed=N, drive T:."""

    def __init__(self, data):
        self.prefix = os.path.join(data, "prefix")
        self.data = data
        self.xvfb = None

    def start(self):
        self.xvfb, display = wine_session.start_xvfb()
        self.env = wine_session.wine_environment(display, self.prefix)
        fresh_prefix = not os.path.isdir(self.prefix)
        if fresh_prefix:
            wine_session.configure_prefix(self.env)
            subprocess.run(["wineserver", "-w"], env=self.env)
        link = os.path.join(self.prefix, "dosdevices", "t:")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(self.data, link)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.run(["cmd", "/c", "echo"])  # a warm server and font cache before the first figure

    def run(self, command, cwd=None):
        return timed(["wine", *command], env=self.env, cwd=cwd)

    def stop(self):
        if self.xvfb is not None:
            wine_session.stop(self.xvfb, self.env)


class Pane:
    """A tmux pane of a fixed size with a shell in it, on a private server;
    karawaku is started and answered in it as a user would, and rsync is
    typed into the same shell."""
    SIZE = (120, 40)
    SOURCE, PARENT, DEST, CLOSING = "■ 複写したいフォルダ群のある場所は？", "■ 親のフォルダーも複写しますか", "■ 出力先の場所は？", "  終了します"

    def __init__(self, data):
        self.socket = f"bench-{os.getpid()}"
        self.config = os.path.join(data, "tmux.conf")
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        # Typed after each command in the pane: its end, told to the bench.
        self.signal = f"tmux -L {self.socket} wait-for -S bench-done"

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.config, *args], env=self.env,
                                capture_output=True)
        check(result.returncode == 0, f"tmux {' '.join(args)}: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode("utf-8", "replace")

    def start(self):
        with open(self.config, "w") as file:
            file.write("set -g status off\nset -g history-limit 2000\n")
        width, height = self.SIZE
        self.tmux("new-session", "-d", "-s", "bench", "-x", str(width), "-y", str(height),
                  "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color bash --norc --noprofile")
        self.tmux("resize-window", "-t", "bench", "-x", str(width), "-y", str(height))
        self.run_line("true")

    def stop(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env, capture_output=True)

    def lines(self):
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "bench").rstrip("\n").split("\n")]

    def wait(self, condition, what, poll=0.02):
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline:
            if condition(self.lines()):
                return time.perf_counter()
            time.sleep(poll)
        raise CheckFailed(f"tmux pane: waiting for {what}: " + "\n".join(self.lines()[-10:]))

    def wait_last(self, text):
        return self.wait(lambda lines: [line for line in lines if line][-1:] == [text], repr(text))

    def wait_line(self, text, poll=0.02):
        return self.wait(lambda lines: any(line.startswith(text) for line in lines), repr(text), poll)

    def keys(self, *keys, literal=False):
        self.tmux("send-keys", "-t", "bench", *(["-l"] if literal else []), *keys)

    def run_line(self, command):
        """Types command into the shell; returns the seconds from its Enter to its end."""
        self.tmux("send-keys", "-t", "bench", "clear", "Enter")
        self.keys(f"{command}; {self.signal}", literal=True)
        start = time.perf_counter()
        self.keys("Enter")
        self.tmux("wait-for", "bench-done")
        return time.perf_counter() - start

    def karawaku(self, program, work, src, dst):
        """Starts karawaku in work and answers its three questions; the seconds
        from the Enter of the last answer to the closing line."""
        self.tmux("send-keys", "-t", "bench", "clear", "Enter")
        self.keys(f"cd '{work}' && '{program}'; {self.signal}", literal=True)
        self.keys("Enter")
        self.wait_line(self.SOURCE)
        self.wait_last(">")
        self.keys(src, literal=True)
        self.keys("Enter")
        self.wait_line(self.PARENT)
        self.wait_last("  はい[Y] いいえ[N] >")
        self.keys("n")
        self.wait_line(self.DEST)
        self.wait_last(">")
        self.keys(dst, literal=True)
        start = time.perf_counter()
        self.keys("Enter")
        end = self.wait_line(self.CLOSING, poll=0.005)
        self.wait_last("  OK[Enter] >")
        self.keys("Enter")
        self.tmux("wait-for", "bench-done")
        return end - start


def peak_kb(pid):
    """VmHWM of the program's process (Wine runs it in the process it started)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Bench:
    def __init__(self, native_build, win_build, runs):
        self.native = os.path.abspath(native_build)
        self.win = os.path.abspath(win_build)
        self.runs = runs
        self.commit = commit()  # taken before the runs, which take minutes
        self.data = os.path.join(os.path.abspath(win_build), "bench-data")
        self.samples = {}  # (size, name) -> [seconds]
        self.memory = {}   # (size, name) -> [kB]
        self.panel = []

    def add(self, size, name, seconds):
        self.samples.setdefault((size, name), []).append(seconds)

    def add_memory(self, size, name, kb):
        if kb:
            self.memory.setdefault((size, name), []).append(kb)

    def pilot(self, *args):
        status, _, out, err = self.wine.run([os.path.join(self.win, "bench", "bench_pilot.exe"), *args])
        check(status == 0, f"pilot {args[0]}: {err.strip()}")
        return out.strip()

    # ---- KARAWAKU.EXE, driven through its dialogs
    def karawaku(self, work, answer):
        """Runs KARAWAKU.EXE in work: answer() drives its dialogs up to the closing
        box and returns the seconds it timed. Returns them and the peak memory."""
        process = subprocess.Popen(["wine", os.path.join(self.win, "KARAWAKU.EXE")], cwd=work, env=self.wine.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            seconds = answer()
            kb = peak_kb(process.pid)
            self.pilot("press", "-", IDOK)
            check(process.wait(30) == 0, "KARAWAKU.EXE exit code")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return seconds, kb

    def karawaku_replicate(self, size, order, tree):
        work, dst = os.path.join(self.data, "work"), os.path.join(self.data, "dst")
        fresh(work)
        fresh(dst)

        def answer():
            self.pilot("answer", SOURCE_TITLE, IDOK, f"T:\\{tree}\\src\\DUMMY")
            self.pilot("press", PARENT_CAPTION, IDNO)
            return float(self.pilot("timed", DESTINATION_TITLE, "T:\\dst\\DUMMY"))

        seconds, kb = self.karawaku(work, answer)
        check_history(work, "T:\\dst", order, "KARAWAKU.EXE")
        check_copy(dst, order, "KARAWAKU.EXE")
        self.add(size, "wine_karawaku", seconds)
        self.add_memory(size, "wine_karawaku", kb)

    def karawaku_remove(self, size, order):
        work, dst = os.path.join(self.data, "work"), os.path.join(self.data, "dst")
        seconds, kb = self.karawaku(work, lambda: float(self.pilot("timed", SOURCE_TITLE, "000")))
        check_empty(dst, "KARAWAKU.EXE removal")
        check(not os.path.exists(os.path.join(work, REMOVAL_LOG)), "KARAWAKU.EXE removal wrote a failure log")
        check_history(work, "T:\\dst", order, "history after the removal")
        self.add(size, "wine_karawaku_remove", seconds)
        self.add_memory(size, "wine_karawaku_remove", kb)

    def wine_floor(self, size, order, tree):
        dst = os.path.join(self.data, "dst")
        fresh(dst)
        floor = os.path.join(self.win, "bench", "bench_floor_win32.exe")
        status, wall, out, err = self.wine.run([floor, "create", f"T:\\{tree}\\src", "T:\\dst"])
        seconds, made, failed = out.split()
        check(status == 0 and int(made) == len(order) and failed == "0", f"Win32 floor: {out} {err}")
        check_copy(dst, order, "Win32 floor")
        self.add(size, "wine_floor", float(seconds))
        self.add(size, "wine_floor_process", wall)
        with open(os.path.join(self.data, "floor-list.txt"), "wb") as file:
            file.write(history_bytes("T:\\dst", order))
        status, wall, out, err = self.wine.run([floor, "remove", "T:\\floor-list.txt"])
        seconds, removed, failed = out.split()
        check(status == 0 and int(removed) == len(order) and failed == "0", f"Win32 removal floor: {out} {err}")
        check_empty(dst, "Win32 removal floor")
        self.add(size, "wine_floor_remove", float(seconds))

    def xcopy(self, size, order, tree):
        dst = os.path.join(self.data, "dst")
        fresh(dst)
        status, wall, out, err = self.wine.run(["xcopy", f"T:\\{tree}\\src", "T:\\dst", "/T", "/E", "/I"])
        check(status == 0, f"xcopy: {status} {err.strip()}")
        check_copy(dst, order, "xcopy")
        self.add(size, "wine_xcopy", wall)

    # ---- the native build
    def native_karawaku(self, size, order, tree):
        work, dst = os.path.join(self.data, "nwork"), os.path.join(self.data, "dst")
        fresh(work)
        fresh(dst)
        driver = os.path.join(self.native, "bench", "bench_native")
        z = lambda path: "Z:" + path.replace("/", "\\")
        status, _, out, err = timed([driver, "replicate", z(os.path.join(self.data, tree, "src")), z(dst), work])
        check(status == 0, f"native driver: {status} {err}")
        seconds, peak, start, _ = out.split()
        check_history(work, z(dst), order, "native KARAWAKU")
        check_copy(dst, order, "native KARAWAKU")
        self.add(size, "native_karawaku", float(seconds))
        self.add_memory(size, "native_karawaku", int(peak))
        self.add_memory(size, "native_start", int(start))
        status, _, out, err = timed([driver, "remove", work])
        check(status == 0, f"native driver removal: {status} {err}")
        seconds, peak, _, _ = out.split()
        check_empty(dst, "native KARAWAKU removal")
        self.add(size, "native_karawaku_remove", float(seconds))
        self.add_memory(size, "native_karawaku_remove", int(peak))
        self.history_size = os.path.getsize(os.path.join(work, HISTORY_LIST))

    def native_floor(self, size, order, tree):
        dst = os.path.join(self.data, "dst")
        fresh(dst)
        floor = os.path.join(self.native, "bench", "bench_floor_posix")
        status, _, out, err = timed([floor, "create", os.path.join(self.data, tree, "src"), dst])
        seconds, made, _ = out.split()
        check(status == 0 and int(made) == len(order), f"native floor: {out} {err}")
        check_copy(dst, order, "native floor")
        self.add(size, "native_floor", float(seconds))
        fresh(dst)
        status, _, out, err = timed([floor, "handles", os.path.join(self.data, tree, "src"), dst])
        seconds, made, _ = out.split()
        check(status == 0 and int(made) == len(order), f"native handle floor: {out} {err}")
        check_copy(dst, order, "native handle floor")
        self.add(size, "native_floor_handles", float(seconds))
        listing = os.path.join(self.data, "native-list.txt")
        with open(listing, "w", encoding="utf-8") as file:
            file.writelines(os.path.join(dst, *path) + "\n" for path in order)
        status, _, out, err = timed([floor, "remove", listing])
        seconds, removed, _ = out.split()
        check(status == 0 and int(removed) == len(order), f"native removal floor: {out} {err}")
        check_empty(dst, "native removal floor")
        self.add(size, "native_floor_remove", float(seconds))

    def rsync(self, size, order, tree):
        dst = os.path.join(self.data, "dst")
        fresh(dst)
        status, wall, _, err = timed(["rsync", "-a", "-f+ */", "-f- *", os.path.join(self.data, tree, "src") + "/",
                                      dst + "/"])
        check(status == 0, f"rsync: {err}")
        check_copy(dst, order, "rsync")
        self.add(size, "native_rsync", wall)

    # ---- karawaku as a user starts it, in a tmux pane, beside rsync there
    def bare_tree(self, size, tree):
        """The same folders without any file, made once."""
        bare = os.path.join(self.data, f"{tree}-bare")
        marker = os.path.join(self.data, f"{tree}-bare-complete")
        if not os.path.exists(marker):
            fresh(bare)
            status, _, _, err = timed(["rsync", "-a", "-f+ */", "-f- *", os.path.join(self.data, tree, "src") + "/",
                                       bare + "/"])
            check(status == 0, f"rsync for the bare tree: {err}")
            open(marker, "w").close()
        return bare

    def tmux_karawaku(self, size, order, tree):
        work, dst = os.path.join(self.data, "twork"), os.path.join(self.data, "dst")
        fresh(work)
        fresh(dst)
        bare = self.bare_tree(size, tree)
        seconds = self.pane.karawaku(os.path.join(self.native, "karawaku"), work, bare, dst)
        check_history(work, "Z:" + dst.replace("/", "\\"), order, "karawaku in tmux")
        check_copy(dst, order, "karawaku in tmux")
        self.add(size, "tmux_karawaku", seconds)

    def tmux_rsync(self, size, order, tree, flags="-a", name="tmux_rsync"):
        dst = os.path.join(self.data, "dst")
        fresh(dst)
        bare = self.bare_tree(size, tree)
        seconds = self.pane.run_line(f"rsync {flags} -f'+ */' -f'- *' '{bare}/' '{dst}/'")
        check_copy(dst, order, f"rsync {flags} in tmux")
        self.add(size, name, seconds)

    def tmux_karawaku_verbose(self, size, order, tree):
        """karawaku -v with arguments, typed into the pane: every folder listed."""
        work, dst = os.path.join(self.data, "twork"), os.path.join(self.data, "dst")
        fresh(work)
        fresh(dst)
        bare = self.bare_tree(size, tree)
        program = os.path.join(self.native, "karawaku")
        seconds = self.pane.run_line(f"cd '{work}' && '{program}' -v '{bare}' '{dst}'")
        check_history(work, "Z:" + dst.replace("/", "\\"), order, "karawaku -v in tmux")
        check_copy(dst, order, "karawaku -v in tmux")
        self.add(size, "tmux_karawaku_v", seconds)

    def pane_sides(self, size, order, tree):
        return [lambda: self.tmux_karawaku(size, order, tree), lambda: self.tmux_rsync(size, order, tree),
                lambda: self.tmux_karawaku_verbose(size, order, tree),
                lambda: self.tmux_rsync(size, order, tree, "-av", "tmux_rsync_v")]

    def run_pane(self):
        """The pane's sides alone, without Wine: printed, not written."""
        os.makedirs(self.data, exist_ok=True)
        self.orders = {size: build_tree(os.path.join(self.data, f"tree{size}"), size) for size in SIZES}
        self.pane = Pane(self.data)
        self.pane.start()
        try:
            for size in SIZES:
                for run in range(self.runs):
                    sides = self.pane_sides(size, self.orders[size], f"tree{size}")
                    for side in (reversed(sides) if run % 2 else sides):
                        side()
        finally:
            self.pane.stop()
        shutil.rmtree(os.path.join(self.data, "dst"), ignore_errors=True)
        for size in SIZES:
            for name in ("tmux_karawaku", "tmux_rsync", "tmux_karawaku_v", "tmux_rsync_v"):
                print(f"{size} {name}: {spread(self.samples[(size, name)])} s")
            print(f"{size} karawaku -v ÷ rsync -av in the pane: {ratio(self, size, 'tmux_karawaku_v', 'tmux_rsync_v'):.2f}")

    def panel_cost(self):
        lines = os.path.join(self.data, "panel-lines.txt")
        with open(lines, "wb") as file:
            file.write(history_bytes("T:\\dst", self.orders[SIZES[-1]]))
        for _ in range(3):
            status, _, out, err = self.wine.run([os.path.join(self.win, "bench", "bench_panel.exe"),
                                                 "T:\\panel-lines.txt", "5000"])
            check(status == 0, f"panel bench: {status} {err}")
            self.panel.append(dict(line.split("=", 1) for line in out.split()))

    def run(self):
        os.makedirs(self.data, exist_ok=True)
        self.orders = {size: build_tree(os.path.join(self.data, f"tree{size}"), size) for size in SIZES}
        self.wine = Wine(self.data)
        self.wine.start()
        self.pane = Pane(self.data)
        self.pane.start()
        try:
            for size in SIZES:
                tree = f"tree{size}"
                order = self.orders[size]
                for run in range(self.runs):
                    wine_sides = [lambda: (self.karawaku_replicate(size, order, tree), self.karawaku_remove(size, order)),
                                  lambda: self.wine_floor(size, order, tree),
                                  lambda: self.xcopy(size, order, tree)]
                    native_sides = [lambda: self.native_karawaku(size, order, tree),
                                    lambda: self.native_floor(size, order, tree),
                                    lambda: self.rsync(size, order, tree),
                                    *self.pane_sides(size, order, tree)]
                    if run % 2:
                        wine_sides.reverse()
                        native_sides.reverse()
                    for side in wine_sides + native_sides:
                        side()
                    print(f"  {size} folders, run {run + 1} of {self.runs}: "
                          f"KARAWAKU.EXE {self.samples[(size, 'wine_karawaku')][-1]:.2f} s, "
                          f"floor {self.samples[(size, 'wine_floor')][-1]:.2f} s", flush=True)
                self.history_sizes = getattr(self, "history_sizes", {})
                self.history_sizes[size] = self.history_size
            self.panel_cost()
            self.linux = linux_trees(self.native, self.data, min(self.runs, 3))
        finally:
            self.wine.stop()
            self.pane.stop()
        shutil.rmtree(os.path.join(self.data, "dst"), ignore_errors=True)


# ---------------------------------------------------------------- Linux trees

LINUX_SIZES = (20000, 200000)


def build_linux_tree(root, count):
    """A tree beyond the Windows program's limits, written once: a folder of
    1,500 subfolders, a chain of 40 levels, the rest 250 folders of up to 800
    subfolders each; ASCII names, no files. Returns the relative paths."""
    paths = ["wide"] + [f"wide/{n:04}" for n in range(1500)]
    chain = "deep"
    for level in range(40):
        paths.append(chain)
        chain += f"/{level:02}"
    top = 0
    while len(paths) < count:
        parent = f"t{top:03}"
        paths.append(parent)
        paths += [f"{parent}/s{n:03}" for n in range(min(800, count - len(paths)))]
        top += 1
    paths = paths[:count]
    src = os.path.join(root, "src")
    marker = os.path.join(root, f"complete-{count}-v1")
    if not os.path.exists(marker):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(src)
        for path in paths:  # each after the folder that holds it
            os.mkdir(os.path.join(src, path))
        open(marker, "w").close()
    return {path.replace("/", "\\") for path in paths}


def timed_peak(command, cwd=None):
    """Seconds of wall time and peak RSS (kB) of one process: its VmHWM, read
    until it ends (memory flat, the last reading is the peak). Not ru_maxrss,
    which keeps the forking Python's size from before the exec."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = 0
    while child.poll() is None:
        peak = max(peak, peak_kb(child.pid) or 0)
        time.sleep(0.01)
    seconds = time.perf_counter() - start
    err = child.stderr.read().decode("utf-8", errors="replace")
    child.stderr.close()
    return child.returncode, seconds, peak, err


def linux_trees(native, data, runs):
    """karawaku (the terminal program, -q) and rsync dirs-only on trees beyond
    the Windows limits: {(size, name): [seconds]}, {(size, name): [kB]}."""
    samples, memory = {}, {}
    program = os.path.join(native, "karawaku")
    for size in LINUX_SIZES:
        root = os.path.join(data, f"linux{size}")
        expected = build_linux_tree(root, size)
        src, dst, work = os.path.join(root, "src"), os.path.join(data, "ldst"), os.path.join(data, "lwork")
        for run in range(runs):
            sides = [("karawaku", [program, "-q", src, dst], work), ("rsync", ["rsync", "-a", "-f+ */", "-f- *",
                                                                               src + "/", dst + "/"], None)]
            if run % 2:
                sides.reverse()
            for name, command, cwd in sides:
                fresh(dst)
                fresh(work)
                status, seconds, kb, err = timed_peak(command, cwd)
                check(status == 0, f"{name} on {size} folders: {status} {err}")
                check(history_files.folders_on_disk(dst) == expected, f"{name} on {size} folders: folder set differs")
                samples.setdefault((size, name), []).append(seconds)
                memory.setdefault((size, name), []).append(kb)
            print(f"  Linux tree of {size} folders, run {run + 1} of {runs}: karawaku "
                  f"{samples[(size, 'karawaku')][-1]:.2f} s, rsync {samples[(size, 'rsync')][-1]:.2f} s", flush=True)
    shutil.rmtree(os.path.join(data, "ldst"), ignore_errors=True)
    return samples, memory


def linux_report(samples, memory):
    small, large = LINUX_SIZES
    lines = ["## karawaku on Linux trees", "",
             "`karawaku -q SRC DST` (any depth and width, Linux's PATH_MAX) and `rsync -a -f'+ */' -f'- *'` on",
             "generated trees beyond the Windows program's limits: a folder of 1,500 subfolders, a chain of 40",
             "levels, the rest folders of 800; no files. Each run is checked: both make the source's folder set.",
             "Whole processes; peak RSS is the process's VmHWM, read while it runs.", "",
             f"| what | {small} folders | {large} folders | {large} ÷ {small} |", "|---|---|---|---|"]
    for name, label in (("karawaku", "karawaku, seconds"), ("rsync", "rsync dirs-only, seconds")):
        values = [med(samples[(size, name)]) for size in LINUX_SIZES]
        lines.append(f"| {label} | {spread(samples[(small, name)])} | {spread(samples[(large, name)])} | "
                     f"{values[1] / values[0]:.2f} |")
    ratios = [med(samples[(size, "karawaku")]) / med(samples[(size, "rsync")]) for size in LINUX_SIZES]
    lines.append(f"| karawaku ÷ rsync | {ratios[0]:.2f} | {ratios[1]:.2f} | |")
    for name, label in (("karawaku", "karawaku, peak RSS kB"), ("rsync", "rsync, peak RSS kB (the process started)")):
        peak = [med(memory[(size, name)]) for size in LINUX_SIZES]
        lines.append(f"| {label} | {peak[0]:.0f} | {peak[1]:.0f} | {peak[1] / peak[0]:.2f} |")
    return lines + [""]


# ---------------------------------------------------------------- the report

def med(values):
    return statistics.median(values)


def spread(values):
    return f"{med(values):.3f} ({min(values):.3f}–{max(values):.3f})"


def commit():
    """The commit measured, and whether the tree differed from it."""
    head = subprocess.run(["git", "-C", REPO, "rev-parse", "HEAD"], capture_output=True, text=True).stdout.strip()
    if not head:
        return "no git commit (not a git checkout)"
    changed = subprocess.run(["git", "-C", REPO, "status", "--porcelain", "--untracked-files=no", "--", ".",
                              ":!docs/performance.md", ":!docs/performance.png"],
                             capture_output=True, text=True).stdout.strip()
    return f"commit {head}" + (" with changes not committed" if changed else "")


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    rsync = subprocess.run(["rsync", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return [f"nproc {os.cpu_count()}", f"CPU {cpu}", f"{wine}", f"{platform.system()} {platform.release()}",
            rsync.strip(), time.strftime("%Y-%m-%d")]


LABELS = [
    ("wine_karawaku", "KARAWAKU.EXE replication (OK in the destination dialog → closing box)"),
    ("wine_floor", "Win32 floor: FindFirstFileA + CreateDirectoryA walk (in-process)"),
    ("wine_floor_process", "Win32 floor, whole process"),
    ("wine_xcopy", "Wine `xcopy SRC DST /T /E /I`, whole process"),
    ("wine_karawaku_remove", "KARAWAKU.EXE removal (OK with \"000\" → closing box)"),
    ("wine_floor_remove", "Win32 floor: RemoveDirectoryA loop over the same list"),
    ("native_karawaku", "native build: Program over PosixPlatform + ScriptedShell"),
    ("native_floor", "native floor: opendir/readdir + mkdir walk"),
    ("native_floor_handles", "native floor through open folders: openat + getdents64 + mkdirat walk"),
    ("native_rsync", "`rsync -a -f'+ */' -f'- *'`, whole process"),
    ("native_karawaku_remove", "native build, removal"),
    ("native_floor_remove", "native floor: rmdir loop over the same list"),
    ("tmux_karawaku", "`karawaku` in a tmux pane 120 × 40, tree without files (Enter of the last answer → closing line)"),
    ("tmux_rsync", "`rsync -a -f'+ */' -f'- *'` typed into the same pane, same tree (Enter → its end)"),
    ("tmux_karawaku_v", "`karawaku -v SRC DST` typed into the same pane: every folder listed (Enter → its end)"),
    ("tmux_rsync_v", "`rsync -av -f'+ */' -f'- *'` typed into the same pane: every folder listed (Enter → its end)"),
]


def ratio(bench, size, top, bottom):
    return med(bench.samples[(size, top)]) / med(bench.samples[(size, bottom)])


def plot(bench, path):
    data = os.path.join(bench.data, "plot.dat")
    names = ["wine_karawaku", "wine_floor", "wine_xcopy", "wine_karawaku_remove", "wine_floor_remove",
             "native_karawaku", "native_floor", "native_rsync", "tmux_karawaku", "tmux_rsync"]
    with open(data, "w") as file:
        for size in SIZES:
            file.write(f"{size} " + " ".join(f"{med(bench.samples[(size, n)]):.6f}" for n in names) + "\n")
    titles = ["KARAWAKU.EXE (Wine)", "CreateDirectoryA floor (Wine)", "xcopy /T /E /I (Wine)",
              "KARAWAKU.EXE removal (Wine)", "RemoveDirectoryA floor (Wine)", "KARAWAKU native",
              "mkdir floor (native)", "rsync (native)", "karawaku in tmux", "rsync in tmux"]
    plots = ", ".join(f"'{data}' using 1:{i + 2} with linespoints lw 2 title '{t}'" for i, t in enumerate(titles))
    script = (f"set terminal pngcairo size 900,600 font 'Sans,10'; set output '{path}';"
              "set logscale xy; set xlabel 'folders'; set ylabel 'seconds (median)';"
              "set xrange [1500:27000]; set key outside right; set grid;"
              f"set title 'Time against folders'; plot {plots}")
    subprocess.run(["gnuplot", "-e", script], check=True)


def report(bench, doc, png):
    small, large = SIZES
    lines = ["# Performance", "",
             "Generated by `bench/run` (it asserts no time). Trees of 2,000 and 20,000 folders, at most 201",
             "subfolders per folder, 21 levels, half the names Japanese in CP932 (ソ, 表 and others with the",
             "second byte 5C), files in every fifth folder that must not be copied. Every run is checked: the",
             "folder set at the destination equals the source's, no file was copied, the history holds one line",
             "per folder (byte for byte) and the removal leaves nothing. The sides alternate in each run.",
             f"Medians of {bench.runs} runs, in seconds, with min–max.", "",
             f"Measured on {bench.commit}.", "",
             "Machine: " + "; ".join(machine()) + ".", "", "## Times", "",
             f"| what | {small} folders | {large} folders |", "|---|---|---|"]
    for key, label in LABELS:
        lines.append(f"| {label} | {spread(bench.samples[(small, key)])} | {spread(bench.samples[(large, key)])} |")

    def row(label, top, bottom, target=None):
        values = [ratio(bench, size, top, bottom) for size in SIZES]
        verdict = "" if target is None else (" met" if all(v <= target for v in values) else " **missed**")
        goal = "" if target is None else f"≤ {target}{verdict}"
        lines.append(f"| {label} | {values[0]:.2f} | {values[1]:.2f} | {goal} |")

    lines += ["", "## Ratios (medians of the same run)", "",
              f"| ratio | {small} | {large} | target |", "|---|---|---|---|"]
    row("a. KARAWAKU.EXE ÷ CreateDirectoryA floor", "wine_karawaku", "wine_floor", 1.3)
    row("a. KARAWAKU.EXE ÷ xcopy (whole process)", "wine_karawaku", "wine_xcopy")
    row("xcopy ÷ floor (both whole process)", "wine_xcopy", "wine_floor_process")
    row("b. KARAWAKU.EXE removal ÷ RemoveDirectoryA floor", "wine_karawaku_remove", "wine_floor_remove", 1.3)
    row("c. native KARAWAKU ÷ native mkdir floor", "native_karawaku", "native_floor", 1.2)
    row("c. native KARAWAKU ÷ native floor through open folders", "native_karawaku", "native_floor_handles", 1.2)
    row("c. native KARAWAKU ÷ rsync", "native_karawaku", "native_rsync")
    row("rsync ÷ native floor", "native_rsync", "native_floor")
    row("native removal ÷ rmdir floor", "native_karawaku_remove", "native_floor_remove")
    row("d. karawaku in a tmux pane ÷ rsync in the same pane", "tmux_karawaku", "tmux_rsync", 1.0)
    row("e. karawaku -v in a tmux pane ÷ rsync -av in the same pane", "tmux_karawaku_v", "tmux_rsync_v", 1.0)

    lines += ["", "## Scaling", "", "Each program's ratio to its floor (or peer) at the larger tree over the same at the smaller.",
              "", f"| what | ratio at {small} | ratio at {large} | {large} ÷ {small} | target |", "|---|---|---|---|---|"]
    for label, top, bottom in (("KARAWAKU.EXE replication ÷ CreateDirectoryA floor", "wine_karawaku", "wine_floor"),
                               ("KARAWAKU.EXE removal ÷ RemoveDirectoryA floor", "wine_karawaku_remove",
                                "wine_floor_remove"),
                               ("native build ÷ mkdir floor", "native_karawaku", "native_floor"),
                               ("karawaku in tmux ÷ rsync in tmux", "tmux_karawaku", "tmux_rsync")):
        values = [ratio(bench, size, top, bottom) for size in SIZES]
        scaling = values[1] / values[0]
        lines.append(f"| {label} | {values[0]:.2f} | {values[1]:.2f} | {scaling:.2f} | ≤ 1.1 "
                     f"{'met' if scaling <= 1.1 else '**missed**'} |")

    lines += ["", "## Time per folder and memory", "",
              f"| what | {small} | {large} | {large} ÷ {small} | target |", "|---|---|---|---|---|"]
    for key, label in (("wine_karawaku", "KARAWAKU.EXE, µs per folder"),
                       ("wine_karawaku_remove", "KARAWAKU.EXE removal, µs per folder"),
                       ("native_karawaku", "native KARAWAKU, µs per folder"),
                       ("native_karawaku_remove", "native removal, µs per folder")):
        per = [med(bench.samples[(size, key)]) / size * 1e6 for size in SIZES]
        verdict = "met" if per[1] / per[0] <= 1.15 else "**missed**"
        lines.append(f"| {label} | {per[0]:.1f} | {per[1]:.1f} | {per[1] / per[0]:.2f} | ≤ 1.15 {verdict} |")
    for key, label, list_bytes in (("wine_karawaku", "KARAWAKU.EXE replication, peak RSS kB (VmHWM)", False),
                                   ("wine_karawaku_remove", "KARAWAKU.EXE removal, peak RSS kB (VmHWM)", True),
                                   ("native_karawaku", "native replication, peak RSS kB (VmHWM)", False),
                                   ("native_karawaku_remove", "native removal, peak RSS kB (VmHWM)", True)):
        if not all((size, key) in bench.memory for size in SIZES):
            continue
        peak = [med(bench.memory[(size, key)]) for size in SIZES]
        extra = 0.0
        note = "≤ 1.15 × (" + str(small) + ")"
        if list_bytes:
            # The removal list: the history's bytes plus one string object a line.
            extra = (bench.history_sizes[large] + 32 * large) / 1024
            note += f" + list {extra:.0f} kB"
        verdict = "met" if peak[1] <= 1.15 * peak[0] + extra else "**missed**"
        lines.append(f"| {label} | {peak[0]:.0f} | {peak[1]:.0f} | {peak[1] / peak[0]:.2f} | {note} {verdict} |")

    if bench.panel:
        take = lambda key: med([float(p[key]) for p in bench.panel])
        lines += ["", "## The panel under Wine + Xvfb", "",
                  "`bench_panel` feeds KARAWAKU.EXE's own window, panel painter and shell the 20,000 paths of",
                  "the history, 5,000 progress lines in the scrolling phase, as the item writer sends them (the",
                  "item \" \", then the path with CR LF, each through PutPanelText), with one yield point a line",
                  "(messages processed every eleventh line); median of 3. The grid takes every line; the window",
                  "is given the rows that changed at most once a frame (15 ms), from an off-screen bitmap.", "",
                  "| what | figure | target |", "|---|---|---|",
                  f"| µs per progress line in the scrolling phase | {take('us_per_line'):.1f} | ≤ 30 "
                  f"{'met' if take('us_per_line') <= 30 else '**missed**'} |",
                  f"| µs per progress line with a yield point's message processing every line (the "
                  f"replication's rate: about eleven yield points a folder) | "
                  f"{take('us_per_line_pump_every_line'):.1f} | |",
                  f"| the same, the processing asking PeekMessageA (PM_NOREMOVE) first | {take('us_per_line_peek'):.1f} | |",
                  f"| the same, asking GetQueueStatus(QS_ALLINPUT) first (the program's way) | "
                  f"{take('us_per_line_queue_status'):.1f} | |",
                  f"| the same, asking MsgWaitForMultipleObjectsEx with a zero wait first | "
                  f"{take('us_per_line_msgwait'):.1f} | |",
                  f"| µs per bare TabbedTextOutA of the same text, for scale | {take('bare_text_us_per_line'):.1f} | |",
                  f"| frames; lines per frame; rows drawn per frame | {take('frames'):.0f}; "
                  f"{take('lines_per_frame'):.1f}; {take('rows_per_frame'):.1f} | |",
                  f"| WM_PAINT during the lines; invalid area left | {take('paints_during_lines'):.0f}; "
                  f"{take('invalid_after'):.0f} | 0; 0 |"]

    if getattr(bench, "linux", None):
        lines += [""] + linux_report(*bench.linux)
    lines += ["", "## Plot", "", "![Time against folders](performance.png)", ""]
    lines += ["Where the time goes, profiled by hand on earlier commits: [bench/findings.md](../bench/findings.md).", ""]
    lines += ["## Running it", "", "    bench/run [RUNS]     # default 5 runs; about 10 minutes at 5, and about 20 more for",
              "                         # the Linux trees (3 runs; most of it making and removing 200,000 folders)",
              "    bench/bench.py linux build/native DATA_FOLDER RUNS   # the Linux trees alone, printed", "",
              "It installs what the build needs (scripts/install-deps) and, for itself only, rsync and",
              "gnuplot-nox; it builds build/bench-native and build/bench-win with KARAWAKU_BENCH=ON, starts its",
              "own Xvfb and Wine prefix (font replacement, `Managed=N`), and rewrites this page and its plot.", ""]
    with open(doc, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))
    plot(bench, png)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "linux":
        # The Linux trees alone, printed: bench/bench.py linux NATIVE_BUILD DATA_FOLDER RUNS
        print("\n".join(linux_report(*linux_trees(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                                                             int(sys.argv[4])))))
        return 0
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "--pane":
        bench = Bench(sys.argv[2], sys.argv[2], int(sys.argv[3]))
        try:
            bench.run_pane()
        except CheckFailed as wrong:
            print(f"bench: a run gave a wrong result: {wrong}", file=sys.stderr)
            return 1
        return 0
    bench = Bench(sys.argv[1], sys.argv[2], int(sys.argv[3]))
    started = time.monotonic()
    try:
        bench.run()
    except CheckFailed as wrong:
        print(f"bench: a run gave a wrong result, no figures written: {wrong}", file=sys.stderr)
        return 1
    os.makedirs(os.path.join(REPO, "docs"), exist_ok=True)
    report(bench, os.path.join(REPO, "docs", "performance.md"), os.path.join(REPO, "docs", "performance.png"))
    print(f"docs/performance.md and docs/performance.png written ({time.monotonic() - started:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
