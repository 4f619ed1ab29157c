"""One history for both front ends: KARAWAKU.EXE under Wine (driven by the
robot of the end-to-end suite, tests/e2e/) and karawaku in tmux hand the
creation history to each other through the same working directory. Both
write CP932 and Z:\\ paths, so either removes what the other created. Test
side of the seam; used by tests/terminal/run.
"""
import importlib
import os
import shutil
import signal
import subprocess
import sys

from support import DEST, PARENT, SOURCE, TREE, check, creation_order, equal, folders_on_disk, history_count, \
    history_list, make_tree, panel_texts, read, until, z_form, LIST, COUNT, LOG

# A tree long enough that the first run is still going when it is held.
LONG = {f"d{top:03}": {f"e{sub:03}": {} for sub in range(100)} for top in range(100)}
TOOL_ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
E2E = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e", "e2e.py")


class Held:
    """A process stopped with SIGSTOP, continued when the block ends."""

    def __init__(self, pid):
        self.pid = pid

    def __enter__(self):
        os.kill(self.pid, signal.SIGSTOP)
        return self

    def __exit__(self, *failure):
        os.kill(self.pid, signal.SIGCONT)
        return False


class CrossHistory:
    def __init__(self, suite, windows_build):
        self.suite = suite
        self.build = os.path.abspath(windows_build)
        self.e2e = None
        self.env = None

    def unavailable(self):
        """Why the cases cannot run here, or None."""
        for program in ("wine", "Xvfb"):
            if shutil.which(program) is None:
                return f"{program} is not installed"
        for path in (os.path.join(self.build, "KARAWAKU.EXE"), os.path.join(self.build, "tests", "e2e", "e2e_robot.exe"),
                     E2E):
            if not os.path.isfile(path):
                return f"missing {path}"
        sys.path.insert(0, os.path.dirname(E2E))
        module = importlib.import_module("e2e")
        missing = [name for name in ("Environment", "Run", "SOURCE", "PARENT", "DEST", "IDYES", "IDNO")
                   if not hasattr(module, name)]
        if missing:
            return f"tests/e2e/e2e.py lacks {', '.join(missing)}"
        self.e2e = module
        return None

    def start(self):
        env = self.e2e.Environment(self.build)
        # Wine's files stay in this suite's scratch folder, apart from the
        # cases: drive T: (the e2e suite's) must not hold them, so that Wine
        # names the working directory with drive Z:.
        env.out = os.path.join(self.suite.scratch, "wine")
        env.shots = os.path.join(env.out, "screenshots")
        env.scratch = os.path.join(env.out, "scratch")
        env.prefix = os.path.join(env.out, "prefix")
        env.start()
        self.env = env

    def stop(self):
        if self.env is not None:
            self.env.stop()

    def windows_replication(self, case, root, parent):
        e2e = self.e2e
        run = e2e.Run(self.env, case, os.path.join(root, "work"))
        try:
            run.file_dialog(e2e.SOURCE, z_form(os.path.join(root, "src")) + "\\DUMMY")
            run.press(e2e.PARENT, e2e.IDYES if parent else e2e.IDNO)
            if parent:
                run.input()
            run.file_dialog(e2e.DEST, z_form(os.path.join(root, "dst")) + "\\DUMMY")
            run.finish()
        finally:
            run.kill()

    def windows_removal(self, case, root):
        run = self.e2e.Run(self.env, case, os.path.join(root, "work"))
        try:
            run.file_dialog(self.e2e.SOURCE, "000")
            run.finish()
        finally:
            run.kill()

    def terminal_replication(self, root, parent):
        run = self.suite.start(root)
        try:
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "y" if parent else "n")
            if parent:
                run.wait_last("> src")
                run.keys("Enter")
            run.file_dialog(DEST, "../dst")
            run.finish()
        finally:
            run.close()

    def terminal_removal(self, root):
        run = self.suite.start(root)
        try:
            run.remove_from_prompt()
            return run.finish()
        finally:
            run.close()

    def expected(self, root, parent):
        dst = z_form(os.path.join(root, "dst"))
        base = dst + "\\src" if parent else dst
        return ([base] if parent else []) + creation_order(base, TREE)

    def check_history(self, root, created):
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(read(os.path.join(root, "work", COUNT)), history_count(len(created)), "count file")
        check(len(folders_on_disk(os.path.join(root, "dst"))) == len(created), "folders made",
              sorted(folders_on_disk(os.path.join(root, "dst"))))

    def check_removed(self, root):
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left")
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no failure log")

    def windows_then_terminal(self):
        root = self.suite.case_dir("cross-windows-first")
        make_tree(os.path.join(root, "src"), TREE)
        self.windows_replication("cross-windows-first", root, parent=True)
        created = self.expected(root, parent=True)
        self.check_history(root, created)
        rows = self.terminal_removal(root)
        equal(panel_texts(rows)[:len(created)], [" " + path for path in reversed(created)], "removal rows")
        self.check_removed(root)

    @staticmethod
    def held(process):
        """The process stopped (SIGSTOP) until the block ends, so that it is
        still part way however fast it runs."""
        return Held(process.pid)

    def started_windows_replication(self, case, root, work, dst):
        """KARAWAKU.EXE replicating src into dst, held once its first list line is written."""
        e2e = self.e2e
        run = e2e.Run(self.env, case, work)
        run.file_dialog(e2e.SOURCE, z_form(os.path.join(root, "src")) + "\\DUMMY")
        run.press(e2e.PARENT, e2e.IDNO)
        run.file_dialog(e2e.DEST, z_form(os.path.join(root, dst)) + "\\DUMMY")
        until(lambda: os.path.exists(os.path.join(work, LIST)) and os.path.getsize(os.path.join(work, LIST)) > 0,
              "the first program's first list line")
        return run

    def two_windows_programs(self):
        """Two KARAWAKU.EXE in one working folder: while the first replicates,
        the second stops at 181 with 75 (Win32 sharing: the first holds the
        list file); the first's history stays whole, and karawaku removes it."""
        e2e = self.e2e
        root = self.suite.case_dir("cross-two-programs")
        make_tree(os.path.join(root, "src"), LONG)
        os.makedirs(os.path.join(root, "dst2"))
        work = os.path.join(root, "work")
        first, second = None, None
        try:
            first = self.started_windows_replication("cross-two-first", root, work, "dst")
            with self.held(first.process):
                second = e2e.Run(self.env, "cross-two-second", work)
                second.file_dialog(e2e.SOURCE, z_form(os.path.join(root, "src")) + "\\DUMMY")
                second.press(e2e.PARENT, e2e.IDNO)
                second.file_dialog(e2e.DEST, z_form(os.path.join(root, "dst2")) + "\\DUMMY")
                self.env.robot("find", e2e.CLOSING, "60")
                second.row_shows(0, "  181 行でエラー 75 発生")  # the window on top: the second's
                second.finish()
                # The close waits in the first's queue: it is closed part way.
                self.env.robot("close")
            first.exit_code(0)
        finally:
            for run in (first, second):
                if run is not None:
                    run.kill()
        recorded = read(os.path.join(work, LIST))[:-1].decode("cp932").split("\r\n")[:-1]
        created = creation_order(z_form(os.path.join(root, "dst")), LONG)
        check(0 < len(recorded) < len(created), "the first program closed part way", len(recorded))
        self.check_history(root, created[:len(recorded)])
        self.terminal_removes_all(work, os.path.join(root, "dst"))

    def terminal_removes_all(self, work, dst):
        removal = subprocess.run([self.suite.program, "-q", "--remove", "--yes"], cwd=work, capture_output=True,
                                 timeout=300, env=TOOL_ENV)
        equal((removal.returncode, removal.stderr), (0, b""), "karawaku's removal")
        equal(folders_on_disk(dst), set(), "folders left by the removal")

    def windows_holds_terminal_refused(self):
        """KARAWAKU.EXE replicating, karawaku beside it in the same working
        folder: a replication, a removal and a listing are refused at once in
        words naming KARAWAKU.EXE, nothing made or removed; the interactive
        mode stops at 181 with 75. The first's history then ends whole."""
        root = self.suite.case_dir("cross-windows-holds")
        make_tree(os.path.join(root, "src"), LONG)
        os.makedirs(os.path.join(root, "dst2"))
        work = os.path.join(root, "work")
        busy = f"karawaku: '{os.path.realpath(work)}' is in use by a run of KARAWAKU.EXE under Wine\n".encode()
        first = None
        try:
            first = self.started_windows_replication("cross-windows-holds", root, work, "dst")
            with self.held(first.process):
                recorded = read(os.path.join(work, LIST))
                for arguments in (["-q", "../src", "../dst2"], ["-q", "--remove", "--yes"], ["--list"]):
                    second = subprocess.run([self.suite.program, *arguments], cwd=work, capture_output=True,
                                            timeout=60, env=TOOL_ENV)
                    equal((second.returncode, second.stdout, second.stderr), (1, b"", busy), " ".join(arguments))
                run = self.suite.start(root)
                try:
                    run.file_dialog(SOURCE, "../src")
                    run.message(PARENT, "n")
                    run.file_dialog(DEST, "../dst2")
                    run.wait_for("  181 行でエラー 75 発生")
                    run.finish(exit_code=1)
                finally:
                    run.close()
                equal(folders_on_disk(os.path.join(root, "dst2")), set(), "folders made beside KARAWAKU.EXE")
                equal(read(os.path.join(work, LIST)), recorded, "the first's list meanwhile")
            self.env.robot("find", self.e2e.CLOSING, "300")
            first.finish()
        finally:
            if first is not None:
                first.kill()
        self.check_history(root, creation_order(z_form(os.path.join(root, "dst")), LONG))
        self.terminal_removes_all(work, os.path.join(root, "dst"))

    def terminal_holds_windows_refused(self):
        """karawaku replicating, KARAWAKU.EXE beside it in the same working
        folder: it stops at 181 with 75, nothing made, and its removal at 195
        with 54; karawaku's history then ends whole, and KARAWAKU.EXE
        removes it."""
        e2e = self.e2e
        root = self.suite.case_dir("cross-terminal-holds")
        make_tree(os.path.join(root, "src"), LONG)
        os.makedirs(os.path.join(root, "dst2"))
        work = os.path.join(root, "work")
        # Its -v lines fill a pipe read only at the end: it waits part way
        # however fast it runs, and SIGSTOP holds it besides.
        first = subprocess.Popen([self.suite.program, "-v", "../src", "../dst"], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=TOOL_ENV)
        try:
            until(lambda: os.path.exists(os.path.join(work, LIST)) and os.path.getsize(os.path.join(work, LIST)) > 0,
                  "karawaku's first list line")
            with self.held(first):
                recorded = read(os.path.join(work, LIST))
                second = e2e.Run(self.env, "cross-terminal-holds", work)
                try:
                    second.file_dialog(e2e.SOURCE, z_form(os.path.join(root, "src")) + "\\DUMMY")
                    second.press(e2e.PARENT, e2e.IDNO)
                    second.file_dialog(e2e.DEST, z_form(os.path.join(root, "dst2")) + "\\DUMMY")
                    self.env.robot("find", e2e.CLOSING, "60")
                    second.row_shows(0, "  181 行でエラー 75 発生")
                    second.finish()
                finally:
                    second.kill()
                equal(folders_on_disk(os.path.join(root, "dst2")), set(), "folders KARAWAKU.EXE left beside karawaku")
                # A removal reads the count not yet written, as beside a replication on Windows.
                removal = e2e.Run(self.env, "cross-terminal-holds-early-removal", work)
                try:
                    removal.file_dialog(e2e.SOURCE, "000")
                    removal.row_shows(1, "KARAWAKU [195行]:エラー[54]", wait=15)
                    self.env.robot("key")
                    removal.exit_code(0)
                finally:
                    removal.kill()
                equal(read(os.path.join(work, LIST)), recorded, "karawaku's list meanwhile")
                check(len(folders_on_disk(os.path.join(root, "dst"))) >= recorded.count(b"\r\n"),
                      "karawaku's folders stay")
            output, errors = first.communicate(timeout=300)
        finally:
            first.kill()
            first.wait()
        equal((first.returncode, errors), (0, b""), "karawaku's replication")
        self.check_history(root, creation_order(z_form(os.path.join(root, "dst")), LONG))
        self.windows_removal("cross-terminal-holds-removal", root)
        self.check_removed(root)

    def terminal_then_windows(self):
        root = self.suite.case_dir("cross-terminal-first")
        make_tree(os.path.join(root, "src"), TREE)
        self.terminal_replication(root, parent=False)
        self.check_history(root, self.expected(root, parent=False))
        self.windows_removal("cross-terminal-first", root)
        self.check_removed(root)
