"""karawaku as a plain process: the arguments and exit codes as one table
(arguments -> exit code, the stderr line, the folders at the destination,
the history bytes), the plain output to a pipe, and --help against the man
page. Test side of the seam: the program is run with its output captured,
no terminal.
"""
import fcntl
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess

from checks import Skipped
from completion import complete
from support import COUNT, LIST, LOG, TREE, check, creation_order, equal, folders_on_disk, history_count, \
    history_list, make_tree, read, removal_log, until, z_form

LONG = 300.0  # seconds for a run over a large tree

ALL = {"a", "a\\b", "c", "ソフト", "ソフト\\表"}


def english_only(stderr):
    """karawaku's stderr lines keep to one language: outside the names they
    quote and the history files they point to, English."""
    for line in stderr.splitlines():
        words = re.sub(r"'[^']*'", "''", line)
        for name in (LIST, COUNT, LOG):
            words = words.replace(name, "")
        check(words.isascii(), "an English line on stderr", line)


class Arguments:
    def __init__(self, suite):
        self.suite = suite
        self.program = suite.program

    def run(self, workdir, args, stdin=b"", env=None, wrapper=()):
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        environment.pop("NO_COLOR", None)
        environment.update(env or {})
        # A session of its own: no controlling terminal to put a question on.
        return subprocess.run([*wrapper, self.program, *args], cwd=workdir, input=stdin, capture_output=True,
                              env=environment, timeout=20, start_new_session=True)

    def fixture(self, name, history=False):
        """A case folder with src holding TREE; with history, the history of
        a replication of src into dst/old (already made)."""
        root = self.suite.case_dir("args-" + name)
        make_tree(os.path.join(root, "src"), TREE)
        if history:
            old = z_form(os.path.join(root, "dst", "old"))
            made = [old] + creation_order(old, TREE)
            make_tree(os.path.join(root, "dst", "old"), TREE)
            with open(os.path.join(root, "work", LIST), "wb") as file:
                file.write(history_list(made))
            with open(os.path.join(root, "work", COUNT), "wb") as file:
                file.write(history_count(len(made)))
        return root

    # Each row: name, history before, arguments (ROOT stands for the case
    # folder), stdin, exit code, the stderr line (a pattern; None: empty),
    # the folders below dst afterwards, and what the history files hold
    # ("none", "kept" as before, the list of top folders made with their
    # trees, or a tuple of exactly the folders recorded by a run that
    # stopped on its failure line), under dst.
    CASES = [
        ("replicate, no parent", False, ["../src", "../dst"], b"", 0, None, ALL, ["a", "c", "ソフト"]),
        ("replicate with --parent", False, ["../src", "../dst", "--parent"], b"", 0, None,
         {"src"} | {"src\\" + f for f in ALL}, ["src"]),
        ("replicate with --parent=NAME", False, ["../src", "../dst", "--parent=コピー"], b"", 0, None,
         {"コピー"} | {"コピー\\" + f for f in ALL}, ["コピー"]),
        ("-C chooses the working folder", False, ["-C", "ROOT/work", "ROOT/src", "ROOT/dst"], b"", 0, None, ALL,
         ["a", "c", "ソフト"]),
        ("--dry-run replicates nothing", False, ["-n", "../src", "../dst", "--parent"], b"", 0,
         r"karawaku: dry run: nothing on disk was changed", set(), "none"),
        ("--remove --yes", True, ["--remove", "--yes"], b"", 0, None, set(), "kept"),
        ("--remove answered y on stdin", True, ["--remove"], b"y\n", 0, None, set(), "kept"),
        ("--remove answered n: nothing removed", True, ["--remove"], b"n\n", 0, None,
         {"old"} | {"old\\" + f for f in ALL}, "kept"),
        ("--remove at the end of input: no answer, nothing removed", True, ["--remove"], b"", 2,
         r"karawaku: no answer to the removal question: the input ended", {"old"} | {"old\\" + f for f in ALL},
         "kept"),
        ("--remove with no history", False, ["--remove", "--yes"], b"", 1,
         r"karawaku: no replication recorded in '/.*/args--remove-with-no-history/work'", set(), "none"),
        ("-C at a folder with no history", True, ["-C", "ROOT/src", "--remove"], b"y\n", 1,
         r"karawaku: no replication recorded in '/.*/args--C-at-a-folder-with-no-history/src'",
         {"old"} | {"old\\" + f for f in ALL}, "kept"),
        ("--dry-run --remove removes nothing", True, ["-n", "--remove", "-y"], b"", 0,
         r"karawaku: dry run: nothing on disk was changed", {"old"} | {"old\\" + f for f in ALL}, "kept"),
        ("a removal that fails", False, ["--remove", "--yes"], b"", 1,
         r"karawaku: cannot remove '.*/dst/gone': No such file or directory\n"
         r"karawaku: 1 folder could not be removed; see 削除ｴﾗｰ.TXT", set(), "gone-list"),
        ("a removal of folders that hold a file", True, ["--remove", "--yes"], b"", 1,
         r"karawaku: cannot remove '.*/dst/old/c': Directory not empty\n"
         r"karawaku: cannot remove '.*/dst/old': Directory not empty\n"
         r"karawaku: 2 folders could not be removed; see 削除ｴﾗｰ.TXT", {"old", "old\\c"}, "gone-list"),
        ("a history line over 260 bytes", False, ["--remove", "--yes"], b"", 1,
         r"karawaku: cannot remove '.*/dst/n{255}': No such file or directory\n"
         r"karawaku: 1 folder could not be removed; see 削除ｴﾗｰ.TXT", set(), "gone-list"),
        ("a failure line, in words", False, ["../src", "../dst"], b"", 1,
         r"karawaku: cannot create '.*/dst/a': File exists \(step 145, error 55\)\n"
         r"karawaku: move or rename that file, then run again", set(), "none"),
        ("a parent name that would lead elsewhere", False, ["../src", "../dst", "--parent=x\\y"], b"", 2,
         r"karawaku: the parent NAME 'x\\y' is not one folder name \(see karawaku --help\)", set(), "none"),
        ("a parent name with a slash", False, ["../src", "../dst", "--parent=x/y"], b"", 2,
         r"karawaku: the parent NAME 'x/y' is not one folder name \(see karawaku --help\)", set(), "none"),
        ("a failure report", False, ["../" + "n" * 65, "../dst", "--parent"], b"", 1,
         r"karawaku: '.*/n{65}': the name is longer than the 64 bytes a parent folder name takes \(step 41, error 5\)\n"
         r"karawaku: shorten the name, or do not copy the parent folder, then run again",
         set(), "none"),
        ("a parent name over 64 bytes", False, ["../src", "../dst", "--parent=" + "n" * 65], b"", 2,
         r"karawaku: the parent name 'n{65}' is longer than 64 bytes", set(), "none"),
        ("destination inside the source", False, ["../src", "../src/a"], b"", 2,
         r"karawaku: '../src/a' is inside '../src'", set(), "none"),
        ("missing source", False, ["../nowhere", "../dst"], b"", 2,
         r"karawaku: cannot use '../nowhere' as the source: No such file or directory", set(), "none"),
        ("a missing DEST is made and recorded first", False, ["../src", "../dst/new"], b"", 0, None,
         {"new"} | {"new\\" + f for f in ALL}, ["new"]),
        ("a missing parent of DEST stays an error", False, ["../src", "../dst/no/new"], b"", 2,
         r"karawaku: cannot use '../dst/no/new' as the destination: No such file or directory", set(), "none"),
        ("an operand with a quote and a newline, quoted as a shell reads it", False, ["../src", "../x'y\nz/d"], b"", 2,
         re.escape("karawaku: cannot use '../x'\\''y'$'\\n''z/d' as the destination: No such file or directory"),
         set(), "none"),
        ("a destination that is a file", False, ["../src", "../dst/file"], b"", 2,
         r"karawaku: cannot use '../dst/file' as the destination: Not a directory", set(), "none"),
        ("a source below a file", False, ["../dst/file/src", "../dst"], b"", 2,
         r"karawaku: cannot use '../dst/file/src' as the source: Not a directory", set(), "none"),
        ("an existing 000 folder is a source", False, ["../0001_backup", "../dst"], b"", 0, None, ALL,
         ["a", "c", "ソフト"]),
        ("unknown option", False, ["--frobnicate"], b"", 2, r"karawaku: unknown option '--frobnicate' \(see karawaku --help\)", set(),
         "none"),
        ("SOURCE without DEST", False, ["../src"], b"", 2, r"karawaku: missing DEST after '../src' \(see karawaku --help\)", set(), "none"),
        ("--remove with operands", False, ["--remove", "../src"], b"", 2, r"karawaku: --remove takes no SOURCE or DEST \(see karawaku --help\)",
         set(), "none"),
        ("--parent with --no-parent", False, ["../src", "../dst", "--parent", "--no-parent"], b"", 2,
         r"karawaku: --parent and --no-parent exclude each other \(see karawaku --help\)", set(), "none"),
        ("bad --color", False, ["--color=sometimes"], b"", 2, r"karawaku: invalid argument 'sometimes' for '--color' \(auto, always or never\) \(see karawaku --help\)",
         set(), "none"),
        ("-C to a missing folder", False, ["-C", "ROOT/nowhere", "--remove"], b"", 2,
         r"karawaku: cannot use '.*/nowhere' as the working folder: No such file or directory", set(), "none"),
        # One table of options read by getopt_long: short options bundled,
        # long ones abbreviated while unambiguous; an empty parent name and
        # --yes where nothing is asked are refused.
        ("-nq bundled: quiet, the dry run's line too", False, ["-nq", "../src", "../dst"], b"", 0, None, set(), "none"),
        ("--dry abbreviated", False, ["--dry", "../src", "../dst"], b"", 0,
         r"karawaku: dry run: nothing on disk was changed", set(), "none"),
        ("an ambiguous abbreviation", False, ["--d", "../src", "../dst"], b"", 2,
         r"karawaku: option '--d' is ambiguous: --directory, --dry-run \(see karawaku --help\)", set(), "none"),
        ("an argument to an option that takes none", False, ["--remove=all"], b"", 2,
         r"karawaku: option '--remove' takes no argument \(see karawaku --help\)", set(), "none"),
        ("--parent= with an empty name", False, ["../src", "../dst", "--parent="], b"", 2,
         r"karawaku: the parent NAME after '--parent=' is empty \(see karawaku --help\)", set(), "none"),
        ("--yes without --remove", False, ["--yes", "../src", "../dst"], b"", 2,
         r"karawaku: --yes goes with --remove only \(see karawaku --help\)", set(), "none"),
        ("-C without a folder is named as typed", False, ["--remove", "-C"], b"", 2,
         r"karawaku: option '-C' needs DIR \(see karawaku --help\)", set(), "none"),
        ("--directory without a folder", False, ["--remove", "--directory"], b"", 2,
         r"karawaku: option '--directory' needs DIR \(see karawaku --help\)", set(), "none"),
        ("--list with operands", False, ["--list", "../src", "../dst"], b"", 2,
         r"karawaku: --list takes no SOURCE or DEST \(see karawaku --help\)", set(), "none"),
        ("--failures without --list", False, ["--failures"], b"", 2,
         r"karawaku: --failures goes with --list only \(see karawaku --help\)", set(), "none"),
        # The questions, answered from a pipe: cancel at once, and "000" whose
        # removal question takes the next line (empty: No).
        ("questions from a pipe, cancelled", False, [], b"\x1b\n", 0, None, set(), "none"),
        ("000 from a pipe asks first", True, [], b"000\n\n\x1b\n", 0, None, {"old"} | {"old\\" + f for f in ALL},
         "kept"),
        # An input that ends at a question is no answer: exit code 2, in words.
        ("questions from a pipe that ends", False, [], b"", 2,
         r"karawaku: no answer to the source folder question: the input ended", set(), "none"),
        ("a pipe that ends at the parent question", False, [], b"../src\n", 2,
         r"karawaku: no answer to a yes/no question: the input ended", set(), "none"),
    ]

    def table(self):
        group = []
        for name, history, args, stdin, code, stderr_pattern, folders, files in self.CASES:
            def body(name=name, history=history, args=args, stdin=stdin, code=code, stderr_pattern=stderr_pattern,
                     folders=folders, files=files):
                root = self.fixture(re.sub(r"\W+", "-", name), history)
                if name.startswith("an existing 000"):
                    make_tree(os.path.join(root, "0001_backup"), TREE)
                if name == "a failure line, in words":  # a file where the folder a goes: the run ends there
                    os.makedirs(os.path.join(root, "dst"), exist_ok=True)
                    open(os.path.join(root, "dst", "a"), "w").close()
                if name == "a failure report":
                    make_tree(os.path.join(root, "n" * 65), TREE)
                if "a file" in name:  # a destination that is a file, a source below one
                    open(os.path.join(root, "dst", "file"), "w").close()
                if name == "a removal of folders that hold a file":
                    open(os.path.join(root, "dst", "old", "c", "file.txt"), "w").close()
                before = {f: read(os.path.join(root, "work", f)) for f in (LIST, COUNT) if history}
                # A history of one folder that is not there, or that is refused
                # before any system call.
                one_line = {"a removal that fails": "gone", "a history line over 260 bytes": "n" * 255}.get(name)
                if one_line:
                    with open(os.path.join(root, "work", LIST), "wb") as file:
                        file.write(history_list([z_form(os.path.join(root, "dst", one_line))]))
                    with open(os.path.join(root, "work", COUNT), "wb") as file:
                        file.write(history_count(1))
                result = self.run(os.path.join(root, "work"), [a.replace("ROOT", root) for a in args], stdin)
                stderr = result.stderr.decode("utf-8", errors="replace").strip()
                equal(result.returncode, code, f"exit code (stderr {stderr!r})")
                # Without a terminal the questions go to stderr, never to stdout.
                asked = not args or ("--remove" in args and not {"-y", "--yes"} & set(args))
                said = "\n".join(line for line in stderr.splitlines() if line.startswith("karawaku:") or not asked)
                check(not asked or "> " not in result.stdout.decode("utf-8", errors="replace"),
                      "no question on stdout", result.stdout[:300])
                if stderr_pattern is None:
                    equal(said, "", "stderr")
                else:
                    check(re.fullmatch(stderr_pattern, said), "the stderr lines", stderr, stderr_pattern)
                english_only(said)
                equal(folders_on_disk(os.path.join(root, "dst")), folders, "folders below dst")
                work = os.path.join(root, "work")
                if files == "none":
                    equal(sorted(os.listdir(work)), [], "work files")
                elif files == "kept":
                    equal({f: read(os.path.join(work, f)) for f in (LIST, COUNT)}, before, "history files kept")
                elif files == "gone-list":
                    check(os.path.exists(os.path.join(work, LOG)), "the removal log is written")
                elif isinstance(files, tuple):
                    dst = z_form(os.path.join(root, "dst"))
                    equal(read(os.path.join(work, LIST)), history_list(dst + "\\" + f for f in files), "list file")
                    equal(read(os.path.join(work, COUNT)), history_count(len(files)),
                          "count file of a run that stopped")
                else:
                    dst = z_form(os.path.join(root, "dst"))
                    if files == sorted(TREE, key=lambda n: n.encode("cp932")):
                        made = creation_order(dst, TREE)
                    else:
                        made = [dst + "\\" + files[0]] + creation_order(dst + "\\" + files[0], TREE)
                    equal(read(os.path.join(work, LIST)), history_list(made), "list file")
                    equal(read(os.path.join(work, COUNT)), history_count(len(made)), "count file")
            group.append((f"arguments: {name}", body))
        return group

    # A dry run answers as the real run on the same tree: the same folders
    # refused with the same reasons, the same exit code, for a removal whose
    # folders' holder may not be written, an immutable folder and a
    # read-only file system, and for a replication into a destination that
    # may not be written or is read-only. The cases that need root (chattr,
    # a read-only bind mount) are left out without it.
    def dry_runs_predict(self):
        root_user = os.geteuid() == 0
        nobody = pwd.getpwnam("nobody") if root_user else None
        as_user = ("setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups", "--") \
            if nobody else ()
        cases = [("holder not writable", "remove"), ("destination not writable", "replicate")]
        if root_user:
            cases += [("immutable folder", "remove"), ("read-only file system", "remove"),
                      ("read-only destination", "replicate")]

        def words(result):
            lines = [line.replace("would not remove", "cannot remove") for line in result.stderr.decode().splitlines()
                     if "dry run" not in line and "would not be removed" not in line and "could not be" not in line]
            return result.returncode, lines
        for name, kind in cases:
            root = self.fixture("dry-" + re.sub(r"\W+", "-", name), history=kind == "remove")
            old, dst = os.path.join(root, "dst", "old"), os.path.join(root, "dst")
            work = os.path.join(root, "work")
            wrapper, undo = (), []
            if name.endswith("not writable"):
                if nobody:
                    for folder in (self.suite.scratch, root, os.path.join(root, "src")):
                        os.chmod(folder, 0o755)
                    os.chown(work, nobody.pw_uid, nobody.pw_gid)
                    wrapper = as_user
                target = os.path.join(old, "a") if kind == "remove" else dst
                os.chmod(target, 0o555)
                undo.append(lambda target=target: os.chmod(target, 0o755))
            elif name == "immutable folder":
                subprocess.run(["chattr", "+i", os.path.join(old, "c")], check=True)
                undo.append(lambda: subprocess.run(["chattr", "-i", os.path.join(old, "c")], check=True))
            else:
                # A read-only bind mount for the history's folders; for a new
                # destination a read-only file system of its own.
                os.makedirs(os.path.join(root, "ro"))
                mount = ["--bind", "-o", "ro", dst] if kind == "remove" else ["-t", "tmpfs", "-o", "ro", "tmpfs"]
                subprocess.run(["mount", *mount, os.path.join(root, "ro")], check=True)
                undo.append(lambda: subprocess.run(["umount", os.path.join(root, "ro")], check=True))
                if kind == "remove":  # the history names the folders through the read-only mount
                    ro = z_form(os.path.join(root, "ro", "old"))
                    with open(os.path.join(work, LIST), "wb") as file:
                        file.write(history_list([ro] + creation_order(ro, TREE)))
                else:
                    dst = os.path.join(root, "ro")
            args = ["--remove", "--yes"] if kind == "remove" else ["../src", dst]
            try:
                before = folders_on_disk(os.path.join(root, "dst"))
                dry = self.run(work, ["-n", *args], wrapper=wrapper)
                equal(folders_on_disk(os.path.join(root, "dst")), before, f"{name}: the dry run changed nothing")
                real = self.run(work, args, wrapper=wrapper)
            finally:
                for step in undo:
                    step()
            check(real.returncode != 0, f"{name}: the real run fails", real.stderr)
            equal(words(dry), words(real), f"{name}: the dry run's exit code and lines, as the real run's")

    # A dry removal answers as the removal would: folders that hold files,
    # and the folders that hold them, fail; -v lists the rest, last made
    # first, as POSIX paths, and the summary says what would be removed; no
    # log is written.
    def dry_removal(self):
        root = self.fixture("dry-removal", history=True)
        old = os.path.join(root, "dst", "old")
        for holder in ("a/b", "c"):
            open(os.path.join(old, holder, "file.txt"), "w").close()
        # One more line, through a link to a folder outside: not followed.
        os.makedirs(os.path.join(root, "outside", "x"))
        os.symlink("../../outside", os.path.join(old, "link"))
        base = z_form(old)
        made = [base] + creation_order(base, TREE) + [base + "\\link\\x"]
        with open(os.path.join(root, "work", LIST), "wb") as file:
            file.write(history_list(made))
        with open(os.path.join(root, "work", COUNT), "wb") as file:
            file.write(history_count(len(made)))
        result = self.run(os.path.join(root, "work"), ["-n", "--remove", "-y", "-v", "--color=always"])
        stderr = result.stderr.decode()
        host = os.path.join(root, "dst", "old")
        refused = [(host + "/link/x", "No such file or directory")] + \
            [(os.path.join(host, *folder), "Directory not empty") for folder in (("a", "b"), ("c",), ("a",), ())]
        equal((result.returncode, stderr),
              (1, "".join(f"karawaku: would not remove '{path}': {why}\n" for path, why in refused) +
               "karawaku: dry run: nothing on disk was changed\nkarawaku: 5 folders would not be removed\n"),
              "exit code and stderr")
        equal(result.stdout.decode(), f"{old}/ソフト/表\n{old}/ソフト\n2 folders would be removed\n",
              "the folders that would be removed, and the summary")
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no log")
        equal(folders_on_disk(os.path.join(root, "dst")), {"old", "old\\link"} | {"old\\" + f for f in ALL},
              "nothing removed")
        check(os.path.isdir(os.path.join(root, "outside", "x")), "nothing removed outside")

    # The removal question reads the history as the run does: the count the
    # run shows, the first line and the last line it reads; a count the run
    # refuses asks nothing and the run reports it. Without a terminal the
    # question goes to stderr, and stdout gets the summary alone.
    def removal_question(self):
        for count, question in ((b" 0.2E1 \r\n\x1a", True), (b" 0 \r\n\x1a", False)):
            root = self.fixture("question-" + count.decode().split()[0], history=True)
            with open(os.path.join(root, "work", COUNT), "wb") as file:
                file.write(count)
            old = z_form(os.path.join(root, "dst", "old"))
            made = [old] + creation_order(old, TREE)
            result = self.run(os.path.join(root, "work"), ["--remove"], b"y\n")
            lines = result.stderr.decode().splitlines()
            posix = lambda z: z[2:].replace("\\", "/")
            asked = [f"'{os.path.join(root, 'work', LIST)}' lists 2 folders; they are removed, the last made first",
                     f"  first: '{posix(made[0])}'", f"  last:  '{posix(made[1])}'"]
            equal([line for line in lines if line in asked], asked if question else [], f"count {count!r}: the question")
            # Both folders the run reads still hold folders: it removes none, and fails.
            check("作成歴" not in result.stdout.decode(), f"count {count!r}: no question on stdout", result.stdout)
            if question:
                equal(result.stdout, b"0 folders removed\n", "the summary")
            equal(result.returncode, 1, f"count {count!r}: exit code ({result.stderr!r})")

    # The summary says what stayed, from the job's counts: a folder whose
    # record failed is removed again, and not counted as made.
    def summary_after_recording_failure(self):
        root = self.fixture("recording-failure")
        os.mkdir(os.path.join(root, "work", LIST))  # no history file can be opened there
        result = self.run(os.path.join(root, "work"), ["../src", "../dst"])
        equal(result.returncode, 1, f"exit code ({result.stderr!r})")
        check(re.fullmatch(r"karawaku: '.*/work/作成歴1\.TXT': Permission denied \(step 184, error 75\)\n"
                           r"karawaku: .*\n", result.stderr.decode()), "the failure line and its advice", result.stderr)
        equal(result.stdout.decode(), "0 folders made\n", "the summary")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders below dst")

    # A run ended by kill -9 before its count: the list holds whole lines and
    # perhaps a cut one, the count file nothing (or there is none). --list
    # prints the whole lines and says so; --remove says how many and asks,
    # or takes --yes, and removes exactly those.
    def hard_kill(self):
        for count_file, args, stdin in ((b"", ["--remove"], b"y\n"), (None, ["--remove", "--yes"], b"")):
            root = self.fixture(f"hard-kill-{'empty' if count_file is not None else 'none'}", history=True)
            work = os.path.join(root, "work")
            old = z_form(os.path.join(root, "dst", "old"))
            made = [old] + creation_order(old, TREE)
            with open(os.path.join(work, LIST), "wb") as file:  # as the killed run left it: no end mark
                file.write(history_list(made)[:-1] + old[:-2].encode("cp932"))
            if count_file is None:
                os.remove(os.path.join(work, COUNT))
            else:
                with open(os.path.join(work, COUNT), "wb") as file:
                    file.write(count_file)
            posix = [path[2:].replace("\\", "/") for path in made]
            listed = self.run(work, ["--list"])
            equal((listed.returncode, listed.stdout.decode()), (0, "".join(p + "\n" for p in posix)),
                  "--list: the whole lines")
            equal(listed.stderr.decode(), f"karawaku: '{work}/{LIST}' has no count (its run was ended early); "
                  f"its {len(made)} whole lines follow\n", "--list: what it says first")
            # The dry run answers as the removal will, and writes no count.
            counted = {f: read(os.path.join(work, f)) for f in (LIST, COUNT) if os.path.exists(os.path.join(work, f))}
            dry = self.run(work, ["-n", "--remove"])
            equal((dry.returncode, dry.stdout.decode()), (0, f"{len(made)} folders would be removed\n"),
                  "-n --remove: what it would take")
            equal({f: read(os.path.join(work, f)) for f in (LIST, COUNT) if os.path.exists(os.path.join(work, f))},
                  counted, "-n --remove: the history as it was")
            removed = self.run(work, args, stdin)
            equal(removed.returncode, 0, f"{args}: exit code ({removed.stderr!r})")
            if "--yes" not in args:
                check(f"its {len(made)} whole lines are removed" in removed.stderr.decode(), "the question says so",
                      removed.stderr)
            equal(removed.stdout.decode(), f"{len(made)} folders removed\n", f"{args}: the summary")
            equal(folders_on_disk(os.path.join(root, "dst")), set(), f"{args}: folders left")

    # One language per locale: the question, the summary, an error and the
    # panel's advice for a history without a count in English under LANG=C,
    # in Japanese under ja_JP.UTF-8, paths as POSIX.
    def language(self):
        for lang, question, lead, summary, error, advice in (
                ("C", "remove them? [y/N] yes", "lists 6 folders; they are removed, the last made first",
                 "6 folders removed\n", "karawaku: no replication recorded in '{}'",
                 "karawaku: the list holds 6 whole lines: write 6 into the count file, then remove again"),
                ("ja_JP.UTF-8", "削除しますか? [y/N] はい", "の 6 個のフォルダを、最後に作成したものから削除します",
                 "6 個のフォルダを削除しました\n", "karawaku: '{}' に複製の記録はありません",
                 "karawaku: 一覧には欠けのない行が 6 行あります。件数ファイルに 6 と書いてから、もう一度削除してください")):
            root = self.fixture("language-" + lang, history=True)
            work = os.path.join(root, "work")
            os.rename(os.path.join(work, COUNT), os.path.join(root, COUNT))
            uncounted = self.run(work, [], b"000\n\n", env={"LANG": lang, "LC_ALL": lang})
            equal(uncounted.stderr.decode().splitlines()[-1], advice, f"{lang}: the advice without a count")
            os.rename(os.path.join(root, COUNT), os.path.join(work, COUNT))
            result = self.run(work, ["--remove"], b"y\n", env={"LANG": lang, "LC_ALL": lang})
            asked = result.stderr.decode()
            check(question in asked and lead in asked, f"{lang}: the question", asked)
            check("Z:" not in asked and f"'{root}/dst/old'" in asked, f"{lang}: POSIX paths in it", asked)
            equal(result.stdout.decode(), summary, f"{lang}: the summary")
            os.remove(os.path.join(work, LIST))
            again = self.run(work, ["--remove", "--yes"], env={"LANG": lang, "LC_ALL": lang})
            equal(again.stderr.decode().splitlines()[-1], error.format(work), f"{lang}: an error")

    # Output to a pipe, as a tool's: the summary alone; -v one line a folder
    # made, as the POSIX path in the locale's charset however long, then the
    # summary, with no empty line; -q nothing. No colour, no cursor move, no
    # title, even with --color=always.
    def pipe(self):
        root = self.fixture("pipe")
        long_name = "長い名前" * 12 + "x" * 40  # a path far over 120 bytes
        make_tree(os.path.join(root, "src", "c", long_name), {"y" * 30: {}})
        tree = {**TREE, "c": {long_name: {"y" * 30: {}}}}
        work, dst = os.path.join(root, "work"), os.path.join(root, "dst")
        posix = [p[2:].replace("\\", "/") for p in creation_order(z_form(dst), tree)]
        # In turn: a replication (into an emptied dst) or the removal of the one before.
        cases = ((["../src", "../dst"], b"7 folders made\n"),
                 (["-v", "../src", "../dst"], ("\n".join(posix) + "\n7 folders made\n").encode()),
                 (["--color=always", "-v", "../src", "../dst"], ("\n".join(posix) + "\n7 folders made\n").encode()),
                 (["-v", "--remove", "--yes"], ("\n".join(reversed(posix)) + "\n7 folders removed\n").encode()),
                 (["-q", "../src", "../dst"], b""),
                 (["-q", "--remove", "--yes"], b""))
        for args, expected in cases:
            if args[-1] == "../dst":
                shutil.rmtree(dst)
                os.mkdir(dst)
            result = self.run(work, args)
            equal((result.returncode, result.stderr), (0, b""), f"{' '.join(args)}: exit code and stderr")
            equal(result.stdout.decode(), expected.decode(), f"{' '.join(args)}: the output")
        check(any(len(line.encode()) > 200 for line in posix), "a line far over 120 bytes, whole", posix)

    # A destination on a read-only file system: the system's reason, not the
    # access denied that drives the job. The tmpfs is mounted read-only in a
    # mount namespace of the run's own, so nothing stays mounted.
    def read_only_destination(self):
        root = self.fixture("read-only")
        os.mkdir(os.path.join(root, "ro"))
        namespace = ["unshare", "--mount", "--propagation", "private"] + ([] if os.geteuid() == 0 else ["-r"])
        mounted = namespace + ["sh", "-c", 'mount -t tmpfs -o ro karawaku-ro "$0" && exec "$@"', "../ro"]
        probe = subprocess.run(mounted + ["touch", "../ro/x"], cwd=os.path.join(root, "work"), capture_output=True)
        if b"Read-only file system" not in probe.stderr:
            raise Skipped(f"no read-only tmpfs in a mount namespace here: {probe.stderr.decode().strip()!r}")
        result = self.run(os.path.join(root, "work"), ["../src", "../ro"], wrapper=mounted)
        equal((result.returncode, result.stderr.decode()),
              (1, f"karawaku: cannot create '{root}/ro/a': Read-only file system (step 145, error 75)\n"
                  "karawaku: choose a place you may write to, then run again\n"),
              "exit code and stderr")
        equal(sorted(os.listdir(os.path.join(root, "work"))), [], "no history of a run that made nothing")

    # Folders the system will not remove for reasons of its own, a mount point
    # (EBUSY) and an immutable folder (EPERM): each said as the system says
    # it, and logged as a cause the program does not know, not as a folder
    # that holds files. As root only, in a mount namespace of the run's own.
    def busy_and_immutable(self):
        if os.geteuid() != 0 or shutil.which("chattr") is None:
            raise Skipped("chattr +i and mount --bind need root")
        root = self.fixture("busy-immutable")
        for name in ("busy", "fixed", "other"):
            os.makedirs(os.path.join(root, "dst", name))
        busy, fixed = z_form(os.path.join(root, "dst", "busy")), z_form(os.path.join(root, "dst", "fixed"))
        with open(os.path.join(root, "work", LIST), "wb") as file:
            file.write(history_list([fixed, busy]))
        with open(os.path.join(root, "work", COUNT), "wb") as file:
            file.write(history_count(2))
        fixed_path = os.path.join(root, "dst", "fixed")
        if subprocess.run(["chattr", "+i", fixed_path], capture_output=True).returncode != 0:
            raise Skipped("this file system takes no immutable flag")
        try:
            mounted = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount --bind "$0" "$1" && shift && exec "$@"',
                       os.path.join(root, "dst", "other"), os.path.join(root, "dst", "busy")]
            result = self.run(os.path.join(root, "work"), ["--remove", "--yes"], wrapper=mounted)
        finally:
            subprocess.run(["chattr", "-i", fixed_path])
        if b"mount" in result.stderr and b"karawaku:" not in result.stderr:
            raise Skipped(f"no bind mount in a mount namespace here: {result.stderr.decode().strip()!r}")
        equal((result.returncode, result.stderr.decode()),
              (1, f"karawaku: cannot remove '{root}/dst/busy': Device or resource busy\n"
                  f"karawaku: cannot remove '{root}/dst/fixed': Operation not permitted\n"
                  "karawaku: 2 folders could not be removed; see 削除ｴﾗｰ.TXT\n"), "exit code and stderr")
        equal(read(os.path.join(root, "work", LOG)), removal_log("　　　原因不明", [busy, fixed]), "the log's reasons")

    # A pipe whose reader has gone (as after head): the run ends quietly with
    # the code of a filter ended by SIGPIPE. A full disk is a write error,
    # said in words.
    def closed_pipe(self):
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        root = self.fixture("closed-pipe", history=True)
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run([self.program, "--remove", "--yes"], cwd=os.path.join(root, "work"),
                                    stdout=write_end, stderr=subprocess.PIPE, env=environment, timeout=20)
        finally:
            os.close(write_end)
        equal((result.returncode, result.stderr), (141, b""), "closed pipe: exit code and stderr")
        root = self.fixture("full-output", history=True)
        with open("/dev/full", "wb") as full:
            result = subprocess.run([self.program, "--remove", "--yes"], cwd=os.path.join(root, "work"),
                                    stdout=full, stderr=subprocess.PIPE, env=environment, timeout=20)
        equal((result.returncode, result.stderr.decode()), (1, "karawaku: write error: No space left on device\n"),
              "full disk: exit code and stderr")

    # --list: the history as POSIX paths in the locale's charset, the first
    # made first, one a line or NUL-ended for xargs -0; names with spaces, a
    # quote and CP932 characters whose second byte is "\\" (ソ, 表) pass whole.
    def list_history(self):
        root = self.fixture("list")
        tree = {"my dir": {"sub dir": {}}, "it's": {}, "ソフト": {"表 2": {}}}
        shutil.rmtree(os.path.join(root, "src"))
        make_tree(os.path.join(root, "src"), tree)
        work = os.path.join(root, "work")
        made = self.run(work, ["-q", "../src", "../dst"])
        equal(made.returncode, 0, f"replication exit code ({made.stderr!r})")
        dst = os.path.join(root, "dst")
        expected = [dst + p[len(z_form(dst)):].replace("\\", "/") for p in creation_order(z_form(dst), tree)]
        listed = self.run(work, ["--list"])
        equal((listed.returncode, listed.stderr), (0, b""), "--list: exit code and stderr")
        equal(listed.stdout.decode(), "".join(p + "\n" for p in expected), "--list: one POSIX path a line")
        equal(self.run(work, ["-0", "--list"]).stdout.decode(), "".join(p + "\0" for p in expected),
              "--list -0: NUL ends")
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", K=self.program)
        piped = subprocess.run(["sh", "-c", '"$K" --list -0 | xargs -0 ls -d'], cwd=work, capture_output=True,
                               env=environment, timeout=20)
        equal((piped.returncode, piped.stderr), (0, b""), "--list -0 | xargs -0 ls -d: exit code and stderr")
        equal(sorted(piped.stdout.decode().splitlines()), sorted(expected), "ls -d names every folder")
        other = self.run(root, ["-C", "work", "--list"])
        equal(other.stdout, listed.stdout, "--list with -C")
        # A charset without Japanese: the names as they are on disk (UTF-8), so xargs still finds them.
        plain = self.run(work, ["--list"], env={"LANG": "C", "LC_ALL": "C"})
        equal((plain.returncode, plain.stdout, plain.stderr), (0, listed.stdout, b""), "--list under LANG=C")

    # --list --failures: the last removal's log with each reason in words;
    # nothing to list is said, exit 1.
    def list_failures(self):
        root = self.fixture("list-failures", history=True)
        work = os.path.join(root, "work")
        old = os.path.join(root, "dst", "old")
        nothing = [(["--list"], "replication"), (["--list", "--failures"], "removal failure")]
        for args, what in nothing:
            empty = self.run(os.path.join(root, "dst"), args)
            equal((empty.returncode, empty.stdout, empty.stderr.decode()),
                  (1, b"", f"karawaku: no {what} recorded in '{os.path.join(root, 'dst')}'\n"),
                  f"{' '.join(args)} where there is none")
        open(os.path.join(old, "ソフト", "表", "file.txt"), "w").close()
        shutil.rmtree(os.path.join(old, "c"))
        removal = self.run(work, ["-q", "--remove", "--yes"])
        equal(removal.returncode, 1, f"the removal fails ({removal.stderr!r})")
        listed = self.run(work, ["--list", "--failures"])
        equal((listed.returncode, listed.stderr), (0, b""), "--list --failures: exit code and stderr")
        equal(listed.stdout.decode().splitlines(),
              [f"{old}/ソフト/表: it holds files or folders", f"{old}/ソフト: it holds files or folders",
               f"{old}/c: no such folder", f"{old}: it holds files or folders"],
              "the failures, the last made first as the removal met them")

    # --help (printed from the program's one option table) lists the same
    # options as the man page and the bash completion.
    def help_and_man(self):
        manual = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "karawaku.1")
        help_text = self.run(self.suite.scratch, ["--help"]).stdout.decode()
        help_options = set()
        for line in help_text.splitlines():
            names = re.match(r"\s+((-\w, )?--[\w-]+)", line)  # an option line: "  -y, --yes   ..."
            if names:
                help_options |= set(re.findall(r"--?\w[\w-]*", names.group(1)))
        with open(manual, encoding="utf-8") as file:
            man = file.read().splitlines()
        man = man[man.index(".SH OPTIONS"):]
        man = man[:next(at for at, line in enumerate(man) if at > 0 and line.startswith(".SH"))]
        man_options = set()
        for before, line in zip(man, man[1:]):
            if before == ".TP" and line.startswith(".B"):
                man_options |= {o.replace("\\-", "-") for o in re.findall(r"(?:\\-){1,2}\w[\w\\-]*", line)}
        man_options = {o.replace("\\", "") for o in man_options}
        check(len(help_options) >= 10, "--help lists the options", sorted(help_options))
        check(all(f"  {name}    " in help_text for name in (LIST, COUNT, LOG)), "--help names the history files",
              help_text)
        equal(man_options, help_options, "options of the man page and of --help")
        offered, _ = complete(self.suite.scratch, ["karawaku", "-"])
        equal({word.rstrip("=") for word in offered}, help_options, "options of the completion and of --help")
        # zsh's and fish's, made from the option table at build time: the
        # same options, each file as its shell reads it.
        build = os.path.dirname(self.program)
        with open(os.path.join(build, "_karawaku"), encoding="utf-8") as file:
            zsh = set(re.findall(r"(?<![\w-])(--?[\w][\w-]*)(?=[+=\[,}])", file.read()))
        with open(os.path.join(build, "karawaku.fish"), encoding="utf-8") as file:
            fish = {("-" if kind == "s" else "--") + name for kind, name in re.findall(r" -([sl]) ([\w-]+)", file.read())}
        equal(zsh, help_options, "options of the zsh completion and of --help")
        equal(fish, help_options, "options of the fish completion and of --help")
        for shell, script in (("zsh", "_karawaku"), ("fish", "karawaku.fish")):
            if shutil.which(shell):
                checked = subprocess.run([shell, "-n", os.path.join(build, script)], capture_output=True)
                equal(checked.returncode, 0, f"{shell} -n {script} ({checked.stderr!r})")
        if shutil.which("fish"):
            values = subprocess.run(["fish", "-c", f"source {os.path.join(build, 'karawaku.fish')}; "
                                     "complete -C 'karawaku --color='"], capture_output=True, text=True).stdout
            equal(sorted(line.split("\t")[0] for line in values.splitlines()),
                  ["--color=always", "--color=auto", "--color=never"], "fish offers --color's values")
        version = self.run(self.suite.scratch, ["--version"])
        equal((version.returncode, re.fullmatch(rb"karawaku \d+\.\d+(\.\d+)?\n", version.stdout) is not None),
              (0, True), "--version: one line")

    # --help and --version into a full disk: exit code 1 and the reason, not
    # a silent 0.
    def full_output(self):
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for option in ("--help", "--version"):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([self.program, option], cwd=self.suite.scratch, stdout=full,
                                        stderr=subprocess.PIPE, env=environment, timeout=20)
            equal((result.returncode, result.stderr.decode()),
                  (1, "karawaku: write error: No space left on device\n"), f"{option} into /dev/full")

    # A destination given through a link is recorded as the folder itself,
    # so the removal, which passes no link, takes every folder it made.
    def destination_through_link(self):
        root = self.fixture("through-link")
        os.makedirs(os.path.join(root, "real"))
        os.symlink("real", os.path.join(root, "dlink"))
        made = self.run(os.path.join(root, "work"), ["-q", "../src", "../dlink"])
        equal(made.returncode, 0, "replication exit code")
        real = z_form(os.path.join(root, "real"))
        equal(read(os.path.join(root, "work", LIST)), history_list(creation_order(real, TREE)),
              "the history names the folders themselves")
        removed = self.run(os.path.join(root, "work"), ["-q", "--remove", "-y"])
        equal((removed.returncode, removed.stderr.decode()), (0, ""), "removal exit code and stderr")
        equal(folders_on_disk(os.path.join(root, "real")), set(), "every folder made removed")

    # Two programs in one working folder: while the first runs (its output
    # unread, so it cannot end), the second stops where it would delete the
    # first's list file; the first's history stays whole and removable.
    # A replication, a removal or a listing in a working folder that a
    # replication holds stops at once with words, exit 1, nothing made or
    # removed; the first, held stopped meanwhile, then ends whole.
    def two_programs(self):
        root = self.suite.case_dir("args-two-programs")
        tree = {f"d{top:02}": {f"e{sub:02}": {} for sub in range(50)} for top in range(60)}
        make_tree(os.path.join(root, "src"), tree)
        os.mkdir(os.path.join(root, "dst2"))
        work = os.path.join(root, "work")
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # Its -v lines fill a pipe read only at the end: it waits part way
        # however fast it runs, and SIGSTOP holds it besides.
        first = subprocess.Popen([self.program, "-v", "../src", "../dst"], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=environment)
        busy = f"karawaku: '{os.path.realpath(work)}' is in use by another karawaku run\n".encode()
        try:
            until(lambda: os.path.exists(os.path.join(work, LIST)) and os.path.getsize(os.path.join(work, LIST)) > 0,
                  "the first program's first list line")
            os.kill(first.pid, signal.SIGSTOP)
            try:
                recorded = read(os.path.join(work, LIST))
                for arguments in (["-q", "../src", "../dst2"], ["-q", "--remove", "--yes"], ["--list"],
                                  ["-n", "../src", "../dst2"]):
                    second = self.run(work, arguments)
                    equal((second.returncode, second.stdout, second.stderr), (1, b"", busy), " ".join(arguments))
                equal(os.listdir(os.path.join(root, "dst2")), [], "folders made by the second")
                equal(read(os.path.join(work, LIST)), recorded, "the first's list meanwhile")
                check(len(folders_on_disk(os.path.join(root, "dst"))) >= recorded.count(b"\r\n"),
                      "the first's folders stay")
            finally:
                os.kill(first.pid, signal.SIGCONT)
            output, errors = first.communicate(timeout=LONG)
        finally:
            first.kill()
            first.wait()
        equal((first.returncode, errors), (0, b""), "the first program")
        made = creation_order(z_form(os.path.join(root, "dst")), tree)
        equal(read(os.path.join(work, LIST)), history_list(made), "list file of the first")
        equal(read(os.path.join(work, COUNT)), history_count(len(made)), "count file of the first")
        removal = self.run(work, ["-q", "--remove", "--yes"])
        equal(removal.returncode, 0, f"removal exit code (stderr {removal.stderr!r})")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left by the removal")

    # A record lock of a program that is neither karawaku nor Wine's server
    # on the writer's byte of the list file: named as another program.
    def other_program_holds(self):
        root = self.fixture("other-program", history=True)
        work = os.path.join(root, "work")
        before = read(os.path.join(work, LIST))
        with open(os.path.join(work, LIST), "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFFFFFFFFF7 + 1)  # the writer's sharing byte
            result = self.run(work, ["-q", "--remove", "--yes"])
        equal((result.returncode, result.stderr), (1, f"karawaku: '{os.path.realpath(work)}' is in use by another "
                                                       "program, which holds its history open\n".encode()), "refusal")
        equal(read(os.path.join(work, LIST)), before, "the list file")
        check(len(folders_on_disk(os.path.join(root, "dst"))) > 0, "the recorded folders stay")

    # Lock calls that fail for want of locks (ENOLCK, injected by strace
    # into every fcntl): a replication, a removal and a listing stop before
    # anything is made or removed, saying so, exit 1.
    def no_file_locks(self):
        wrapper = ("strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=fcntl", "-e", "inject=fcntl:error=ENOLCK")
        if shutil.which("strace") is None or subprocess.run([*wrapper, "true"], capture_output=True).returncode != 0:
            raise Skipped("strace cannot trace here")
        root = self.fixture("no-file-locks", history=True)
        work, dst = os.path.join(root, "work"), os.path.join(root, "dst")
        os.mkdir(os.path.join(root, "dst2"))
        before = {name: read(os.path.join(work, name)) for name in os.listdir(work)}
        folders = folders_on_disk(dst)
        words = f"karawaku: '{os.path.realpath(work)}' is on a file system (".encode()
        for arguments in (["-q", "../src", "../dst2"], ["-q", "--remove", "--yes"], ["--list"]):
            result = self.run(work, arguments, wrapper=wrapper)
            equal(result.returncode, 1, f"exit code of {' '.join(arguments)} (stderr {result.stderr!r})")
            check(result.stderr.startswith(words) and b") that keeps no file locks (No locks available)" in
                  result.stderr and result.stdout == b"", "the refusal in words", result.stderr)
        equal(os.listdir(os.path.join(root, "dst2")), [], "folders made")
        equal(folders_on_disk(dst), folders, "folders left by the removal")
        equal({name: read(os.path.join(work, name)) for name in os.listdir(work)}, before, "work files")

    # A work file that is a link, a FIFO or a folder is never followed,
    # opened blocking or deleted through: the step fails with 75, at once,
    # and the file outside keeps its bytes.
    def foreign_work_files(self):
        group = []
        kinds = (("a link to a file outside", lambda path, outside: os.symlink(outside, path)),
                 ("a link to nothing", lambda path, outside: os.symlink(outside + ".gone", path)),
                 ("a FIFO", lambda path, outside: os.mkfifo(path)),
                 ("a folder", lambda path, outside: os.mkdir(path)))
        # The file, the history before, the arguments, the step that fails
        # (None: the removal logs it and goes on, exit 1).
        uses = ((LIST, False, ["-q", "../src", "../dst"], r"\(step (181|184), error 75\)"),
                (COUNT, True, ["-q", "../src", "../dst"], r"\(step (182|185), error 75\)"),
                (COUNT, True, ["-q", "--remove", "--yes"], r"\(step 194, error 75\)"),
                (LOG, False, ["-q", "--remove", "--yes"], None))
        for kind, make in kinds:
            for name, history, args, failure in uses:
                def body(kind=kind, make=make, name=name, history=history, args=args, failure=failure,
                         index=len(group)):
                    root = self.fixture(f"foreign-{index}", history=history or name == LOG)
                    work = os.path.join(root, "work")
                    if name == LOG:  # a recorded folder that is gone: the removal logs a failure
                        shutil.rmtree(os.path.join(root, "dst", "old", "c"))
                    outside = os.path.join(root, "outside.doc")
                    with open(outside, "wb") as file:
                        file.write(b"precious")
                    path = os.path.join(work, name)
                    if os.path.exists(path):
                        os.remove(path)
                    make(path, outside)
                    kind_before = stat.S_IFMT(os.lstat(path).st_mode)
                    result = self.run(work, args)
                    stderr = result.stderr.decode("utf-8", errors="replace")
                    equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
                    if failure:
                        check(re.search(failure, stderr), "the step that fails, with 75", stderr)
                    english_only(stderr)
                    equal(read(outside), b"precious", "the file outside")
                    check(not os.path.exists(outside + ".gone"), "nothing made where a link points")
                    check(os.path.lexists(path) and stat.S_IFMT(os.lstat(path).st_mode) == kind_before,
                          "the work file's entry left as it was")
                group.append((f"arguments: {name} as {kind}, {' '.join(args[1:])}", body))
        return group

    def cases(self):
        return [*self.table(), ("arguments: --dry-run --remove predicts the failures", self.dry_removal),
                ("arguments: the removal question reads the count as the run", self.removal_question),
                ("arguments: one language per locale: English, Japanese for ja_*", self.language),
                ("arguments: after kill -9, --list and --remove take the whole lines", self.hard_kill),
                ("arguments: dry runs answer as the real runs on the same trees", self.dry_runs_predict),
                ("arguments: the summary after a recording failure says what stayed",
                 self.summary_after_recording_failure),
                ("arguments: output to a pipe", self.pipe),
                ("arguments: a destination on a read-only file system", self.read_only_destination),
                ("arguments: a mount point and an immutable folder in the removal", self.busy_and_immutable),
                ("arguments: a destination through a link", self.destination_through_link),
                ("arguments: a second run beside a running replication: refused at once", self.two_programs),
                ("arguments: a working folder without file locks: refused at once", self.no_file_locks),
                ("arguments: a history another program holds: refused in words", self.other_program_holds),
                *self.foreign_work_files(),
                ("arguments: a pipe closed early", self.closed_pipe),
                ("arguments: --list on names with spaces and CP932", self.list_history),
                ("arguments: --list --failures, and nothing to list", self.list_failures),
                ("arguments: --help, the man page and the completion agree", self.help_and_man),
                ("arguments: --help and --version to a full disk", self.full_output)]
