"""Folder trees and the bytes of the history files and the removal log as the
program writes them, shared by the end-to-end and the terminal suites. Test
side of the seam.
"""
import os


def make_tree(root, tree):
    """Makes a tree given as a dict of name -> subtree."""
    for name, sub in tree.items():
        os.makedirs(os.path.join(root, name), exist_ok=True)
        make_tree(os.path.join(root, name), sub)


def creation_order(base, tree):
    """Each folder's subfolders in ascending CP932 byte order, then depth first."""
    names = sorted(tree, key=lambda name: name.encode("cp932"))
    order = [base + "\\" + name for name in names]
    for name in names:
        order += creation_order(base + "\\" + name, tree[name])
    return order


def folders_on_disk(root):
    found = set()
    for folder, subfolders, _ in os.walk(root):
        for name in subfolders:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "\\"))
    return found


def files_below(root):
    return sum(len(names) for _, _, names in os.walk(root))


def history_list(paths):
    return b"".join(path.encode("cp932") + b"\r\n" for path in paths) + b"\x1a"


def history_count(count):
    return f" {count} \r\n".encode() + b"\x1a"


def removal_log(reason, paths):
    return b"".join(f"{reason} : {path}".encode("cp932") + b"\r\n" for path in paths) + b"\x1a"


def read(path):
    with open(path, "rb") as file:
        return file.read()
