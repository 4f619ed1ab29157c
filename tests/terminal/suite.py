#!/usr/bin/env python3
"""Terminal suite of karawaku, as a user at a terminal: tmux runs the program
in a fresh working directory, the answers are typed with send-keys, the
screen and its colours are read with capture-pane, and the folders, the
history and log bytes and the exit code are checked. Test side of the seam:
it knows the program only from outside.

With a Windows build (KARAWAKU.EXE and the e2e robot) the history is also
handed between KARAWAKU.EXE under Wine and karawaku, in both directions.

  usage: tests/terminal/run NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from support import (COUNT, DEST, LIST, LOG, PARENT, REFUSED, RENAME, SOURCE, TREE, WAIT, WHITE, YELLOW,
                     Terminal, check, creation_order, equal, folders_on_disk, history_count,
                     history_list, make_tree, panel_texts, read, removal_log, row_colour, z_form)
from checks import run_case, summary  # found through support's path


class Suite:
    def __init__(self, native_build, windows_build):
        self.program = os.path.abspath(os.path.join(native_build, "karawaku"))
        self.windows_build = windows_build
        self.scratch = tempfile.mkdtemp(prefix="karawaku-terminal-")
        self.terminal = Terminal(self.program, self.scratch)
        self.results = []

    def case_dir(self, name):
        root = os.path.join(self.scratch, name)
        for sub in ("work", "src", "dst"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        return root

    def run_case(self, name, body):
        run_case(self.results, name, body)

    def start(self, root, wrapped=True, env=None, args=()):
        return self.terminal.start(os.path.join(root, "work"), wrapped, env, args)

    def replicate(self, root, env=None, args=()):
        """Answers the questions for root/src into root/dst without the parent
        folder; the panel's rows at the end."""
        run = self.start(root, env=env, args=args)
        try:
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "n")
            run.file_dialog(DEST, "../dst")
            return run.finish()
        finally:
            run.close()

    # A replication under a renamed parent folder: the source typed as a
    # relative POSIX path (completed with Tab), the destination in the Z:\
    # form; files are not copied.
    def replication_with_parent(self):
        root = self.case_dir("full")
        make_tree(os.path.join(root, "src"), TREE)
        open(os.path.join(root, "src", "a", "file.txt"), "w").close()
        run = self.start(root)
        try:
            self.source_by_completion(run, root)
            run.message(PARENT, "y")
            run.wait_for(RENAME)
            run.wait_last("> src")
            run.keys("C-u")
            run.type("コピー")
            run.keys("Enter")
            run.file_dialog(DEST, z_form(os.path.join(root, "dst")))
            rows = run.finish()
        finally:
            run.close()
        dst = z_form(os.path.join(root, "dst"))
        created = [dst + "\\コピー"] + creation_order(dst + "\\コピー", TREE)
        equal(panel_texts(rows), [" " + path for path in created] + ["", f" フォルダは {len(created)} 個　複製されました", "", "", ""],
              "panel rows")
        equal([row_colour(row) for row in rows], [WHITE] * len(created) + [None, WHITE, None, None, None], "row colours")
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(read(os.path.join(root, "work", COUNT)), history_count(len(created)), "count file")
        equal(folders_on_disk(os.path.join(root, "dst")), {p[len(dst) + 1:] for p in created}, "folders")
        self.full = (root, created)

    def source_by_completion(self, run, root):
        run.wait_for(SOURCE)
        run.wait_last(">")
        work = os.path.realpath(os.path.join(root, "work"))
        check(f"  場所: {work}   ファイル名: DUMMY" in run.lines(), "the dialog starts in the current folder with DUMMY",
              run.lines()[:3])
        run.type("../s")
        run.keys("Tab")
        run.wait_last("> ../src/")
        run.keys("Enter")

    # A destination that already holds part of the tree: those rows are
    # yellow, only the new folders are recorded. The source is a POSIX
    # path, the destination the Z:\ form completed with Tab.
    def partial_destination(self):
        root = self.case_dir("partial")
        make_tree(os.path.join(root, "src"), TREE)
        make_tree(os.path.join(root, "dst"), {"a": {}, "ソフト": {}})
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, os.path.join(root, "src"))
            run.message(PARENT, "n")
            run.wait_for(DEST)
            run.wait_last(">")
            run.type(z_form(root) + "\\d")  # the Z:\ form, completed with Tab
            run.keys("Tab")
            run.wait_last("> " + z_form(root) + "\\dst\\")
            run.keys("Enter")
            rows = run.finish()
        finally:
            run.close()
        dst = z_form(os.path.join(root, "dst"))
        order = creation_order(dst, TREE)
        existing = {dst + "\\a", dst + "\\ソフト"}
        created = [path for path in order if path not in existing]
        equal(panel_texts(rows)[:len(order) + 2], [" " + p for p in order] + ["", " フォルダは 3 個　複製されました"],
              "panel rows")
        equal([row_colour(row) for row in rows[:len(order)]], [YELLOW if p in existing else WHITE for p in order],
              "row colours")
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file")
        equal(read(os.path.join(root, "work", COUNT)), history_count(3), "count file")
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "folders")

    # The panel's grid: a path item that does not fit after the leading
    # space starts a new row; a double-byte character that would start in
    # the last column goes whole to the next row; a line of exactly 120
    # columns leaves an empty row after it.
    def grid_rows(self):
        root = self.case_dir("grid")
        dst = z_form(os.path.join(root, "dst"))
        fill = 119 - len(dst + "\\")
        wrapped = "w" * fill + "表表"  # the path: 119 columns, then 表 would start in the last one
        exact = "x" * fill             # the path: 119 columns, so the line is 120
        check(fill > 0 and len(wrapped.encode()) < 250, "the scratch path leaves room for the names", fill)
        make_tree(os.path.join(root, "src"), {wrapped: {}, exact: {}})
        rows = self.replicate(root)
        equal(panel_texts(rows)[:7], ["", dst + "\\" + "w" * fill, "表表", " " + dst + "\\" + exact, "", "",
                                      " フォルダは 2 個　複製されました"], "rows of the grid")
        equal(read(os.path.join(root, "work", LIST)), history_list([dst + "\\" + wrapped, dst + "\\" + exact]),
              "list file")

    # A destination inside the source is refused; the source is asked again.
    def nesting_refusal(self):
        root = self.case_dir("nesting")
        make_tree(os.path.join(root, "src"), TREE)
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, "../src/DUMMY")
            run.message(PARENT, "n")
            run.file_dialog(DEST, "../src/a")
            run.wait_for(REFUSED)
            run.wait_for("  × 複写先が同じ階層の中です")
            run.message(REFUSED, "Enter")
            run.wait_for(SOURCE, count=2, what="the source dialog again")
            run.wait_last(">")
            run.keys("Escape")
            equal(run.exit_code(), 0, "exit code")
        finally:
            run.close()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")
        equal(folders_on_disk(os.path.join(root, "src")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "source untouched")

    # As with option 1, the folder must exist: the prompt says so and asks
    # again; an existing file is the file name in its folder.
    def missing_folder(self):
        root = self.case_dir("missing")
        open(os.path.join(root, "src", "notes.txt"), "w").close()
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, "../nowhere/DUMMY")
            run.wait_for("  フォルダがありません: " + os.path.realpath(os.path.join(root, "nowhere")))
            run.wait_last(">")
            run.type("../src/notes.txt")
            run.keys("Enter")
            run.wait_for("  → " + z_form(os.path.join(root, "src")) + "\\notes.txt")
            run.leave_after_source()
        finally:
            run.close()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    # Tab completes after ~ and $HOME as the prompt reads them (HOME is the
    # scratch folder here).
    def completion_from_home(self):
        root = self.case_dir("home")
        run = self.start(root)
        try:
            for count, start in enumerate(("~", "$HOME"), 1):
                run.wait_for(SOURCE, count)
                run.wait_last(">")
                run.type(f"{start}/home/s")
                run.keys("Tab")
                run.wait_last(f"> {start}/home/src/")
                run.keys("Enter")
                run.wait_for("  → " + z_form(os.path.join(root, "src")) + "\\DUMMY", count)
                run.message(PARENT, "n", count)
                run.wait_for(DEST, count)
                run.wait_last(">")
                run.keys("Escape")
            run.wait_for(SOURCE, 3)
            run.wait_last(">")
            run.keys("Escape")
            equal(run.exit_code(), 0, "exit code")
        finally:
            run.close()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    # Cancelling: the source dialog ends the program, the rename and the
    # destination dialogs go back to it; Esc and Ctrl-D both cancel.
    def cancels(self):
        def at_rename(run):
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "y")
            run.wait_last("> src")
            run.keys("Escape")

        def at_destination(run):
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "n")
            run.wait_for(DEST)
            run.wait_last(">")
            run.keys("C-d")

        cases = (("the source dialog (Esc)", None, "Escape"), ("the source dialog (Ctrl-D)", None, "C-d"),
                 ("the rename dialog", at_rename, "C-d"), ("the destination dialog", at_destination, "Escape"))
        for name, steps, last_key in cases:
            def body(steps=steps, last_key=last_key, name=name):
                root = self.case_dir("cancel-" + re.sub(r"\W+", "-", name))
                make_tree(os.path.join(root, "src"), TREE)
                run = self.start(root)
                try:
                    if steps:
                        steps(run)
                    run.wait_for(SOURCE, count=2 if steps else 1, what="the source dialog")
                    run.wait_last(">")
                    run.keys(last_key)
                    equal(run.exit_code(), 0, "exit code")
                    equal([line for line in run.lines() if line.startswith("■")],
                          ([SOURCE, PARENT] + ([RENAME] if steps is at_rename else [DEST]) if steps else [])
                          + [SOURCE], "dialogs shown")
                finally:
                    run.close()
                equal(os.listdir(os.path.join(root, "work")), [], "work files")
                equal(os.listdir(os.path.join(root, "dst")), [], "destination")
            self.run_case(f"cancel at {name}", body)

    # The input dialog takes at most 64 bytes of CP932: 32 double-byte
    # characters of 40 typed.
    def input_limit(self):
        root = self.case_dir("limit")
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "y")
            run.wait_last("> src")
            run.keys("C-u")
            run.type("あ" * 40)
            run.wait_last("> " + "あ" * 32)
            run.keys("Enter")
            run.file_dialog(DEST, "../dst")
            run.finish()
        finally:
            run.close()
        equal(os.listdir(os.path.join(root, "dst")), ["あ" * 32], "the parent folder made")

    def removal(self, exit_code=0):
        root, created = self.full
        before = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        run = self.start(root)
        try:
            run.remove_from_prompt()
            rows = run.finish(exit_code=exit_code)
        finally:
            run.close()
        after = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        equal(after, before, "history files after the removal")
        return root, created, rows

    # Removal mode ("000") takes away what the replication created, last first.
    def first_removal(self):
        root, created, rows = self.removal()
        n = len(created)
        equal(panel_texts(rows), [" " + p for p in reversed(created)] + ["", f"  {n} 個のフォルダを削除しました", "", "", ""],
              "panel rows")
        equal([row_colour(row) for row in rows], [WHITE] * n + [None, WHITE, None, None, None], "row colours")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left")
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no failure log after a clean removal")

    # A second removal finds every folder gone: yellow rows and the log.
    def second_removal(self):
        root, created, rows = self.removal(exit_code=1)
        n = len(created)
        equal(panel_texts(rows), [" " + p for p in reversed(created)] +
              ["", f"  {n} 個のフォルダを削除しました", "", f" その内 {n} 個の削除エラーが出ました",
               " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい", "", "", ""], "panel rows")
        equal([row_colour(row) for row in rows], [YELLOW] * n + [None, WHITE, None, WHITE, WHITE, None, None, None],
              "row colours")
        equal(read(os.path.join(root, "work", LOG)), removal_log(" 該当ﾌｫﾙﾀﾞ無し", reversed(created)), "failure log")

    # A parent name of 65 bytes: the input dialog refuses it (5 at step 41),
    # the report waits for one key, then the program ends.
    def unhandled_failure(self):
        root = self.case_dir("report")
        long_name = "n" * 65
        make_tree(os.path.join(root, "src"), {long_name: {"x": {}}})
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, f"../src/{long_name}/")
            run.message(PARENT, "y")
            run.wait_last("任意のキーを押してください")
            lines = run.lines()
            tail = lines[lines.index("  はい[Y] いいえ[N] > はい[Y]") + 1:]
            equal(tail[:3], ["", "KARAWAKU [41行]:エラー[5]", "任意のキーを押してください"], "report rows")
            check(not any(line.startswith(RENAME) for line in lines), "no input dialog shown")
            time.sleep(0.5)
            check(not run.dead(), "the program waits for a key")
            run.keys("x")
            equal(run.exit_code(), 1, "exit code after the failure report")
        finally:
            run.close()
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    # The terminal going away at a prompt ends the program, as a closed window.
    def hangup(self):
        root = self.case_dir("hangup")
        run = self.start(root, wrapped=False)
        run.wait_for(SOURCE)
        run.wait_last(">")
        pid = run.pid()
        run.close()
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and os.path.exists(f"/proc/{pid}"):
            time.sleep(0.05)
        check(not os.path.exists(f"/proc/{pid}"), "the program ended with its terminal")
        equal(os.listdir(os.path.join(root, "work")), [], "work files")

    # Typed paths mean what they say. Each row: what is typed at the source
    # prompt, the line the prompt answers with, and whether the source
    # question comes again (True) or the parent question follows with the
    # folder it names.
    def typed_paths(self):
        cases = (
            ("a typo in the last part", "../sr/", "  フォルダがありません: {root}/sr", True),
            ("a last part that does not exist", "../src/SRC3", "  フォルダがありません: {root}/src/SRC3", True),
            ("an existing folder named 0001_backup", "../0001_backup", "  → {z}\\0001_backup\\DUMMY", "0001_backup"),
            ("double quotes around a space", '"../my src"', "  → {z}\\my src\\DUMMY", "my src"),
            ("a backslash before a space", "../my\\ src", "  → {z}\\my src\\DUMMY", "my src"),
            ("single quotes", "'../my src'/a", "  → {z}\\my src\\a\\DUMMY", "a"),
            ("~ for HOME", "~/{case}/src", "  → {z}\\src\\DUMMY", "src"),
            ("$HOME", "$HOME/{case}/0001_backup", "  → {z}\\0001_backup\\DUMMY", "0001_backup"),
            ("an unclosed quote", '"../src', "  引用符が閉じていません", True),
        )
        for number, (name, typed, answer, outcome) in enumerate(cases):
            def body(number=number, typed=typed, answer=answer, outcome=outcome):
                case = f"typed-{number}"
                root = self.case_dir(case)
                for folder in ("src/a", "0001_backup/x", "my src/a"):
                    os.makedirs(os.path.join(root, folder), exist_ok=True)
                # HOME is the scratch folder, one above each case folder.
                run = self.start(root, env={"HOME": self.scratch})
                try:
                    run.file_dialog(SOURCE, typed.format(case=case))
                    run.wait_for(answer.format(root=os.path.realpath(root), z=z_form(root)))
                    if outcome is True:
                        run.wait_last(">")
                        run.keys("Escape")
                        equal(run.exit_code(), 0, "exit code")
                    else:
                        run.wait_for(PARENT)
                        run.wait_for(f"  ？ 親のフォルダー:\\{outcome}")
                        run.leave_after_source()
                finally:
                    run.close()
                equal(os.listdir(os.path.join(root, "work")), [], "work files: nothing was removed or made")
                equal(sorted(os.listdir(os.path.join(root, "0001_backup"))), ["x"], "0001_backup untouched")
            self.run_case(f"typed path: {name}", body)

    # A destination that does not exist: y creates it and the run fills it;
    # N (or any other key) asks again.
    def missing_destination(self):
        for answer in ("y", "n"):
            def body(answer=answer):
                root = self.case_dir("new-destination-" + answer)
                make_tree(os.path.join(root, "src"), TREE)
                run = self.start(root)
                try:
                    run.file_dialog(SOURCE, "../src")
                    run.message(PARENT, "n")
                    run.file_dialog(DEST, "../dst/new")
                    run.wait_for("  フォルダがありません: " + os.path.realpath(os.path.join(root, "dst", "new")))
                    run.wait_last("  作成しますか? [y/N] >")
                    run.keys(answer)
                    if answer == "y":
                        run.finish()
                        equal(folders_on_disk(os.path.join(root, "dst")), {"new"} | {"new\\" + f for f in
                              ("a", "a\\b", "c", "ソフト", "ソフト\\表")}, "folders")
                        made = creation_order(z_form(os.path.join(root, "dst", "new")), TREE)
                        equal(read(os.path.join(root, "work", LIST)), history_list(made), "list file: new itself is not in it")
                    else:
                        run.wait_for("  作成しますか? [y/N] > いいえ")
                        run.cancel_from_destination()
                        equal(os.listdir(os.path.join(root, "dst")), [], "nothing made")
                finally:
                    run.close()
            self.run_case(f"a missing destination, answered {answer}", body)

    # The removal question: No sends the user back to the source prompt and
    # removes nothing.
    def removal_declined(self):
        root = self.case_dir("declined")
        dst = z_form(os.path.join(root, "dst"))
        made = creation_order(dst, TREE)
        make_tree(os.path.join(root, "dst"), TREE)
        with open(os.path.join(root, "work", LIST), "wb") as file:
            file.write(history_list(made))
        with open(os.path.join(root, "work", COUNT), "wb") as file:
            file.write(history_count(len(made)))
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, "000")
            run.wait_for("■ 削除の確認")
            lines = run.lines()
            at = lines.index("■ 削除の確認")
            equal(lines[at + 1:at + 4], [f"  作成歴1.TXT の {len(made)} 個のフォルダを、最後に作成したものから削除します",
                                         f"  最初: {made[0]}", f"  最後: {made[-1]}"], "the question")
            run.wait_last("  削除しますか? [y/N] >")
            run.keys("Enter")
            run.wait_for("  削除しますか? [y/N] > いいえ")
            run.wait_last(">")  # the source prompt again
            run.keys("Escape")
            equal(run.exit_code(), 0, "exit code")
        finally:
            run.close()
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "nothing removed")

    # NO_COLOR, TERM=dumb and --color=never: the same rows without colour;
    # TERM=dumb also gets no cursor moves (plain lines).
    def no_colour(self):
        for name, env, args in (("NO_COLOR", {"NO_COLOR": "1"}, ()), ("TERM=dumb", {"TERM": "dumb"}, ()),
                                ("--color=never", {}, ("--color=never",))):
            def body(env=env, args=args, name=name):
                root = self.case_dir("plain-" + re.sub(r"\W+", "-", name))
                make_tree(os.path.join(root, "src"), TREE)
                rows = self.replicate(root, env=env, args=args)
                dst = z_form(os.path.join(root, "dst"))
                equal(panel_texts(rows)[:6], [" " + p for p in creation_order(dst, TREE)] + [""], "panel rows")
                equal({row_colour(row) for row in rows}, {None}, "no colour")
            self.run_case(f"no colour with {name}", body)

    # Under LANG=C the program says that it uses UTF-8, and typed Japanese
    # is kept: the parent name コピー.
    def c_locale(self):
        root = self.case_dir("c-locale")
        make_tree(os.path.join(root, "src"), TREE)
        run = self.start(root, env={"LANG": "C", "LC_ALL": "C"})
        try:
            run.wait_for("karawaku: the locale's charset ANSI_X3.4-1968 cannot hold Japanese; reading and writing UTF-8")
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "y")
            run.wait_last("> src")
            run.keys("C-u")
            run.type("コピー")
            run.wait_last("> コピー")
            run.keys("Enter")
            run.file_dialog(DEST, "../dst")
            run.finish()
        finally:
            run.close()
        equal(sorted(os.listdir(os.path.join(root, "dst"))), ["コピー"], "the parent folder made")

    # Line editing: the prompt drawn again after a stop and SIGCONT and
    # after SIGWINCH, Ctrl-D
    # deleting forward on a non-empty line, Up recalling an earlier answer.
    def line_editing(self):
        root = self.case_dir("editing")
        make_tree(os.path.join(root, "src"), TREE)
        run = self.start(root)
        try:
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "n")
            run.wait_for(DEST)
            run.wait_last(">")
            run.type("../dstX")
            run.wait_last("> ../dstX")
            pid = int(subprocess.check_output(["pgrep", "-P", str(run.pid()), "-x", "karawaku"]).split()[0])
            os.kill(pid, signal.SIGSTOP)
            # As a shell's job messages would, the picture goes while it is stopped.
            run.terminal.tmux("send-keys", "-R", "-t", run.name)
            run.terminal.tmux("clear-history", "-t", run.name)
            run.wait(lambda lines: not any(line.startswith("> ../dstX") for line in lines), "the screen cleared")
            os.kill(pid, signal.SIGCONT)
            run.wait(lambda lines: any(line.startswith("> ../dstX") for line in lines), "the line drawn again")
            # The same after a new size (SIGWINCH).
            run.terminal.tmux("send-keys", "-R", "-t", run.name)
            run.terminal.tmux("clear-history", "-t", run.name)
            run.wait(lambda lines: not any(line.startswith("> ../dstX") for line in lines), "the screen cleared")
            os.kill(pid, signal.SIGWINCH)
            run.wait(lambda lines: any(line.startswith("> ../dstX") for line in lines), "the line drawn after SIGWINCH")
            run.keys("Left", "C-d")
            run.wait_last("> ../dst")
            run.keys("C-u", "Up")
            run.wait_last("> ../src")
            run.keys("C-u")
            run.type("../dst")
            run.keys("Enter")
            run.finish()
        finally:
            run.close()
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "folders")

    # A long removal shows a status line at the bottom (count, rate,
    # elapsed) while it runs; it is gone from the screen at the end, and
    # the terminal's title is restored.
    def status_line(self):
        root = self.case_dir("status")
        dst = os.path.join(root, "dst")
        names = [f"d{i:03}" for i in range(100)]
        made = []
        for name in names:
            for sub in range(100):
                os.makedirs(os.path.join(dst, name, f"e{sub:02}"))
        for name in names:
            made.append(z_form(os.path.join(dst, name)))
            made += [z_form(os.path.join(dst, name, f"e{sub:02}")) for sub in range(100)]
        with open(os.path.join(root, "work", LIST), "wb") as file:
            file.write(history_list(made))
        with open(os.path.join(root, "work", COUNT), "wb") as file:
            file.write(history_count(len(made)))
        raw = os.path.join(root, "raw")
        run = self.start(root, args=("--remove", "--yes"))
        try:
            run.terminal.tmux("pipe-pane", "-o", "-t", run.name, f"cat > {raw}")
            started = time.monotonic()
            # The arguments answer the questions: the program ends by itself.
            while time.monotonic() - started < 60 and not run.dead():
                time.sleep(0.1)
            took = time.monotonic() - started
            lines = run.lines()
            equal(run.exit_code(), 0, "exit code")
        finally:
            run.close()
        with open(raw, "rb") as file:
            stream = file.read().decode("utf-8", errors="replace")
        status = re.compile(r"  \d+ 個削除  \d+ 個/秒  \d+:\d\d")
        check(not any(status.search(line) for line in lines), "no status line left on the screen", lines[-12:])
        check(f"  {len(made)} 個のフォルダを削除しました" in lines, "the summary", lines[-12:])
        check(stream.rstrip("\r\n").endswith("\x1b[23;0t"), "the title pushed at the start is restored at the end",
              stream[-40:])
        if took > 1.0:  # the line waits 0.3 s; a shorter run need not show it
            check(status.search(stream), f"a status line during the {took:.1f} s run", stream[-300:])

    # Ctrl-C at a prompt: exit code 130; a hang-up: 129.
    def signals(self):
        for name, code in (("Ctrl-C", 130), ("a hang-up", 129)):
            def body(name=name, code=code):
                root = self.case_dir("signal-" + str(code))
                run = self.start(root)
                try:
                    run.wait_for(SOURCE)
                    run.wait_last(">")
                    if code == 130:
                        run.keys("C-c")
                        equal(run.exit_code(), code, "exit code")
                    else:
                        run.close()
                        equal(run.exit_code(pane_gone=True), code, "exit code")
                finally:
                    run.close()
                equal(os.listdir(os.path.join(root, "work")), [], "work files")
            self.run_case(f"exit code after {name}", body)

    def cross_cases(self):
        """One history for both front ends, with KARAWAKU.EXE under Wine."""
        if not self.windows_build:
            print("SKIP history shared with KARAWAKU.EXE: no Windows build directory given")
            return
        from cross_history import CrossHistory  # tests/terminal/cross_history.py
        cross = CrossHistory(self, self.windows_build)
        reason = cross.unavailable()
        if reason:
            print(f"SKIP history shared with KARAWAKU.EXE: {reason}")
            return
        try:
            cross.start()
            self.run_case("KARAWAKU.EXE replicates, karawaku removes", cross.windows_then_terminal)
            self.run_case("karawaku replicates, KARAWAKU.EXE removes", cross.terminal_then_windows)
        finally:
            cross.stop()

    def all(self):
        try:
            self.run_case("replication with a renamed parent folder", self.replication_with_parent)
            self.run_case("destination holding part of the tree (yellow rows)", self.partial_destination)
            self.run_case("rows of 120 columns and the double-byte rule", self.grid_rows)
            self.run_case("nesting refusal returns to the source dialog", self.nesting_refusal)
            self.run_case("a folder that does not exist is asked again", self.missing_folder)
            self.run_case("Tab completes after ~ and $HOME", self.completion_from_home)
            self.cancels()
            self.run_case("input dialog limit of 64 bytes", self.input_limit)
            if getattr(self, "full", None):
                self.run_case("removal mode after the replication", self.first_removal)
                self.run_case("second removal writes the failure log", self.second_removal)
            self.run_case("unhandled failure: report and key wait", self.unhandled_failure)
            self.run_case("hang-up at a prompt ends the program", self.hangup)
            self.typed_paths()
            self.missing_destination()
            self.run_case("the removal question answered No", self.removal_declined)
            self.no_colour()
            self.run_case("LANG=C keeps typed Japanese", self.c_locale)
            self.run_case("line editing: SIGCONT, SIGWINCH, Ctrl-D, Up", self.line_editing)
            self.signals()
            self.run_case("status line during a long removal", self.status_line)
            self.cross_cases()
            from arguments import Arguments  # tests/terminal/arguments.py
            Arguments(self).all()
        finally:
            self.terminal.stop()
            shutil.rmtree(self.scratch, ignore_errors=True)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    started = time.monotonic()
    program = os.path.join(sys.argv[1], "karawaku")
    if not os.access(program, os.X_OK):
        print(f"0 passed, 1 failed (missing {program})")
        return 1
    if shutil.which("tmux") is None:
        print("0 passed, 1 failed (tmux is not installed)")
        return 1
    suite = Suite(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None)
    suite.all()
    return summary(suite.results, f"{time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    sys.exit(main())
