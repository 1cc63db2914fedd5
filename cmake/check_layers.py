#!/usr/bin/env python3
"""Checks the includes of the viewer's sources against its layers and the
platform seam.

Layers, bottom up (a file may include its own layer and those below, plus
include/ and platform/):
  base < byte code < world < engine < render < dialogue < script < shell

Outside platform/ (and the test folders), no source includes a header of the
toolkit, the window system, the sound system or the operating system: those
are platform/'s to use.

The words that several layers share (the view flags' bits, the script
machine's reference type words, the command codes, the mouse record's
buttons) are defined in one owning header each; a definition of one anywhere
else, tests included, is refused.

usage: check_layers.py SOURCE_DIR; prints what is wrong and exits 1 on any."""
import os
import re
import sys

LAYERS = ["base", "byte code", "world", "engine", "render", "dialogue", "script", "shell"]
BYTE_CODE_FILES = {"script/byte_code.cpp", "script/byte_code.h", "script/opcodes.h", "script/reference_types.h",
                   "script/script_variables.cpp", "script/script_variables.h"}

# Production folders whose code must stay off the platform's own headers.
SEAM_FOLDERS = ["world", "engine", "render", "script", "dialogue", "shell", "drivers",
                "libclient", "weblink", "plugin", "installer", "sysdata", "filereader", "include"]
# Folders that still call the platform directly, each with what it waits for.
# The check names them on every run; an entry that no longer applies fails.
SEAM_NOT_YET = {}
# Headers only platform/ may include.
PLATFORM_ONLY = re.compile(
    r"#\s*include\s*<(gtk/|gdk/|X11/|glib|gio/|gobject/|alsa/|cairo|pango|sys/|unistd\.h|fcntl\.h|dlfcn\.h|"
    r"pthread\.h|termios\.h|poll\.h|dirent\.h|netinet/|arpa/|netdb\.h|spawn\.h|signal\.h|sched\.h|"
    r"semaphore\.h|strings\.h|linux/)")
INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')
# Shared words and the one header that defines each family.
OWNED_WORDS = [
    (re.compile(r"(?<![A-Za-z0-9_])(VIEW_FLAGS?_[A-Z0-9_]+)\s*(?:=(?!=)|\{)"), "engine/base/viewer_mode.h"),
    (re.compile(r"(?<![A-Za-z0-9_])(REF_[A-Z0-9_]+)\s*(?:=(?!=)|\{)"), "script/reference_types.h"),
    (re.compile(r"(?<![A-Za-z0-9_])(COMMAND_[A-Z0-9_]+)\s*(?:=(?!=)|\{)"), "engine/base/command_codes.h"),
    (re.compile(r"(?<![A-Za-z0-9_])(MOUSE_BUTTON_[A-Z0-9_]+)\s*(?:=(?!=)|\{)"), "include/driver_records.h"),
]
DEFINE = re.compile(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)")
# Every folder with the project's sources; the owners' families must not be
# copied into any of them.
SOURCE_FOLDERS = SEAM_FOLDERS + ["platform", "fuzz", "bench"]


def layer_of(path):
    if path in BYTE_CODE_FILES:
        return "byte code"
    top = path.split("/")[0]
    if path.startswith("engine/base/"):
        return "base"
    if top == "engine":
        return "engine"
    if top in ("world", "render", "dialogue", "script", "shell"):
        return top
    return None


def sources(root, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        dirnames[:] = [d for d in dirnames if d not in ("tests", "testing", "host")]
        for name in filenames:
            if name.endswith((".cpp", ".h", ".c")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def all_sources(root, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        dirnames[:] = [d for d in dirnames if not d.startswith("build")]
        for name in filenames:
            if name.endswith((".cpp", ".h", ".c")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def owned_word_copies(root):
    wrong = []
    for folder in SOURCE_FOLDERS:
        for path in all_sources(root, folder):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    code = line.split("//", 1)[0]
                    for pattern, owner in OWNED_WORDS:
                        if path == owner:
                            continue
                        m = pattern.search(code)
                        d = DEFINE.search(code)
                        if d and pattern.search(d.group(1) + " ="):
                            m = d
                        if m:
                            wrong.append(f"{path}:{number}: {m.group(1)} is defined in {owner} only")
    return wrong


def main():
    root = sys.argv[1]
    wrong = []
    for folder in ("engine", "world", "render", "dialogue", "script", "shell"):
        for path in sources(root, folder):
            mine = layer_of(path)
            if mine is None:
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.search(line)
                    if not m:
                        continue
                    target = layer_of(m.group(1))
                    if target is not None and LAYERS.index(target) > LAYERS.index(mine):
                        wrong.append(f"{path}:{number}: the {mine} layer includes {m.group(1)} of the {target} layer")
    for folder in SEAM_FOLDERS:
        found = False
        for path in sources(root, folder):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if PLATFORM_ONLY.search(line):
                        found = True
                        if folder not in SEAM_NOT_YET:
                            wrong.append(f"{path}:{number}: a platform header outside platform/: {line.strip()}")
        if folder in SEAM_NOT_YET:
            if found:
                print(f"not yet behind platform/: {folder}/ ({SEAM_NOT_YET[folder]})")
            else:
                wrong.append(f"{folder}/ is behind platform/ now: take it off SEAM_NOT_YET")
    wrong += owned_word_copies(root)
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
