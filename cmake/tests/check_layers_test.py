#!/usr/bin/env python3
"""The layer check on small trees: each case plants one source beside the
real owning headers and names what the check must say about it (None: the
source is the file's own business and must pass).

usage: check_layers_test.py SOURCE_DIR"""
import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

SOURCE_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(SOURCE_DIR, "cmake", "check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# (what, where, the planted source, what the check says about its line 2)
CASES = [
    # One copy of each owned family, under a name of its own.
    ("a view mode", "engine/plant.cpp",
     "std::uint8_t Mode() { return ViewModeByte; }\nconstexpr std::uint8_t kEditorMode = 0x20;\n",
     "kEditorMode = 0x20 copies VIEW_MODE_WORLD_EDITING of the view mode byte"),
    ("a pointer-state bit", "drivers/input/plant.cpp",
     "auto* flags = SvcDataSlot(ServiceSlot::PointerStateFlags);\nconstexpr std::uint32_t kRetake = 0x1000;\n",
     "kRetake = 0x1000 copies POINTER_RETAKE_POSITION of the pointer-state word"),
    ("a view mode over two lines", "render/plant.cpp",
     "bool Drawn() { return ViewModeByte != 0; }\nconstexpr unsigned kDrawnMode =\n    0x60u;\n",
     "kDrawnMode = 0x60 copies VIEW_MODE_NOTHING_DRAWN of the view mode byte"),
    ("a pointer-state bit by the owner's name", "shell/plant.cpp",
     "extern std::uint32_t PointerStateFlags;\nconstexpr std::uint32_t kMarker = POINTER_MARKER_VISIBLE;\n",
     "kMarker = 0x20 copies POINTER_MARKER_VISIBLE of the pointer-state word"),
    ("an opcode", "script/plant.cpp",
     '#include "script/byte_code.h"\nconstexpr std::uint8_t kLoadOp = 0x71;\n',
     "kLoadOp = 0x71 copies OP_READ_REFERENCE of the script machine's opcodes"),
    ("an opcode in an enum of a test", "script/tests/plant_test.cpp",
     '#include "script/opcodes.h"\nenum : unsigned { kOpVar = 0x8E };\n',
     "kOpVar = 0x8e copies OP_VARIABLE of the script machine's opcodes"),
    ("a dialogue item kind", "world/plant.cpp",
     '#include "world/resource_dialogues.h"\nconstexpr std::uint16_t kRadioKind = 19;\n',
     "kRadioKind = 0x13 copies ITEM_KIND_RADIO_BUTTON of the dialogue item kinds"),
    ("a dialogue descriptor", "sysdata/plant.cpp",
     "// Writes the dialogues' records and their attributes.\nconstexpr std::uint16_t kLiteralString = 0x1003;\n",
     "kLiteralString = 0x1003 copies ATTR_LITERAL_STRING of the dialogue attribute descriptors"),
    ("a dialogue item flag", "engine/plant.cpp",
     "bool Shown(const std::uint8_t* r) { return GetItemAttrInt(r, 5) != 0; }\n"
     "constexpr std::uint32_t kHiddenFlag = 0x40000000;\n",
     "kHiddenFlag = 0x40000000 copies ITEM_FLAG_HIDDEN of the dialogue item flags"),
    # A name the owner has, or a family's prefix, is refused anywhere.
    ("an owner's name", "render/plant.h", "#pragma once\nconstexpr int ATTR_CARET = 17;\n",
     "ATTR_CARET is defined in include/dialogue_item.h only"),
    ("a reserved prefix in a #define", "dialogue/plant.cpp", "#pragma once\n#define ITEM_FLAG_SHOWN 0x1\n",
     "ITEM_FLAG_SHOWN is defined in include/dialogue_item.h only"),
    ("an owner's name in an enum", "bench/plant.cpp", "#pragma once\nenum { OP_NAMELESS = 0xED };\n",
     "OP_NAMELESS is defined in script/opcodes.h only"),
    ("a reserved prefix set without const", "fuzz/plant.cpp", "#pragma once\nint VIEW_MODE_ANY = 7;\n",
     "VIEW_MODE_ANY is defined in include/view_mode.h only"),
    # A file's own words pass, though their numbers match an owned value.
    ("the same number under a word of the file", "engine/plant.cpp",
     "std::uint8_t Mode() { return ViewModeByte; }\nconstexpr int kRowHeight = 16;\n", None),
    ("a mode in a file that does not handle the mode byte", "render/plant.cpp",
     "#pragma once\nconstexpr std::uint8_t kEditingMode = 32;\n", None),
    ("a derived mask of owned bits", "shell/plant.cpp",
     "extern std::uint32_t PointerStateFlags;\n"
     "constexpr std::uint32_t kNoPick = POINTER_CAPTURE_BITS | POINTER_OUTSIDE_VIEW;\n", None),
    # The library interface is checked as the engine layer; the plug-in tests'
    # browser is not a deliverable.
    ("a platform header in engine/host", "engine/host/plant.cpp", "#pragma once\n#include <dlfcn.h>\n",
     "a platform header outside platform/: #include <dlfcn.h>"),
    ("an upward include in engine/host", "engine/host/plant.cpp", '#pragma once\n#include "shell/view.h"\n',
     "the engine layer includes shell/view.h of the shell layer"),
    ("a platform header in the plug-in tests' browser", "plugin/host/plant.cpp",
     "#pragma once\n#include <X11/Xlib.h>\n", None),
]


# Message numbers: (what, where, the planted source, what the check says about
# its line 2); the tree holds the message table and the headers of the readers.
MESSAGE_FILES = ["sysdata/messages.txt", "engine/base/system_messages.h", "engine/base/message_format.h"]
MESSAGE_CASES = [
    ("a number where a message is read", "engine/plant.cpp",
     '#include "engine/base/system_messages.h"\nconst char* Text() { return SystemMessage(2551); }\n',
     "message 2551 written as a number: use MESSAGE_OUT_OF_MEMORY_ALERT"),
    ("a number in a conditional's branch", "world/plant.cpp",
     "void Say(char* out, bool a) {\n  FormatSystemMessage(out, 8, a ? MESSAGE_EMPTY : 2704, {});\n}\n",
     "message 2704 written as a number: use MESSAGE_SAVE_PART_QUESTION"),
    ("a file's own name for a number", "shell/plant.cpp",
     "#pragma once\nconstexpr int kSaveQuestion = 2703;\nconst char* Ask() { return SystemMessage(kSaveQuestion); }\n",
     "kSaveQuestion = 2703 names message 2703 outside sysdata/messages.txt: use MESSAGE_SAVE_CHANGES_QUESTION"),
    ("a number given as a message", "dialogue/plant.cpp",
     "MessageNumber KeyName(int k) {\n  return k == 59 ? MESSAGE_KEY_F1 : 399;\n}\n",
     "message 399 given as KeyName's result: use MESSAGE_KEY_HOME"),
    ("a reader of a file's own", "script/plant.cpp",
     "void Ask(int caption, MessageNumber question);\nvoid Run() { Ask(2, 2636); }\n",
     "message 2636 written as a number: use MESSAGE_SAVE_SETTINGS_QUESTION"),
    ("a number without a line", "render/plant.cpp",
     "#pragma once\nconstexpr MessageNumber kNew = 3050;\n",
     "message 3050 written as a number: give it a name in sysdata/messages.txt"),
    ("a second name for a message", "world/plant.h",
     "#pragma once\nconstexpr int MESSAGE_OUT_OF_MEMORY = MESSAGE_OUT_OF_MEMORY_ALERT;\n",
     "MESSAGE_OUT_OF_MEMORY is a second name of MESSAGE_OUT_OF_MEMORY_ALERT: use that name"),
    ("a message's name defined again", "engine/plant.h",
     "#pragma once\nconstexpr int DIALOGUE_ERROR_NESTING = 2959;\n",
     "DIALOGUE_ERROR_NESTING is a message's name: it is defined in sysdata/messages.txt only"),
    # A family read by its first name and an index, a number beside a read
    # message that is no message, and a test that pins a number, pass.
    ("a family member by its index", "world/plant.cpp",
     "#pragma once\nconst char* Title(int part) { return SystemMessage(MESSAGE_PART_SAVE_TITLE + part); }\n", None),
    ("a count beside the message read", "dialogue/plant.cpp",
     "#pragma once\nvoid Say(char* out, int hits) { FormatSystemMessage(out, 80, hits > 0 ? MESSAGE_ALL_REPLACED : "
     "MESSAGE_NOT_FOUND, {}); }\n", None),
    ("a test that pins a number", "engine/tests/plant_test.cpp",
     "#pragma once\nconst char* Text() { return SystemMessage(2551); }\n", None),
]


def plant(root, files, where, source):
    for owner in files:
        os.makedirs(os.path.join(root, os.path.dirname(owner)), exist_ok=True)
        shutil.copy(os.path.join(SOURCE_DIR, owner), os.path.join(root, owner))
    os.makedirs(os.path.join(root, os.path.dirname(where)), exist_ok=True)
    with open(os.path.join(root, where), "w", encoding="utf-8") as f:
        f.write(source)


def check_planted(test, files, cases):
    """Plants each case's source beside `files` and checks what is said."""
    for what, where, source, said in cases:
        with test.subTest(what), tempfile.TemporaryDirectory() as root:
            plant(root, files, where, source)
            wrong = check_layers.check(root)
            if said is None:
                test.assertEqual(wrong, [])
            else:
                test.assertEqual(len(wrong), 1, wrong)
                test.assertTrue(wrong[0].startswith(f"{where}:2: {said}"), wrong[0])


OWNERS = sorted({f.owner for f in check_layers.FAMILIES})


class MessageNumberCheckTest(unittest.TestCase):
    def test_cases(self):
        check_planted(self, MESSAGE_FILES + OWNERS, MESSAGE_CASES)


class LayerCheckTest(unittest.TestCase):
    def test_cases(self):
        check_planted(self, OWNERS, CASES)


# (what, where, the planted source, the calls the check names on its line 2,
# in order; empty: none)
FILE_CALL_CASES = [
    ("a C library open in the installer", "installer/plant.cpp",
     '#pragma once\nFILE* f = std::fopen(path, "rb");\n', ["fopen"]),
    ("a rename and a remove in the engine", "engine/plant.cpp",
     "#pragma once\nif (::rename(a, b) != 0) remove(a);\n", ["rename", "remove"]),
    ("std::filesystem in the plug-in tests' browser", "plugin/host/plant.cpp",
     "#pragma once\nnamespace fs = std::filesystem;\n", ["filesystem"]),
    ("a file stream in a header", "shell/plant.h", "#pragma once\n#include <fstream>\n", ["fstream"]),
    ("the system's call handed on by its address", "engine/host/plant.cpp",
     "#pragma once\nvoid* slot = Entry(&std::tmpfile);\n", ["tmpfile"]),
    ("a status and a listing", "world/plant.cpp",
     "#pragma once\nif (stat(p, &st) == 0) { DIR* d = opendir(p); }\n", ["stat", "opendir"]),
    # What only looks like a call of the system's.
    ("a comment and a string", "installer/plant.cpp",
     '#pragma once\n// fopen(p) and stat(p)\nLog("rename(a, b) failed");\n', []),
    ("a member and another namespace's own function", "engine/plant.cpp",
     "#pragma once\nfile.open(p); stream->open(p); Journal::rename(a, b); opened(p); isopen(p);\n", []),
    ("the file's own callable and parameter", "dialogue/plant.cpp",
     "int Run(int (*open)(int), Link link) {\n  return open(1) + link(2);\n}\n", []),
    ("a declaration of the file's own", "plugin/plant.h", "#pragma once\nSealedLink& link() { return link_; }\n", []),
    ("the platform's own calls", "platform/plant.cpp", "#pragma once\nint fd = open(p, O_RDONLY);\n", []),
    ("a test's scratch folder", "installer/tests/plant_test.cpp",
     "#pragma once\nstd::filesystem::create_directories(root);\n", []),
]


class FileCallCheckTest(unittest.TestCase):
    def test_cases(self):
        for what, where, source, calls in FILE_CALL_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, os.path.dirname(where)), exist_ok=True)
                with open(os.path.join(root, where), "w", encoding="utf-8") as f:
                    f.write(source)
                wrong = check_layers.direct_file_calls(root)
                self.assertEqual([w for w in wrong if not w.startswith(f"{where}:2: ")], [], wrong)
                self.assertEqual([w.split(": ")[2].split(" ")[0] for w in wrong], calls, wrong)

    def test_the_tree_calls_the_file_system_only_through_the_platform(self):
        self.assertEqual(check_layers.direct_file_calls(SOURCE_DIR), [])


if __name__ == "__main__":
    unittest.main()
