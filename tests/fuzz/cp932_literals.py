#!/usr/bin/env python3
# Build helper of the fuzz targets (test side): copies a UTF-8 source file
# with every non-ASCII character written as octal escapes of its CP932
# bytes, since clang, unlike g++, has no -fexec-charset=CP932.
#   usage: cp932_literals.py SOURCE OUTPUT
import os
import sys

text = open(sys.argv[1], encoding="utf-8").read()
out = []
for ch in text:
    if ord(ch) < 0x80:
        out.append(ch)
    else:
        out.append("".join("\\%03o" % b for b in ch.encode("cp932")))
os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
with open(sys.argv[2], "w", encoding="ascii") as f:
    f.write("".join(out))
