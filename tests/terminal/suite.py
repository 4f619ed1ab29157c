#!/usr/bin/env python3
"""Terminal suite of karawaku, as a user at a terminal: tmux runs the program
in a fresh working directory, the answers are typed with send-keys, the
screen and its colours are read with capture-pane, and the folders, the
history and log bytes and the exit code are checked. Test side of the seam:
it knows the program only from outside.

With a Windows build (KARAWAKU.EXE and the e2e robot) the history is also
handed between KARAWAKU.EXE under Wine and karawaku, in both directions.

  usage: tests/terminal/run [-k PATTERN]... [--case NAME]... [--list] NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]
  -k PATTERN  only the cases whose name the regular expression is found in
              (case-blind); several -k: the cases any of them finds
  --case NAME the case of exactly this name (as --list prints it); several:
              each of them (ctest runs one case a test so)
  --list      the names of the cases, one a line; none is run
Exit status 0 when all chosen cases passed, 77 when all were skipped.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata

from support import (CLOSING, COUNT, DEST, LIST, LOG, PARENT, REFUSED, RENAME, SOURCE, TEXTS, TOOL_QUESTION, TREE, WAIT,
                     WHITE, YELLOW, CheckFailed, Terminal, check, creation_order, equal, folders_on_disk, history_count,
                     history_list, make_tree, panel_texts, read, removal_log, row_colour, until, z_form)
from checks import run_case, summary  # found through support's path


LARGE = 200 * 101  # folders of Suite.large_source
LONG = 300.0  # seconds for a run over a large tree (60 s seen on 2 busy cores)
SKIPPED = 77  # the exit status when every chosen case was skipped (ctest's SKIP_RETURN_CODE)
CROSS = ("KARAWAKU.EXE replicates, karawaku removes", "karawaku replicates, KARAWAKU.EXE removes",
         "two KARAWAKU.EXE in one working folder", "karawaku beside a running KARAWAKU.EXE: refused",
         "KARAWAKU.EXE beside a running karawaku: 181 with 75")


class Growing:
    """A file another process appends to, read as it grows."""

    def __init__(self, path):
        self.path, self.size, self.text = path, 0, ""

    def new_text(self):
        """What came since the last call, with the tail before it (a line may
        straddle two reads)."""
        start = max(0, self.size - 200)
        if not os.path.exists(self.path):  # the pane's reader has not begun
            return ""
        with open(self.path, "rb") as file:
            file.seek(start)
            chunk = file.read()
        self.size = start + len(chunk)
        self.text = chunk.decode("utf-8", errors="replace")
        return self.text

    def whole_text(self):
        with open(self.path, "rb") as file:
            return file.read().decode("utf-8", errors="replace")


class Suite:
    def __init__(self, native_build, windows_build):
        self.program = os.path.abspath(os.path.join(native_build, "karawaku"))
        self.windows_build = windows_build
        self.scratch = self.terminal = None  # made by run()
        self.cross, self.cross_started = None, None  # the Wine side, for the CROSS cases
        self.results, self.skipped = [], 0

    def case_dir(self, name):
        root = os.path.join(self.scratch, name)
        for sub in ("work", "src", "dst"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        return root

    def start(self, root, wrapped=True, env=None, args=(), gated=False, size=(150, 60), stdout=None):
        return self.terminal.start(os.path.join(root, "work"), wrapped, env, args, gated=gated, size=size,
                                   stdout=stdout)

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
        group = []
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
            group.append((f"cancel at {name}", body))
        return group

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

    def replicated(self, name):
        """A case folder after a replication of TREE under the parent folder
        コピー, made by the program itself (its arguments answer the
        questions): the folder and the paths created, first to last."""
        root = self.case_dir(name)
        make_tree(os.path.join(root, "src"), TREE)
        result = subprocess.run([self.program, "--quiet", "../src", "../dst", "--parent=コピー"],
                                cwd=os.path.join(root, "work"), capture_output=True, timeout=WAIT,
                                env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        equal((result.returncode, result.stderr), (0, b""), "the replication before the removal")
        parent = z_form(os.path.join(root, "dst")) + "\\コピー"
        created = [parent] + creation_order(parent, TREE)
        equal(read(os.path.join(root, "work", LIST)), history_list(created), "list file of the replication")
        return root, created

    def removal(self, root, exit_code=0):
        before = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        run = self.start(root)
        try:
            run.remove_from_prompt()
            rows = run.finish(exit_code=exit_code)
        finally:
            run.close()
        after = (read(os.path.join(root, "work", LIST)), read(os.path.join(root, "work", COUNT)))
        equal(after, before, "history files after the removal")
        return rows

    # Removal mode ("000") takes away what the replication created, last first.
    def first_removal(self):
        root, created = self.replicated("removal-first")
        rows = self.removal(root)
        n = len(created)
        equal(panel_texts(rows), [" " + p for p in reversed(created)] + ["", f"  {n} 個のフォルダを削除しました", "", "", ""],
              "panel rows")
        equal([row_colour(row) for row in rows], [WHITE] * n + [None, WHITE, None, None, None], "row colours")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left")
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no failure log after a clean removal")

    # A second removal finds every folder gone: yellow rows and the log.
    def second_removal(self):
        root, created = self.replicated("removal-second")
        shutil.rmtree(os.path.join(root, "dst", "コピー"))  # as the first removal left it
        rows = self.removal(root, exit_code=1)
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
            equal(tail[:2], ["", "KARAWAKU [41行]:エラー[5]"], "report rows")
            check(tail[2].startswith(TEXTS["kStopParentNameTooLong"]), "the stop in words below the report", tail)
            check("任意のキーを押してください" in tail[3:], "the key prompt below the words", tail)
            check(not any(line.startswith(RENAME) for line in lines), "no input dialog shown")
            run.wait_reading_key()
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
        until(lambda: not os.path.exists(f"/proc/{pid}"), "the program ending with its terminal")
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
        group = []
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
            group.append((f"typed path: {name}", body))
        return group

    # A destination that does not exist: y creates it and the run fills it;
    # N (or any other key) asks again.
    def missing_destination(self):
        group = []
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
            group.append((f"a missing destination, answered {answer}", body))
        return group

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
        group = []
        for name, env, args in (("NO_COLOR", {"NO_COLOR": "1"}, ()), ("TERM=dumb", {"TERM": "dumb"}, ()),
                                ("--color=never", {}, ("--color=never",))):
            def body(env=env, args=args, name=name):
                root = self.case_dir("plain-" + re.sub(r"\W+", "-", name))
                make_tree(os.path.join(root, "src"), TREE)
                rows = self.replicate(root, env=env, args=args)
                dst = z_form(os.path.join(root, "dst"))
                equal(panel_texts(rows)[:6], [" " + p for p in creation_order(dst, TREE)] + [""], "panel rows")
                equal({row_colour(row) for row in rows}, {None}, "no colour")
            group.append((f"no colour with {name}", body))
        return group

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
            pid = run.program_pid()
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

    # A long removal with arguments shows one status line at the bottom of
    # an 80-column pane (count, rate, elapsed, the current folder cut to
    # fit), never wider than the pane; at the end it is gone and the summary
    # is the last line. The line comes after 0.3 s: the tree of 20200
    # folders takes about 5 s at the 4100 folders a second measured in tmux
    # on a 15-core machine, long enough for the line to be seen while the
    # run still goes on a machine several times as fast.
    # With stdout redirected the status line goes to stderr, the pane, and
    # the file gets the summary alone.
    def status_line(self):
        return [(f"status line during a long removal{', stdout redirected' if redirected else ''}{', ' + lang if lang else ''}",
                 lambda redirected=redirected, lang=lang: self.status_line_case(redirected, lang))
                for redirected, lang in ((False, None), (True, None), (False, "ja_JP.UTF-8"))]

    # The status line, the question and the summary in the locale's
    # language: English by default, Japanese for ja_*.
    STATUS_WORDS = {None: (r"  \d+ removed  \d+/s  \d+:\d\d", " removed ", "20200 folders removed"),
                    "ja_JP.UTF-8": (r"  \d+ 個削除  \d+ 個/秒  \d+:\d\d", "個削除", "20200 個のフォルダを削除しました")}

    def status_line_case(self, redirected, lang=None):
        root = self.case_dir(f"status-{int(redirected)}-{lang or 'C'}-" + "x" * 40)  # longer than the pane is wide
        dst = os.path.join(root, "dst")
        made = []
        for top in range(200):
            made.append(z_form(os.path.join(dst, f"d{top:03}")))
            for sub in range(100):
                os.makedirs(os.path.join(dst, f"d{top:03}", f"e{sub:02}"))
                made.append(z_form(os.path.join(dst, f"d{top:03}", f"e{sub:02}")))
        with open(os.path.join(root, "work", LIST), "wb") as file:
            file.write(history_list(made))
        with open(os.path.join(root, "work", COUNT), "wb") as file:
            file.write(history_count(len(made)))
        raw = os.path.join(root, "raw")
        counts, word, summary_line = self.STATUS_WORDS[lang]
        status = re.compile(r"\r(\x1b\[2m)?(" + counts + r"  (\.\.\.)?[^\x1b\r\n]*/d\d\d\d(/e\d\d)?)"
                            r"(\x1b\[0m)?\x1b\[K")
        # The arguments answer the questions: the program ends by itself. It
        # starts once the pane's output goes to raw, so raw holds all of it.
        out = os.path.join(root, "out.txt") if redirected else None
        env = {"LANG": lang, "LC_ALL": lang} if lang else None
        run = self.start(root, args=("--remove", "--yes"), gated=True, size=(80, 24), stdout=out, env=env)
        try:
            run.terminal.tmux("pipe-pane", "-o", "-t", run.name, f"cat > {raw}")
            run.open_gate()
            output = Growing(raw)

            def status_seen():
                if status.search(output.new_text()):
                    return True
                if run.dead():
                    raise CheckFailed(f"the run ended before a status line came; the output's end: {output.text[-300:]!r}")
                return False
            until(status_seen, "a status line during the run", seconds=LONG)
            check(not run.dead(), "the run still going when its status line is seen")
            on_screen = run.lines()
            equal(run.exit_code(seconds=LONG), 0, "exit code")
            lines = run.lines()
        finally:
            run.close()
        stream = output.whole_text()
        shown = [match.group(2) for match in status.finditer(stream)]
        check(any(line.startswith("  ") and word in line for line in on_screen), "the status line on the screen",
              on_screen[-5:])
        cells = lambda line: sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
        check(all(cells(line) <= 79 for line in shown), "no status line wider than the pane less one",
              max(shown, key=cells))
        check(any("  ..." in line for line in shown), "the current folder cut at its front to fit", shown[:3])
        check(any(line.endswith(tuple(f"/d{n:03}" for n in range(200))) or "/e" in line for line in shown),
              "the current folder in the status line", shown[:3])
        equal([line for line in lines if line and not line.startswith("Pane is dead")],
              [] if redirected else [summary_line], "what is left in the pane")
        if redirected:
            equal(read(out), f"{summary_line}\n".encode(), "the file: the summary alone")
        check("\x1b]0;" not in stream, "no title with arguments", stream[:40])
        equal(folders_on_disk(dst), set(), "every folder removed")

    # -v in a pane: one line a folder, however long (the pane wraps it, the
    # program does not), as POSIX paths, then the summary; no panel, no
    # empty line.
    def verbose_in_pane(self):
        root = self.case_dir("verbose-pane")
        tree = {**TREE, "c": {"長い名前" * 12: {"y" * 30: {}}}}
        make_tree(os.path.join(root, "src"), tree)
        run = self.start(root, args=("-v", "../src", "../dst"), size=(80, 24))
        try:
            equal(run.exit_code(), 0, "exit code")
            joined = run.terminal.tmux("capture-pane", "-p", "-J", "-t", run.name, "-S", "-", "-E", "-")
        finally:
            run.close()
        posix = [p[2:].replace("\\", "/") for p in creation_order(z_form(os.path.join(root, "dst")), tree)]
        equal([line.rstrip() for line in joined.rstrip("\n").split("\n")
               if line.strip() and not line.startswith("Pane is dead")],
              posix + [f"{len(posix)} folders made"], "the lines in the pane")

    # On a terminal -v and --list quote a name as ls does there (its
    # shell-escape style is the reference); to a pipe the bytes as they are.
    def quoted_in_pane(self):
        root = self.case_dir("quoted-pane")
        tree = {"plain": {}, "two words": {}, "it's": {"$x": {}}}
        make_tree(os.path.join(root, "src"), tree)
        posix = [p[2:].replace("\\", "/") for p in creation_order(z_form(os.path.join(root, "dst")), tree)]

        def quoted(path):
            return subprocess.run(["ls", "-d", "--quoting-style=shell-escape", path], capture_output=True, check=True,
                                  env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.decode().rstrip("\n")
        for args, last in ((("-v", "../src", "../dst"), [f"{len(posix)} folders made"]), (("--list",), [])):
            run = self.start(root, args=args, size=(120, 24))
            try:
                equal(run.exit_code(), 0, f"{args}: exit code")
                joined = run.terminal.tmux("capture-pane", "-p", "-J", "-t", run.name, "-S", "-", "-E", "-")
            finally:
                run.close()
            equal([line.rstrip() for line in joined.rstrip("\n").split("\n")
                   if line.strip() and not line.startswith("Pane is dead")],
                  [quoted(path) for path in posix] + last, f"{args}: the lines in the pane")

    # With stdout redirected the questions are asked on the terminal, and
    # the file gets the panel's lines alone: no question, no prompt, no
    # escape sequence (not readline's bracketed paste either).
    def redirected_questions(self):
        root = self.case_dir("redirected")
        make_tree(os.path.join(root, "src"), TREE)
        out = os.path.join(root, "out.txt")
        run = self.start(root, stdout=out)
        try:
            run.file_dialog(SOURCE, "../src")
            run.message(PARENT, "n")
            run.file_dialog(DEST, "../dst")
            run.wait_for(CLOSING)
            run.wait_last("  OK[Enter] >")
            run.keys("Enter")
            equal(run.exit_code(), 0, "exit code")
        finally:
            run.close()
        text = read(out).decode("utf-8", errors="replace")
        dst = z_form(os.path.join(root, "dst"))
        check(b"\x1b" not in read(out) and b"\r" not in read(out), "no escape and no CR in the file", text[:200])
        check(not any(mark in text for mark in ("■", "> ", "OK[Enter]", "はい[Y]")), "no question in the file", text)
        check(all(" " + p in text.splitlines() for p in creation_order(dst, TREE)), "the panel lines in the file", text)
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "c", "ソフト", "ソフト\\表"}, "folders")
        # With arguments: the removal's question on the terminal, the summary alone in the file.
        out = os.path.join(root, "removal.txt")
        run = self.start(root, args=("--remove",), stdout=out)
        try:
            run.wait_last(TOOL_QUESTION)
            run.keys("y")
            equal(run.exit_code(), 0, "removal exit code")
        finally:
            run.close()
        equal(read(out), b"5 folders removed\n", "the removal's output file")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders after the removal")

    # Ctrl-Z and fg in a shell with job control at the y/N question of a
    # removal: the question is drawn again, the terminal is in key mode
    # again (one key answers, no Enter), and the key typed before the
    # program was back answers nothing.
    def suspend_at_question(self):
        root = self.case_dir("suspend")
        make_tree(os.path.join(root, "src"), TREE)
        work = os.path.join(root, "work")
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run([self.program, "-q", "../src", "../dst"], cwd=work, env=environment, check=True, timeout=20)
        question = TOOL_QUESTION
        self.terminal.sessions += 1
        name = f"session-{self.terminal.sessions}"
        self.terminal.tmux("new-session", "-d", "-s", name, "-x", "120", "-y", "40", "-c", work, "env", "PS1=$ ",
                           "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "bash", "--norc", "--noprofile", "-i")
        from support import Session
        run = Session(self.terminal, name, None)
        tty = self.terminal.tmux("display", "-p", "-t", name, "#{pane_tty}").strip()

        def key_mode():
            mode = subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout.split()
            return "-icanon" in mode and "-echo" in mode
        try:
            run.wait_last("$")
            run.type(f"'{self.program}' --remove")
            run.keys("Enter")
            run.wait_last(question)
            run.keys("C-z")
            run.wait(lambda lines: any("Stopped" in line for line in lines), "the job stopped")
            run.wait_last("$")
            # The y comes before the program is back: it must answer nothing.
            run.keys("f", "g", "Enter", "y")  # at once: the y is there before the program is back
            run.wait_for(question, count=2, what="the question drawn again")
            until(key_mode, "the key mode again")
            run.wait_reading_key()
            equal(len(folders_on_disk(os.path.join(root, "dst"))), 5, "nothing removed by the key typed before")
            run.keys("n")
            run.wait_for(question + " no")
            run.wait_last("$")
            run.type('echo "status=$?"')
            run.keys("Enter")
            run.wait_for("status=0")
        finally:
            run.close()
        equal(len(folders_on_disk(os.path.join(root, "dst"))), 5, "nothing removed")

    # Ctrl-C at a prompt: exit code 130; a hang-up: 129.
    def signals(self):
        group = []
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
            group.append((f"exit code after {name}", body))
        return group

    # A run ended part way (Ctrl-C, a hang-up, SIGTERM, its output closed as
    # by head -1): every folder made is in the list, the count says how many,
    # and the removal after it takes them all. The tree of 20200 folders
    # keeps the run going well past the moment it is stopped.
    def ends_mid_run(self):
        group = []
        for name, how in (("Ctrl-C", "C-c"), ("a hang-up", "close"), ("SIGTERM", signal.SIGTERM),
                          ("its output closed (| head -1)", "head")):
            def body(name=name, how=how):
                root = self.case_dir("mid-run-" + re.sub(r"\W+", "-", name))
                src, work, dst = self.large_source(), os.path.join(root, "work"), os.path.join(root, "dst")
                list_file = os.path.join(work, LIST)
                if how == "head":
                    environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
                    # Quiet, with the code of a filter ended by SIGPIPE; -v: output enough to fill the pipe.
                    ended = subprocess.run(
                        ["bash", "-c", '"$0" -v "$1" ../dst | head -1 > /dev/null; exit "${PIPESTATUS[0]}"', self.program,
                         src], cwd=work, env=environment, timeout=LONG, capture_output=True)
                    equal((ended.returncode, ended.stderr), (141, b""), "exit code and stderr")
                else:
                    run = self.start(root, args=(src, "../dst"))
                    try:
                        until(lambda: os.path.exists(list_file) and read(list_file).count(b"\r\n") >= 200,
                              "200 folders made")
                        if how == "C-c":
                            run.keys("C-c")
                            equal(run.exit_code(), 130, "exit code")
                        elif how == "close":
                            # Ended, however it learns of it first (the signal, a
                            # write refused, a closed input): its code is not this
                            # case's concern.
                            run.close()
                            run.exit_code(pane_gone=True)
                        else:
                            os.kill(run.program_pid(), how)
                            equal(run.exit_code(), 128 + how, "exit code")
                    finally:
                        run.close()
                made = folders_on_disk(dst)
                check(0 < len(made) < LARGE, "ended part way", len(made))
                lines = read(list_file).split(b"\r\n")
                equal((lines[-1], len(lines) - 1), (b"\x1a", len(made)), "the list: one line per folder made")
                equal(read(os.path.join(work, COUNT)), history_count(len(made)), "count file")
                environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
                removal = subprocess.run([self.program, "--remove", "--yes"], cwd=work, env=environment,
                                         capture_output=True, timeout=LONG)
                equal(removal.returncode, 0, f"removal exit code (stderr {removal.stderr!r})")
                equal(folders_on_disk(dst), set(), "folders left after the removal")
            group.append((f"a run ended by {name} is undone by --remove", body))
        group.append(("a run ended by kill -9: --list and --remove --yes take its whole lines", self.killed_run))
        return group

    # kill -9 leaves no count: --list prints the list's whole lines, and
    # --remove --yes removes exactly them. What stays is at most the one
    # folder made but not yet recorded when the kill came, and the folders
    # that hold it.
    def killed_run(self):
        root = self.case_dir("mid-run-kill-9")
        src, work, dst = self.large_source(), os.path.join(root, "work"), os.path.join(root, "dst")
        list_file = os.path.join(work, LIST)
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        run = subprocess.Popen([self.program, "-q", src, "../dst"], cwd=work, env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            until(lambda: os.path.exists(list_file) and read(list_file).count(b"\r\n") >= 200 or run.poll() is not None,
                  "200 folders made")
            run.kill()
        finally:
            run.wait(timeout=LONG)
        check(run.returncode == -signal.SIGKILL, "killed part way", run.returncode)
        equal(read(os.path.join(work, COUNT)).strip(b" "), b"", "no count (the count's room holds spaces only)")
        whole = [line.decode("cp932") for line in read(list_file).split(b"\r\n")[:-1]]
        listed = subprocess.run([self.program, "--list"], cwd=work, env=environment, capture_output=True, timeout=LONG)
        equal((listed.returncode, listed.stdout.decode().splitlines()), (0, [z[2:].replace("\\", "/") for z in whole]),
              "--list: the whole lines")
        removal = subprocess.run([self.program, "--remove", "--yes"], cwd=work, env=environment, capture_output=True,
                                 timeout=LONG)
        left = folders_on_disk(dst)
        unlisted = {f for f in left if z_form(os.path.join(dst, *f.split("\\"))) not in whole}
        holders = {f.rsplit("\\", 1)[0] for f in unlisted if "\\" in f}
        check(len(unlisted) <= 1 and left <= unlisted | holders, "only the folder not recorded and its holder stay",
              sorted(left)[:5])
        equal(removal.returncode, 0 if not left else 1, f"removal exit code (stderr {removal.stderr[:300]!r})")

    def large_source(self):
        """The source of 200 folders of 100, made once per suite run."""
        src = os.path.join(self.scratch, "large-src")
        if not os.path.isdir(src):
            for top in range(200):
                for sub in range(100):
                    os.makedirs(os.path.join(src + ".part", f"d{top:03}", f"e{sub:02}"))
            os.rename(src + ".part", src)
        return src

    def cross_cases(self):
        """One history for both front ends, with KARAWAKU.EXE under Wine."""
        return [(CROSS[0], lambda: self.windows_side().windows_then_terminal()),
                (CROSS[1], lambda: self.windows_side().terminal_then_windows()),
                (CROSS[2], lambda: self.windows_side().two_windows_programs()),
                (CROSS[3], lambda: self.windows_side().windows_holds_terminal_refused()),
                (CROSS[4], lambda: self.windows_side().terminal_holds_windows_refused())]

    def cross_unavailable(self):
        """Why the cases with KARAWAKU.EXE cannot run here, or None."""
        if not self.windows_build:
            return "no Windows build directory given"
        from cross_history import CrossHistory  # tests/terminal/cross_history.py
        self.cross = CrossHistory(self, self.windows_build)
        return self.cross.unavailable()

    def windows_side(self):
        """The Wine environment, started by the first case that needs it."""
        if self.cross_started is None:
            try:
                self.cross.start()
                self.cross_started = True
            except Exception as error:
                self.cross_started = error
                raise
        elif self.cross_started is not True:
            raise CheckFailed(f"the Wine environment did not start: {self.cross_started}")
        return self.cross

    def cases(self):
        """Every case as (name, body), in the order they run. Each sets up
        what it needs: any one of them runs alone."""
        from arguments import Arguments  # tests/terminal/arguments.py
        from completion import Completion  # tests/terminal/completion.py
        from walk import Walk  # tests/terminal/walk.py
        return [
            ("replication with a renamed parent folder", self.replication_with_parent),
            ("destination holding part of the tree (yellow rows)", self.partial_destination),
            ("rows of 120 columns and the double-byte rule", self.grid_rows),
            ("nesting refusal returns to the source dialog", self.nesting_refusal),
            ("a folder that does not exist is asked again", self.missing_folder),
            ("Tab completes after ~ and $HOME", self.completion_from_home),
            *self.cancels(),
            ("input dialog limit of 64 bytes", self.input_limit),
            ("removal mode after the replication", self.first_removal),
            ("second removal writes the failure log", self.second_removal),
            ("unhandled failure: report and key wait", self.unhandled_failure),
            ("hang-up at a prompt ends the program", self.hangup),
            *self.typed_paths(),
            *self.missing_destination(),
            ("the removal question answered No", self.removal_declined),
            *self.no_colour(),
            ("LANG=C keeps typed Japanese", self.c_locale),
            ("line editing: SIGCONT, SIGWINCH, Ctrl-D, Up", self.line_editing),
            *self.signals(),
            *self.ends_mid_run(),
            *self.status_line(),
            ("-v in a pane: one line a folder", self.verbose_in_pane),
            ("-v and --list in a pane quote names as ls does", self.quoted_in_pane),
            ("questions on the terminal with stdout redirected", self.redirected_questions),
            ("Ctrl-Z and fg at a y/N question", self.suspend_at_question),
            *self.cross_cases(),
            *Arguments(self).cases(),
            *Completion(self).cases(),
            *Walk(self).cases(),
        ]

    def run(self, chosen):
        """Runs the chosen cases in a fresh scratch folder and tmux server."""
        self.scratch = tempfile.mkdtemp(prefix="karawaku-terminal-")
        self.terminal = Terminal(self.program, self.scratch)
        skip = self.cross_unavailable() if any(name in CROSS for name, _ in chosen) else None
        try:
            for name, body in chosen:
                if name in CROSS and skip:
                    print(f"SKIP {name}: {skip}", flush=True)
                    self.skipped += 1
                else:
                    run_case(self.results, name, body)
        finally:
            if self.cross is not None:
                self.cross.stop()
            self.terminal.stop()
            shutil.rmtree(self.scratch, ignore_errors=True)


def chosen_cases(cases, patterns, names=()):
    """The cases whose name one of the patterns finds or that names gives
    exactly (all without either)."""
    found = [re.compile(pattern, re.IGNORECASE) for pattern in patterns]
    return [(name, body) for name, body in cases
            if not (found or names) or any(p.search(name) for p in found) or name in names]


def main():
    parser = argparse.ArgumentParser(prog="tests/terminal/run", description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("native", nargs="?", metavar="NATIVE_BUILD_DIR")
    parser.add_argument("windows", nargs="?", metavar="WINDOWS_BUILD_DIR")
    parser.add_argument("-k", dest="patterns", action="append", default=[], metavar="PATTERN",
                        help="run only the cases whose name this regular expression is found in, case-blind; "
                             "given again, the cases any of them finds")
    parser.add_argument("--case", dest="names", action="append", default=[], metavar="NAME",
                        help="run the case of exactly this name; given again, each of them")
    parser.add_argument("--list", action="store_true", help="print the names of the (chosen) cases, run none")
    options = parser.parse_args()
    patterns = options.patterns
    for pattern in patterns:
        try:
            re.compile(pattern)
        except re.error as error:
            parser.error(f"-k {pattern!r}: {error}")
    suite = Suite(options.native or ".", options.windows)
    cases = suite.cases()
    unknown = [name for name in options.names if name not in {known for known, _ in cases}]
    if unknown:
        parser.error(f"--case: no case named {', '.join(map(repr, unknown))}")
    chosen = chosen_cases(cases, patterns, options.names)
    if options.list:
        for name, _ in chosen:
            print(name)
        return 0
    if options.native is None:
        parser.error("NATIVE_BUILD_DIR is needed to run the cases")
    if not chosen:
        print(f"no case name matches {' or '.join(map(repr, patterns + options.names))}")
        print("0 passed, 1 failed")
        return 1
    started = time.monotonic()
    if not os.access(suite.program, os.X_OK):
        print(f"0 passed, 1 failed (missing {suite.program})")
        return 1
    if shutil.which("tmux") is None:
        print("0 passed, 1 failed (tmux is not installed)")
        return 1
    suite.run(chosen)
    status = summary(suite.results, f"{time.monotonic() - started:.0f} s")
    return SKIPPED if not suite.results and suite.skipped else status


if __name__ == "__main__":
    sys.exit(main())
