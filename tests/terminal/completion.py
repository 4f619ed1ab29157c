"""karawaku's bash completion, run as bash's programmable completion runs it
(tests/terminal/complete-words): which words it offers, and whether it asks
readline for the filename quoting and for no space after the word; and once
in an interactive bash under tmux, for the line readline makes of it. Test
side: the completion file is read as installed.
"""
import os
import subprocess

from support import Session, equal, until

HERE = os.path.dirname(os.path.abspath(__file__))
COMPLETION = os.path.join(HERE, "..", "..", "frontends", "terminal", "karawaku.bash-completion")


def complete(folder, words):
    """COMPREPLY for the last of words, and the readline options asked for,
    by the registration (complete -o) or by compopt."""
    result = subprocess.run([os.path.join(HERE, "complete-words"), COMPLETION, str(len(words) - 1), *words],
                            cwd=folder, capture_output=True, timeout=20)
    if result.returncode != 0:
        raise AssertionError(f"complete-words {words}: exit {result.returncode}, {result.stderr!r}")
    offered = result.stdout.decode().split("\0")[:-1] if result.stdout else []
    asked = set()
    for line in result.stderr.decode().splitlines():
        words = line.split()
        if words[0] in ("complete", "compopt"):
            asked |= {f"-o {value}" for option, value in zip(words, words[1:]) if option == "-o"}
    return sorted(offered), asked


class Completion:
    def __init__(self, suite):
        self.suite = suite

    # Each row: name, the words (the last one completed, as bash splits them:
    # "=" is a word of its own), the words offered, and the compopt options
    # asked ("-o filenames": readline quotes the name it inserts and ends a
    # folder with "/"; "-o nospace": no space after the word).
    CASES = [
        ("a folder with a space is one word", ["karawaku", "my"], ["my dir"], {"-o filenames"}),
        ("a name typed with a backslash escape", ["karawaku", "my\\ d"], ["my dir"], {"-o filenames"}),
        ("a name typed in single quotes", ["karawaku", "'my d"], ["my dir"], {"-o filenames"}),
        ("a quote and a dollar in a name", ["karawaku", "\"it"], ["it's $x"], {"-o filenames"}),
        ("DEST after SOURCE", ["karawaku", "other", "o"], ["other"], {"-o filenames"}),
        ("-C takes a folder", ["karawaku", "-C", "my"], ["my dir"], {"-o filenames"}),
        ("--directory= takes a folder", ["karawaku", "--directory", "=", "i"], ["it's $x"], {"-o filenames"}),
        ("--color= offers its values", ["karawaku", "--color", "="], ["always", "auto", "never"], set()),
        ("--color=al", ["karawaku", "--color", "=", "al"], ["always"], set()),
        ("a finished option gets its space", ["karawaku", "--rem"], ["--remove"], set()),
        ("an abbreviation of --verbose", ["karawaku", "-n", "--verb"], ["--verbose"], set()),
        ("an option that waits for its value gets no space", ["karawaku", "--dir"], ["--directory="],
         {"-o nospace"}),
    ]

    def fixture(self, index):
        folder = self.suite.case_dir(f"completion-{index}")
        for name in ("my dir", "it's $x", "other"):
            os.makedirs(os.path.join(folder, name))
        open(os.path.join(folder, "my file"), "w").close()  # a file is no folder to offer
        return folder

    # An interactive bash in a tmux pane: Tab after "it", "--rem" and "-C my"
    # gives the line as readline writes it, the names quoted, "/" after a
    # folder and a space after the option (then the one typed).
    def interactive(self):
        folder = self.fixture("interactive")
        terminal = self.suite.terminal
        terminal.tmux("new-session", "-d", "-s", "completion", "-x", "150", "-y", "10", "-c", folder, "env", "-i",
                      f"HOME={folder}", "TERM=xterm", f"PATH={os.environ['PATH']}", "PS1=$ ", "bash", "--norc",
                      "--noprofile", "-i")
        session = Session(terminal, "completion", None)
        try:
            session.type(f"source '{COMPLETION}'")
            session.keys("Enter")
            session.type("karawaku it")
            session.keys("Tab")
            session.type(" --rem")
            session.keys("Tab")
            session.type(" -C my")  # the second space: tmux would take "-C" for its own
            session.keys("Tab")
            line = "$ karawaku it\\'s\\ \\$x/ --remove  -C my\\ dir/"
            until(lambda: line in session.lines(), "the completed line")
        except Exception:
            print("\n".join(session.lines()))
            raise
        finally:
            terminal.tmux("kill-session", "-t", "completion", check_status=False)

    def cases(self):
        group = [("completion: in an interactive bash, as readline writes it", self.interactive)]
        for index, (name, words, offered, asked) in enumerate(self.CASES):
            def body(words=words, offered=offered, asked=asked, index=index):
                equal(complete(self.fixture(index), words), (offered, asked), f"completion of {words}")
            group.append((f"completion: {name}", body))
        return group
