"""karawaku as a plain process: the arguments and exit codes as one table
(arguments -> exit code, the stderr line, the folders at the destination,
the history bytes), the plain output to a pipe, and --help against the man
page. Test side of the seam: the program is run with its output captured,
no terminal.
"""
import os
import re
import shutil
import stat
import subprocess

from support import COUNT, LIST, LOG, TREE, check, creation_order, equal, folders_on_disk, history_count, \
    history_list, make_tree, read, until, z_form

LONG = 300.0  # seconds for a run over a large tree

ALL = {"a", "a\\b", "c", "ソフト", "ソフト\\表"}


class Arguments:
    def __init__(self, suite):
        self.suite = suite
        self.program = suite.program

    def run(self, workdir, args, stdin=b"", env=None):
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        environment.pop("NO_COLOR", None)
        environment.update(env or {})
        return subprocess.run([self.program, *args], cwd=workdir, input=stdin, capture_output=True,
                              env=environment, timeout=20)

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
        ("--remove at the end of input: nothing removed", True, ["--remove"], b"", 0, None,
         {"old"} | {"old\\" + f for f in ALL}, "kept"),
        ("--dry-run --remove removes nothing", True, ["-n", "--remove", "-y"], b"", 0,
         r"karawaku: dry run: nothing on disk was changed", {"old"} | {"old\\" + f for f in ALL}, "kept"),
        ("a removal that fails", False, ["--remove", "--yes"], b"", 1,
         r"karawaku: 1 folders could not be removed; see 削除ｴﾗｰ.TXT", set(), "gone-list"),
        ("a history line over 260 bytes", False, ["--remove", "--yes"], b"", 1,
         r"karawaku: 1 folders could not be removed; see 削除ｴﾗｰ.TXT", set(), "gone-list"),
        ("a failure line, in words", False, ["../src", "../dst"], b"", 1,
         r"karawaku: cannot create '.*/dst/a': Not a directory \(145 行, エラー 55\)", set(), "none"),
        ("a parent name that would lead elsewhere", False, ["../src", "../dst", "--parent=x\\y"], b"", 1,
         r"karawaku: refused a folder name that would lead elsewhere \(64 行, エラー 55\)", set(), "none"),
        ("a failure report", False, ["../" + "n" * 65, "../dst", "--parent"], b"", 1,
         r"karawaku: failed \(41 行, エラー 5\)", set(), "none"),
        ("a parent name over 64 bytes", False, ["../src", "../dst", "--parent=" + "n" * 65], b"", 2,
         r"karawaku: the parent name 'n{65}' is longer than 64 bytes", set(), "none"),
        ("destination inside the source", False, ["../src", "../src/a"], b"", 2,
         r"karawaku: '../src/a' is inside '../src': 複写先が同じ階層の中です", set(), "none"),
        ("missing source", False, ["../nowhere", "../dst"], b"", 2,
         r"karawaku: source folder '../nowhere' does not exist", set(), "none"),
        ("missing destination", False, ["../src", "../dst/new"], b"", 2,
         r"karawaku: destination folder '../dst/new' does not exist", set(), "none"),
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
        # The questions, answered from a pipe: cancel at once, and "000" whose
        # removal question takes the next line (empty: No).
        ("questions from a pipe, cancelled", False, [], b"\x1b\n", 0, None, set(), "none"),
        ("000 from a pipe asks first", True, [], b"000\n\n", 0, None, {"old"} | {"old\\" + f for f in ALL}, "kept"),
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
                if stderr_pattern is None:
                    equal(stderr, "", "stderr")
                else:
                    check(len(stderr.splitlines()) == 1 and re.fullmatch(stderr_pattern, stderr), "one stderr line",
                          stderr, stderr_pattern)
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

    # A dry removal answers as the removal would: folders that hold files,
    # and the folders that hold them, are shown as failures (not white), the
    # rest as removed; no log is written, nor pointed to.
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
        result = self.run(os.path.join(root, "work"), ["-n", "--remove", "-y", "--color=always"])
        stderr = result.stderr.decode()
        equal((result.returncode, stderr),
              (1, "karawaku: dry run: nothing on disk was changed\nkarawaku: 5 folders would not be removed\n"),
              "exit code and stderr")
        colours = {}
        for line in result.stdout.decode().splitlines():
            colour = re.search(r"\x1b\[(\d+);40m", line)
            if colour and base in line:
                colours[re.sub(r"\x1b\[[0-9;]*m", "", line).strip()] = int(colour.group(1))
        equal({path for path, colour in colours.items() if colour != 37},
              {base, base + "\\a", base + "\\a\\b", base + "\\c", base + "\\link\\x"}, "the rows shown as failures")
        equal(len(colours), len(made), "a row for every folder of the history")
        text = result.stdout.decode()
        check("削除ｴﾗｰ.TXTファイル" not in text and "(--dry-run: 削除ｴﾗｰ.TXTは書きません)" in text,
              "the summary says that no log was written", text[-300:])
        check(not os.path.exists(os.path.join(root, "work", LOG)), "no log")
        equal(folders_on_disk(os.path.join(root, "dst")), {"old", "old\\link"} | {"old\\" + f for f in ALL},
              "nothing removed")
        check(os.path.isdir(os.path.join(root, "outside", "x")), "nothing removed outside")

    # The removal question reads the history as the run does: the count the
    # run shows, the first line and the last line it reads; a count the run
    # refuses asks nothing and the run reports it.
    def removal_question(self):
        for count, question in ((b" 0.2E1 \r\n\x1a", True), (b" 0 \r\n\x1a", False)):
            root = self.fixture("question-" + count.decode().split()[0], history=True)
            with open(os.path.join(root, "work", COUNT), "wb") as file:
                file.write(count)
            old = z_form(os.path.join(root, "dst", "old"))
            made = [old] + creation_order(old, TREE)
            result = self.run(os.path.join(root, "work"), ["--remove"], b"y\n")
            lines = result.stdout.decode().splitlines()
            asked = ["  作成歴1.TXT の 2 個のフォルダを、最後に作成したものから削除します", f"  最初: {made[0]}",
                     f"  最後: {made[1]}"]
            equal([line for line in lines if line in asked], asked if question else [], f"count {count!r}: the question")
            # Both folders the run reads still hold folders: it shows both, and fails.
            rows = [" " + made[1], " " + made[0], "", "  2 個のフォルダを削除しました"] if question else \
                ["", "KARAWAKU [198行]:エラー[5]"]
            check(any(lines[at:at + len(rows)] == rows for at in range(len(lines))), f"count {count!r}: the run's rows",
                  lines, rows)
            equal(result.returncode, 1, f"count {count!r}: exit code ({result.stderr!r})")

    # Output to a pipe: the same panel lines, plain, with LF; --color=always
    # keeps the colours but still no cursor moves and no title.
    def pipe(self):
        root = self.fixture("pipe")
        work = os.path.join(root, "work")
        plain = self.run(work, ["../src", "../dst"]).stdout
        dst = z_form(os.path.join(root, "dst"))
        lines = [" " + p for p in creation_order(dst, TREE)] + ["", " フォルダは 5 個　複製されました", "", "", ""]
        equal(plain.decode(), "\n".join(lines) + "\n", "plain output")
        check(b"\x1b" not in plain and b"\r" not in plain, "no escape and no CR in plain output", plain[:80])
        for name in os.listdir(os.path.join(root, "dst")):
            os.rename(os.path.join(root, "dst", name), os.path.join(root, name + "-moved"))
        coloured = self.run(work, ["--color=always", "../src", "../dst"]).stdout
        equal(re.sub(rb"\x1b\[[0-9;]*m", b"", coloured), plain, "coloured output without its colours")
        check(b"\x1b[37;40m" in coloured, "colour sequences with --color=always", coloured[:80])
        check(re.search(rb"\x1b(\][^\x07]*\x07|\[[0-9;]*[A-Za-ln-z])", coloured) is None,
              "no title and no cursor moves in a pipe", coloured[:120])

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

    # --help lists the same options as the man page.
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
        man_options = set()
        for before, line in zip(man, man[1:]):
            if before == ".TP" and line.startswith(".B"):
                man_options |= {o.replace("\\-", "-") for o in re.findall(r"(?:\\-){1,2}\w[\w\\-]*", line)}
        man_options = {o.replace("\\", "") for o in man_options}
        check(len(help_options) >= 10, "--help lists the options", sorted(help_options))
        check(all(f"  {name}    " in help_text for name in (LIST, COUNT, LOG)), "--help names the history files",
              help_text)
        equal(man_options, help_options, "options of the man page and of --help")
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
    def two_programs(self):
        root = self.suite.case_dir("args-two-programs")
        tree = {f"d{top:02}": {f"e{sub:02}": {} for sub in range(50)} for top in range(60)}
        make_tree(os.path.join(root, "src"), tree)
        os.mkdir(os.path.join(root, "dst2"))
        work = os.path.join(root, "work")
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        first = subprocess.Popen([self.program, "../src", "../dst"], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=environment)
        try:
            until(lambda: os.path.exists(os.path.join(work, LIST)) and os.path.getsize(os.path.join(work, LIST)) > 0,
                  "the first program's first list line")
            second = self.run(work, ["-q", "../src", "../dst2"])
            check(first.poll() is None, "the first program still running when the second ends")
            stderr = second.stderr.decode("utf-8", errors="replace")
            equal(second.returncode, 1, f"exit code of the second (stderr {stderr!r})")
            check(re.search(r"\(181 行, エラー 75\)", stderr), "the second stops at 181 with 75", stderr)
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
        uses = ((LIST, False, ["-q", "../src", "../dst"], r"\((181|184) 行, エラー 75\)"),
                (COUNT, True, ["-q", "../src", "../dst"], r"\((182|185) 行, エラー 75\)"),
                (COUNT, True, ["-q", "--remove", "--yes"], r"\(194 行, エラー 75\)"),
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
                    equal(read(outside), b"precious", "the file outside")
                    check(not os.path.exists(outside + ".gone"), "nothing made where a link points")
                    check(os.path.lexists(path) and stat.S_IFMT(os.lstat(path).st_mode) == kind_before,
                          "the work file's entry left as it was")
                group.append((f"arguments: {name} as {kind}, {' '.join(args[1:])}", body))
        return group

    def cases(self):
        return [*self.table(), ("arguments: --dry-run --remove predicts the failures", self.dry_removal),
                ("arguments: the removal question reads the count as the run", self.removal_question),
                ("arguments: output to a pipe", self.pipe),
                ("arguments: a destination through a link", self.destination_through_link),
                ("arguments: two programs in one working folder", self.two_programs),
                *self.foreign_work_files(),
                ("arguments: a pipe closed early", self.closed_pipe),
                ("arguments: --help and the man page agree", self.help_and_man),
                ("arguments: --help and --version to a full disk", self.full_output)]
