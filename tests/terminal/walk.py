"""karawaku over the trees Linux holds: a folder it cannot read, names
Windows cannot hold, a tree beyond the Windows program's limits (against
rsync's folders), and paths whose folders end in a dot. The program runs as a
plain process with its output captured. Test side of the seam.
"""
import os
import pwd
import re
import shutil
import subprocess

from checks import Skipped
from support import LIST, check, equal, folders_on_disk, read

LONG = 300.0  # seconds for a run over a large tree


class Walk:
    def __init__(self, suite):
        self.suite = suite
        self.program = suite.program

    def run(self, root, args, user=None):
        """karawaku in root/work; as user (a pwd entry) when given."""
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="dumb")
        command = [self.program, *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--",
                       *command]
        result = subprocess.run(command, cwd=os.path.join(root, "work"), capture_output=True, env=environment,
                                timeout=LONG)
        return result, result.stderr.decode("utf-8", errors="replace").splitlines()

    def other_user(self, root):
        """The user a case in root runs as: as root another one (permission
        bits refuse root nothing), else None for the user itself."""
        if os.geteuid() != 0:
            return None
        user = pwd.getpwnam("nobody")
        # The scratch folders are root's own (0700): open the way, and the
        # destination and the working folder to the user.
        for folder in (self.suite.scratch, root, os.path.join(root, "src")):
            os.chmod(folder, 0o755)
        for folder in ("work", "dst"):
            os.chown(os.path.join(root, folder), user.pw_uid, user.pw_gid)
        return user

    def unreadable(self):
        """A folder the user may not list: made, told on stderr in words,
        counted at the end, exit 1; the rest of the tree is made. As root the
        run is another user's (permission bits refuse root nothing)."""
        root = self.suite.case_dir("walk-unreadable")
        user = self.other_user(root)
        src = os.path.join(root, "src")
        for folder in ("a/b", "secret/inner", "z"):
            os.makedirs(os.path.join(src, folder))
        os.chmod(os.path.join(src, "secret"), 0)
        try:
            result, stderr = self.run(root, ["../src", "../dst"], user)
            equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
            equal(stderr, [f"karawaku: cannot read '{src}/secret': Permission denied",
                           "karawaku: 1 folder could not be read"], "stderr")
            equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b", "secret", "z"}, "folders below dst")
            stdout = result.stdout.decode("utf-8")
            equal(stdout, "4 folders made\n", "the summary")

            # The source itself: nothing made, the same words.
            os.chmod(src, 0)
            shutil.rmtree(os.path.join(root, "dst", "a"))
            result, stderr = self.run(root, ["../src", "../dst"], user)
            equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
            equal(stderr, [f"karawaku: cannot read '{src}': Permission denied",
                           "karawaku: 1 folder could not be read"], "stderr for the source")
        finally:
            os.chmod(src, 0o755)
            os.chmod(os.path.join(src, "secret"), 0o755)

    def listing_broken_off(self):
        """A listing that fails part-way (getdents64 answers EIO, injected by
        strace at the source listing's second call, the one that would say
        "no more entries"): the folders read before are made, the source is
        told as not read, exit 1."""
        if shutil.which("strace") is None:
            raise Skipped("no strace to inject the error")
        root = self.suite.case_dir("walk-broken-off")
        src = os.path.join(root, "src")
        for folder in ("a", "b", "c"):
            os.makedirs(os.path.join(src, folder))
        self.program, program = "strace", self.program
        try:
            result, stderr = self.run(root, ["-f", "-o", "/dev/null", "-e", "trace=getdents64",
                                             "-e", "inject=getdents64:error=EIO:when=2", program, "../src", "../dst"])
        finally:
            self.program = program
        equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
        equal(stderr, [f"karawaku: cannot read '{src}': Input/output error",
                       "karawaku: 1 folder could not be read"], "stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "b", "c"}, "folders below dst")

    def unentered(self):
        """A folder that can be listed but not entered (mode 644, as another
        user than root): made, its subfolders not, one line and the count,
        exit 1, as find says "Permission denied" and rsync exits 23."""
        root = self.suite.case_dir("walk-unentered")
        user = self.other_user(root)
        src = os.path.join(root, "src")
        for folder in ("half/inner", "z"):
            os.makedirs(os.path.join(src, folder))
        os.chmod(os.path.join(src, "half"), 0o644)
        try:
            result, stderr = self.run(root, ["../src", "../dst"], user)
        finally:
            os.chmod(os.path.join(src, "half"), 0o755)
        equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
        equal(stderr, [f"karawaku: cannot enter '{src}/half': Permission denied",
                       "karawaku: 1 folder could not be read"], "stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), {"half", "z"}, "folders below dst")

    def mount_point(self):
        """A mount point in the source is not entered, and says so in one
        line; the run goes on and ends 0. Needs root (a bind mount)."""
        if os.geteuid() != 0 or shutil.which("mount") is None:
            raise Skipped("a bind mount needs root")
        root = self.suite.case_dir("walk-mount-point")
        src = os.path.join(root, "src")
        for folder in ("mnt", "plain", "../other/inside"):
            os.makedirs(os.path.join(src, folder))
        if subprocess.run(["mount", "--bind", os.path.join(root, "other"), os.path.join(src, "mnt")]).returncode:
            raise Skipped("mount --bind refused")
        try:
            result, stderr = self.run(root, ["../src", "../dst"])
        finally:
            subprocess.run(["umount", os.path.join(src, "mnt")], check=True)
        equal((result.returncode, stderr), (0, [f"karawaku: passed over '{src}/mnt': a mount point"]),
              "exit code and stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), {"plain"}, "folders below dst")

    def foreign_names(self):
        """Names Windows cannot hold, and names no terminal should see raw:
        each folder passed over with one line that names it by its own bytes,
        quoted as coreutils quotes for a terminal (ls's shell-escape-always
        style is the reference), nothing made for it or below it; the rest
        made, each -v line as the disk holds it, exit 1."""
        root = self.suite.case_dir("walk-foreign-names")
        src = os.path.join(root, "src").encode()
        passed = {b"a:b": "character", "café".encode(): "character", b"bad\xff": "character",
                  b"back\\slash": "character", "emoji😀".encode(): "character", "〜wave".encode(): "character",
                  b"new\nline": "character", b"tab\tx": "character", b"e\x1b]0;T\x07x": "character",
                  b"nul": "device", b"end.": "end"}
        made = [b"ok", b"it's", b"two words"]
        for name in [*passed, *made]:
            os.makedirs(os.path.join(src, name, b"inside"))
        result, stderr = self.run(root, ["-v", "../src", "../dst"])
        equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
        reasons = {"character": "a character no Windows name holds (one outside CP932, or \\ / : * ? \" < > |)",
                   "device": "a device name on Windows",
                   "end": "the name ends in a dot or a space, which Windows drops"}

        def quoted(path):
            return subprocess.run(["ls", "-d", "--quoting-style=shell-escape-always", path], capture_output=True,
                                  check=True, env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.decode().rstrip("\n")
        expected = sorted(f"karawaku: passed over {quoted(os.path.join(src, name))}: {reasons[why]}"
                          for name, why in passed.items())
        equal(sorted(stderr[:-1]), expected, "one line a folder passed over, named by its bytes")
        equal(stderr[-1], f"karawaku: {len(passed)} folders passed over", "the count")
        check(all("\x1b" not in line and "\x07" not in line for line in stderr), "no escape sequence written",
              stderr)
        equal(folders_on_disk(os.path.join(root, "dst")), {n for m in made for n in (m.decode(), m.decode() + "\\inside")},
              "folders below dst")
        dst = os.path.join(root, "dst").encode()
        listed = sorted(line for line in result.stdout.split(b"\n")[:-2])
        equal(listed, sorted(os.path.join(dst, *parts) for m in made for parts in ((m,), (m, b"inside"))),
              "-v to a pipe: the bytes as they are")

    def beyond_windows_limits(self):
        """1,500 subfolders in one folder, 40 levels and paths over 400
        bytes: karawaku makes the folders rsync makes, and removes them
        again from its history."""
        root = self.suite.case_dir("walk-beyond-limits")
        src = os.path.join(root, "src")
        for number in range(1500):
            os.makedirs(os.path.join(src, "wide", f"{number:04}"))
        os.makedirs(os.path.join(src, *(f"{level:02}" for level in range(40))))
        long_path = os.path.join(src, "long", *(["n" * 100] * 4), "end")
        os.makedirs(long_path)
        check(len((root + "/dst" + long_path[len(src):]).encode()) > 400, "a destination path over 400 bytes")
        with open(os.path.join(src, "wide", "0001", "file"), "w") as file:
            file.write("not copied")
        result, stderr = self.run(root, ["../src", "../dst"])
        equal((result.returncode, stderr), (0, []), "exit code and stderr")
        peer = os.path.join(root, "rsync")
        subprocess.run(["rsync", "-a", "-f+ */", "-f- *", src + "/", peer + "/"], check=True, timeout=LONG)
        made = folders_on_disk(os.path.join(root, "dst"))
        equal(len(made), 1500 + 1 + 40 + 6, "folders made")
        equal(made, folders_on_disk(peer), "the folders rsync makes")
        equal(read(os.path.join(root, "work", LIST)).count(b"\r\n"), len(made), "history lines")
        result, stderr = self.run(root, ["--remove", "--yes"])
        equal((result.returncode, stderr), (0, []), "removal: exit code and stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left after the removal")

    def beyond_the_path_limit(self):
        """A folder whose path would pass Linux's 4,095 bytes is passed over in
        words naming it, and the folders after it are made: exit 1, as rsync
        goes on past a name it cannot take."""
        root = self.suite.case_dir("walk-path-limit")
        src = os.path.join(root, "src")
        deep = src
        while len((root + "/dst" + deep[len(src):]).encode()) < 4095 - 250:
            deep = os.path.join(deep, "d" * 200)
        too_long = os.path.join(deep, "x" * 250)
        os.makedirs(deep)
        fd = os.open(deep, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.mkdir("x" * 250, dir_fd=fd)  # its own path is over PATH_MAX: made relative to its parent
        finally:
            os.close(fd)
        check(len((root + "/dst" + too_long[len(src):]).encode()) > 4095, "a destination path over 4,095 bytes")
        os.makedirs(os.path.join(src, "z-after"))
        result, stderr = self.run(root, ["../src", "../dst"])
        equal(result.returncode, 1, f"exit code (stderr {stderr!r})")
        equal(stderr, [f"karawaku: passed over '{too_long}': its path would be longer than the 4095 bytes a path may hold",
                       "karawaku: 1 folder passed over"], "stderr")
        made = folders_on_disk(os.path.join(root, "dst"))
        check("z-after" in made, "the folder after the long one is made", made)
        check(not any(part.endswith("x" * 250) for part in made), "nothing made for the long one", made)
        result, stderr = self.run(root, ["--remove", "--yes"])
        equal((result.returncode, stderr), (0, []), "removal: exit code and stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left after the removal")

    def trailing_dot_paths(self):
        """x. never means x: a source or destination so typed is refused in
        words (2), a working folder so named at step 5 with 55 (1); x is
        left as it was."""
        root = self.suite.case_dir("walk-trailing-dot")
        for folder in ("src/a", "x", "x.", "w."):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        why = "a folder name in it ends in a dot or a space, which Windows drops"
        for args, pattern in ((["../x.", "../dst"], f"karawaku: cannot use '../x.': {why}"),
                              (["../src", "../x."], f"karawaku: cannot use '../x.': {why}"),
                              (["../src", "../x /"], f"karawaku: cannot use '../x /': {why}")):
            result, stderr = self.run(root, args)
            equal((result.returncode, stderr), (2, [pattern]), f"{args}: exit code and stderr")
        result, stderr = self.run(root, ["-C", os.path.join(root, "w."), "../src", "../dst"])
        equal(result.returncode, 1, f"-C w.: exit code (stderr {stderr!r})")
        equal(stderr, [f"karawaku: '{root}/w.': a folder name in the path ends in a dot or a space, which Windows "
                       "drops (step 5, error 55)", "karawaku: rename that folder, then run again"],
              "-C w.: the working folder named, step 5, code 55")
        equal(folders_on_disk(root), {"src", "src\\a", "x", "x.", "w.", "work", "dst"}, "folders")

    def bracket_working_folder(self):
        """-C 'work (old)': brackets in the working folder are names, so the
        run records its folders there and --remove takes them."""
        root = self.suite.case_dir("walk-bracket-work")
        os.makedirs(os.path.join(root, "src", "a", "b"))
        work = os.path.join(root, "work (old)")
        os.makedirs(work)
        result, stderr = self.run(root, ["-C", work, "../src", "../dst"])
        equal((result.returncode, stderr), (0, []), "-C 'work (old)': exit code and stderr")
        check(os.path.isfile(os.path.join(work, LIST)), "the list file in 'work (old)'")
        equal(folders_on_disk(os.path.join(root, "dst")), {"a", "a\\b"}, "folders made")
        result, stderr = self.run(root, ["-C", work, "--remove", "-y"])
        equal((result.returncode, stderr), (0, []), "--remove: exit code and stderr")
        equal(folders_on_disk(os.path.join(root, "dst")), set(), "folders left by the removal")

    def cases(self):
        return [("walk: a folder that cannot be read is told, exit 1", self.unreadable),
                ("walk: a listing that breaks off is told as not read, exit 1", self.listing_broken_off),

                ("walk: a folder that can be listed but not entered is told, exit 1", self.unentered),
                ("walk: a mount point in the source is told", self.mount_point),
                ("walk: a path beyond Linux's limit is passed over in words, the rest made", self.beyond_the_path_limit),
                ("walk: names Windows cannot hold are passed over in words", self.foreign_names),
                ("walk: beyond the Windows limits, the folders rsync makes", self.beyond_windows_limits),
                ("walk: a folder name ending in a dot is no other folder", self.trailing_dot_paths),
                ("walk: a working folder with brackets records and removes", self.bracket_working_folder)]
