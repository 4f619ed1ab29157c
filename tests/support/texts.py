"""The program's own texts for the Python suites and the benchmark, read from
base/texts.txt, the table the program's CP932 texts are generated from. Test
side of the seam.
"""
import os
import re

_ESCAPES = {"r": "\r", "n": "\n"}  # the body is a C string body
_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "base", "texts.txt")


def _load():
    texts = {}
    with open(_TABLE, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, body = line.split("\t", 1)
                texts[name] = re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), m.group(1)), body)
    return texts


TEXTS = _load()
WINDOW_TITLE = TEXTS["kWindowTitle"]
SOURCE_TITLE = TEXTS["kSourceTitle"]
PARENT_CAPTION = TEXTS["kParentCaption"]
PARENT_TEXT = TEXTS["kParentText"]
RENAME_TITLE = TEXTS["kRenameTitle"]
DESTINATION_TITLE = TEXTS["kDestinationTitle"]
NESTED_CAPTION = TEXTS["kNestedCaption"]
CLOSING_TEXT = TEXTS["kClosingText"]
# File names of the working folder, without the leading "\".
HISTORY_LIST = TEXTS["kHistoryListName"].lstrip("\\")
HISTORY_COUNT = TEXTS["kHistoryCountName"].lstrip("\\")
REMOVAL_LOG = TEXTS["kRemovalLogName"].lstrip("\\")
