#!/usr/bin/env python3
"""Checks the includes of the viewer's sources against its layers and the
platform seam.

Layers, bottom up (a file may include its own layer and those below, plus
include/ and platform/):
  base < byte code < world < engine < render < dialogue < script < shell

Outside platform/ (and the test folders and the plug-in tests' browser), no
source includes a header of the toolkit, the window system, the sound system
or the operating system: those are platform/'s to use. engine/host/, the
library interface, is checked as the engine layer it belongs to.

Outside platform/ no source calls the file system itself (the C library's
and the system's file calls, std::filesystem, the file streams): every file
call goes through a platform function and so through platform/file_calls.h,
where a test can fail, log or crash it. The test folders, which set up and
look at scratch folders, are exempt; the plug-in tests' browser is not.

The words that several layers or deliverables share (the view flags, the
view mode byte, the pointer-state word, the script machine's opcodes and
reference type words, the command codes, the mouse record's buttons and the
dialogue record) are defined in one owning header each. Anywhere else, tests
included, a definition under an owner's name or a family's reserved prefix
is refused, and so is one that gives an owned value another name where a
file handles the family (see Family).

Message numbers have one source, sysdata/messages.txt, from which the build
generates their names: a source outside the tests that writes a message
number as a literal where a message is read (an argument or result of type
MessageNumber), or that gives one a name of its own, is refused.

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
# Every folder with the project's sources; the owners' families must not be
# copied into any of them.
SOURCE_FOLDERS = SEAM_FOLDERS + ["platform", "fuzz", "bench", "cmake"]
# Folders that hold no deliverable's code: the tests, their helpers, and the
# small browser the plug-in's tests drive. The layer and seam checks skip
# them; the owned words are checked there too.
TEST_FOLDERS = ("tests", "testing")
TEST_PATHS = ("plugin/host",)


class Family:
    """A shared word and the one header that defines it.

    names    the owner's definitions that are the family's (a pattern); a
             definition of one of these names anywhere else is refused
    values   of those, the ones whose values are the family's (default: all)
    prefix   names reserved to the family: defined anywhere else, refused
    touches  what a file that handles the family holds, its comments
             included (a pattern)
    words    the word sets a name speaks of the family with: it takes one of
             its words (split at underscores and capitals) from each set
    A definition of one of the family's values under another name is refused
    in a file that touches the family when the name speaks of it."""

    def __init__(self, what, owner, names, values=None, prefix=None, touches=None, words=()):
        self.what = what
        self.owner = owner
        self.names = re.compile(names)
        self.value_names = re.compile(values) if values else self.names
        self.prefix = re.compile(prefix) if prefix else None
        self.touches = re.compile(touches) if touches else None
        self.words = [re.compile(w) for w in words]
        self.defined = set()  # the family's names in its owner
        self.values = {}      # a value -> the owner's names for it


DIALOGUE_TOUCH = (r'dialogue_item\.h"|dialogue_records\.h"|resource_dialogues\.h"|ItemAttr|SlotOffset|\bDialogueItem\b|'
                  r"\bdialogues?\b[^\n]*\battributes?\b")
FAMILIES = [
    Family("the view flags", "engine/base/viewer_mode.h", r"^VIEW_FLAGS?_", prefix=r"^VIEW_FLAGS?_"),
    Family("the reference type words", "script/reference_types.h", r"^REF_", prefix=r"^REF_"),
    Family("the command codes", "engine/base/command_codes.h", r"^COMMAND_", prefix=r"^COMMAND_"),
    Family("the mouse record's buttons", "include/driver_records.h", r"^MOUSE_BUTTON_", prefix=r"^MOUSE_BUTTON_"),
    Family("the view mode byte", "include/view_mode.h", r"^VIEW_MODE_", values=r"^VIEW_MODE_(?!NONE$)",
           prefix=r"^VIEW_MODE_", touches=r"\bViewModeByte\b|\bviewModeByte\b",
           words=[r"modes?|running|editing|editor|library|drawn|nothing"]),
    Family("the pointer-state word", "include/pointer_state.h", r"^POINTER_",
           values=r"^POINTER_(?!CAPTURE_BITS$|CAPTURE_MODES$)",
           touches=r"PointerStateFlags|pointerStateFlags|\bInputFlags\b",
           words=[r"pointer|captur\w*|allowed|hold|toggle|marker|visible|floating|centre|home|moves?|zones?|"
                  r"retake|suspended|outside|bar|modes?|left|right"]),
    Family("the script machine's opcodes", "script/opcodes.h",
           r"^(OP_|SCRIPT_HANDLER_COUNT$|SCRIPT_LIBRARY_|SCRIPT_EDITOR_)",
           values=r"^OP_", touches=r'#\s*include\s*"script/', words=[r"op|ops|opcodes?"]),
    Family("the dialogue item kinds", "include/dialogue_item.h",
           r"^(ITEM_KIND_|FIRST_DIALOGUE_KIND$|LAST_DIALOGUE_KIND$)",
           values=r"^ITEM_KIND_(?!COUNT$|ROOT$)", prefix=r"^ITEM_KIND_", touches=DIALOGUE_TOUCH,
           words=[r"kinds?", r"popup|modal|panel|dialogue|frame|button|toggle|field|grid|h?slider|vslider|cycler|"
                             r"scroll|box|view|number|radio|check|submenu|menu|title|command|page|tab|list"]),
    Family("the dialogue attribute descriptors", "include/dialogue_item.h",
           r"^ATTR_(TYPE_|SOURCE_|UNSIGNED$|READ_ONLY$|LITERAL_|VARIABLE_|INDIRECT_|NO_STRING$)",
           values=r"^ATTR_(TYPE_(?!MASK$|NONE$)|SOURCE_(?!MASK$|NONE$)|UNSIGNED$|READ_ONLY$|LITERAL_|VARIABLE_|"
                  r"INDIRECT_|NO_STRING$)",
           touches=DIALOGUE_TOUCH,
           words=[r"literal|variable|indirect|source|descriptor|unsigned|readonly|type|integer|int|float|string|"
                  r"fixed"]),
    Family("the dialogue attribute numbers", "include/dialogue_item.h",
           r"^(ATTR_|FIRST_ATTRIBUTE$|LAST_ATTRIBUTE$|ATTRIBUTE_SLOT_|DIALOGUE_TYPE_)", prefix=r"^ATTR_"),
    Family("the dialogue record's head", "include/dialogue_item.h",
           r"^(ITEM_FIELD_|DIALOGUE_RECORD_HEAD$|DIALOGUE_END_WORD$|NO_DIALOGUE_ITEM$)", prefix=r"^ITEM_FIELD_"),
    Family("the dialogue item flags", "include/dialogue_item.h",
           r"^(ITEM_FLAG_|EFFECT_MASK$|FRAME_STYLE_|FRAME_INSET$|FRAME_EMPTY_CROSSED$|FRAME_PLAIN_PALETTE$|"
           r"GRID_PLAIN_PALETTE$|PLACE_)",
           values=r"^ITEM_FLAG_", prefix=r"^ITEM_FLAG_", touches=DIALOGUE_TOUCH,
           words=[r"flags?", r"flush|replaces|dialogue|default|reset|effect|action|selected|closed|group|focus|press|"
                             r"disabled|interactive|drags?|double|click|opens|child|hidden"]),
]
DEFINE = re.compile(r"#\s*define\s+([A-Za-z_]\w*)[ \t]+(.+)")
DECLARATION = re.compile(r"(?:^|[;{}])\s*(?:(?:static|inline)\s+)*(?:constexpr|const)\s+(?:(?:static|inline)\s+)*"
                         r"(?:(?:unsigned|signed|long|short)\s+)*[A-Za-z_][\w:]*(?:\s*<[^;=]*?>)?[\s*&]+([A-Za-z_].*?);", re.S)
DECLARATOR = re.compile(r"^\s*([A-Za-z_]\w*)\s*(?:=\s*(.+?)|\{(.*)\})\s*$", re.S)
ENUM_MEMBER = re.compile(r"^\s*([A-Za-z_]\w*)\s*(?:=\s*(.+?))?\s*$", re.S)
ENUM_START = re.compile(r"\benum\b[^;()]*\{")
WORD = re.compile(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|\d+")
# A name with a reserved prefix, set anywhere: declared, assigned or braced.
RESERVED = re.compile(r"(?<![A-Za-z0-9_])((?:" + "|".join(f.prefix.pattern.lstrip("^") for f in FAMILIES if f.prefix) +
                      r")[A-Z0-9_]*)\s*(?:=(?!=)|\{)")


def without_comments(text):
    """The text with its comments and string literals blanked, lines kept."""
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])+\'', blank, text, flags=re.S)


def split_top(text):
    """Splits at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def evaluate(expression, known):
    """The integer value of a constant expression, or None when it is not one
    of plain numbers, names already known and the integer operators."""
    e = re.sub(r"static_cast<[^<>]*(?:<[^<>]*>)?[^<>]*>\s*\(", "(", expression)
    e = re.sub(r"\bstd::u?int(?:8|16|32|64)_t\s*\{", "(", e).replace("}", ")")
    e = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]+\b", r"\1", e)
    # Only numbers, names and the integer operators; no call, comparison or power.
    if re.search(r"[^\w\s|&^+\-*/%<>()~]|\*\*|(?<!<)<(?!<)|(?<!>)>(?!>)|\b[A-Za-z_]\w*\s*\(", e):
        return None
    def name(m):
        word = m.group(0)
        if re.fullmatch(r"0[xX][0-9a-fA-F]+|\d+", word):
            return str(int(word, 0)) if not re.fullmatch(r"0\d+", word) else str(int(word, 8))
        return str(known[word]) if word in known else "?"
    e = re.sub(r"\b\w+\b", name, e)
    if "?" in e:
        return None
    try:
        value = eval(e.replace("/", "//"), {"__builtins__": {}}, {})  # only digits and operators remain
    except Exception:
        return None
    return value if type(value) is int else None


def definitions(text):
    """(line, name, expression) of every named constant a source defines:
    const and constexpr declarations, enum members and #define."""
    found = []
    in_enum = False
    enum_text, enum_line = "", 0
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        d = DEFINE.search(line) if "#" in line else None
        if d:
            found.append((number, d.group(1), d.group(2).strip()))
            continue
        if not in_enum and "enum" in line and ENUM_START.search(line):
            in_enum = True
            enum_text, enum_line = line[ENUM_START.search(line).end():], number
        elif in_enum:
            enum_text += "\n" + line
        if in_enum:
            if "}" in enum_text:
                body = enum_text.split("}", 1)[0]
                at = enum_line
                for member in split_top(body):
                    m = ENUM_MEMBER.match(member)
                    if m:
                        found.append((at + member[:member.index(m.group(1))].count("\n"), m.group(1),
                                      m.group(2) if m.group(2) else "+1"))
                    at += member.count("\n")
                in_enum = False
            continue
        if "const" not in line:
            continue
        # A declaration may go on over the next lines up to its semicolon.
        statement = line
        for more in lines[number:number + 3]:
            if ";" in statement:
                break
            statement += "\n" + more
        for m in DECLARATION.finditer(statement):
            for declarator in split_top(m.group(1)):
                dm = DECLARATOR.match(declarator)
                if dm:
                    found.append((number, dm.group(1), (dm.group(2) or dm.group(3) or "").strip()))
    return found


def values_of(found, owned=None):
    """Each definition's value where it has one, in the order they stand; a
    definition may use the owners' names."""
    known = dict(owned or {})
    previous = -1
    out = []
    for number, name, expression in found:
        value = previous + 1 if expression == "+1" else evaluate(expression, known)
        if value is not None:
            known[name] = value
            previous = value
        out.append((number, name, value))
    return out


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def learn_owners(root):
    """The owners' names and values, for the families and for evaluating."""
    owned = {}
    for family in FAMILIES:
        family.defined, family.values = set(), {}
        if not os.path.exists(os.path.join(root, family.owner)):
            continue
        for _, name, value in values_of(definitions(without_comments(read(root, family.owner)))):
            if value is not None:
                owned[name] = value
            if family.names.search(name):
                family.defined.add(name)
                if value is not None and family.value_names.search(name):
                    family.values.setdefault(value, []).append(name)
    return owned


def speaks_of(family, name):
    words = [w.lower() for w in WORD.findall(name)]
    return bool(family.words) and all(any(p.fullmatch(w) for w in words) for p in family.words)


def copy_of(family, text, name, value):
    """Why a definition outside the family's owner copies it, or None; `text`
    is its file's, comments included."""
    if name in family.defined:
        return f"{name} is defined in {family.owner} only"
    if family.prefix and family.prefix.search(name):
        return f"{name} is defined in {family.owner} only"
    if (value in family.values and speaks_of(family, name) and family.touches is not None and
            family.touches.search(text)):
        return (f"{name} = {value:#x} copies {' / '.join(family.values[value])} of {family.what}; "
                f"use the name in {family.owner}")
    return None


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


def skipped(path, dirname):
    return dirname in TEST_FOLDERS or dirname.startswith("build") or f"{path}/{dirname}" in TEST_PATHS


def sources(root, folder):
    """The deliverables' sources of a folder, without its tests."""
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
        here = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if not skipped(here, d)]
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
    owned = learn_owners(root)
    owners = {f.owner for f in FAMILIES}
    wrong = []
    for folder in SOURCE_FOLDERS:
        for path in all_sources(root, folder):
            raw = read(root, path)
            text = without_comments(raw)
            refused = set()
            for number, name, value in values_of(definitions(text), owned):
                for family in FAMILIES:
                    if path == family.owner:
                        continue
                    why = copy_of(family, raw, name, value)
                    if why:
                        wrong.append(f"{path}:{number}: {why}")
                        refused.add(number)
                        break
            # A reserved name set anywhere else, declared or not.
            if path in owners:
                continue
            for number, line in enumerate(text.split("\n"), 1):
                m = RESERVED.search(line) if ("=" in line or "{" in line) else None
                if m and number not in refused:
                    owner = next(f.owner for f in FAMILIES if f.prefix and f.prefix.search(m.group(1)))
                    wrong.append(f"{path}:{number}: {m.group(1)} is defined in {owner} only")
                    refused.add(number)
    return wrong


# The system's file-system calls: opening, examining, listing, changing and
# locking files and folders (reading, writing and closing an open descriptor
# are not among them: sockets and pipes use those too), and the standard
# library's own ways to files, named wherever they stand.
FILE_CALLS = ("open open64 openat creat fopen freopen tmpfile opendir fdopendir closedir scandir nftw ftw "
              "getdents getdents64 stat lstat fstat fstatat statx stat64 access faccessat readlink readlinkat "
              "realpath unlink unlinkat remove rename renameat renameat2 link linkat symlink symlinkat mkdir "
              "mkdirat rmdir chdir fchdir chmod fchmod fchmodat chown truncate ftruncate flock lockf fsync "
              "fdatasync pread pwrite mkstemp mkdtemp mkfifo mknod utime utimensat").split()
FILE_TYPES = ("ifstream", "ofstream", "fstream", "filesystem")
# A call of one of them as the system's: unqualified or qualified by "::" or
# "std::" alone (not another namespace's or class's own function), and no
# member ("x.open(", "p->open("). A name the file declares itself (a local
# "open" callable, a parameter "link", a function "rename" of its own) is
# the file's own where it stands unqualified.
FILE_CALL = re.compile(r"(?<![\w])(" + "|".join(FILE_CALLS) + r")\s*\(")
FILE_TYPE = re.compile(r"(?<!\w)(" + "|".join(FILE_TYPES) + r")(?!\w)")
# The system's call named without being called: its address handed on.
FILE_CALL_NAMED = re.compile(r"(?<![\w:])(?:std\s*)?::\s*(" + "|".join(FILE_CALLS) + r")(?![\w(]|\s+\()")
OWN_DECLARATION = re.compile(r"(?:(\w+)|[&*>\]])\s*[&*]?\s+(" + "|".join(FILE_CALLS) + r")\s*[(={;,)\[]|"
                             r"\(\s*\*\s*(" + "|".join(FILE_CALLS) + r")\s*\)")
NOT_A_TYPE = {"return", "else", "case", "throw", "co_return", "new", "delete", "sizeof", "not", "and", "or"}
# Folders outside the deliverables' sources that the file calls' rule covers
# as well: the plug-in tests' browser is a program of its own.
FILE_CALL_PATHS = ("plugin/host",)


def declared_file_call_names(text):
    """The names of FILE_CALLS that `text` (comments blanked) declares."""
    names = set()
    for m in OWN_DECLARATION.finditer(text):
        if m.group(3):
            names.add(m.group(3))
        elif m.group(1) not in NOT_A_TYPE:
            names.add(m.group(2))
    return names


def direct_file_calls(root):
    """Each direct file-system call outside platform/, one line each."""
    wrong = []
    paths = [p for folder in SEAM_FOLDERS for p in sources(root, folder)]
    for folder in FILE_CALL_PATHS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = [d for d in dirnames if d not in TEST_FOLDERS and not d.startswith("build")]
            paths += [os.path.relpath(os.path.join(dirpath, n), root) for n in filenames
                      if n.endswith((".cpp", ".h", ".c"))]
    for path in sorted(set(paths)):
        text = without_comments(read(root, path))
        own = declared_file_call_names(text)
        for number, line in enumerate(text.split("\n"), 1):
            found = []
            for m in FILE_CALL.finditer(line):
                before = line[:m.start(1)]
                qualifier = re.search(r"(\w*)\s*::\s*$", before)
                if qualifier and qualifier.group(1) not in ("", "std"):
                    continue
                if re.search(r"(?:\.|->)\s*$", before):
                    continue
                if not qualifier and m.group(1) in own:
                    continue
                declared = re.search(r"(\w+)\s*[&*]?\s*$", before)
                if declared and declared.group(1) not in NOT_A_TYPE and not qualifier:
                    continue  # a declaration of the name, not a call
                found.append((m.start(1), m.group(1)))
            found += [(m.start(1), m.group(1)) for m in FILE_TYPE.finditer(line)]
            found += [(m.start(1), m.group(1)) for m in FILE_CALL_NAMED.finditer(line)]
            for _, name in sorted(found):
                wrong.append(f"{path}:{number}: a file-system call outside platform/: {name} "
                             "(call a platform function, which goes through platform/file_calls.h)")
    return wrong


# ---- Message numbers -------------------------------------------------------------------

MESSAGES = "sysdata/messages.txt"
MESSAGE_LINE = re.compile(r"^(\d+)\t([A-Za-z_]\w*|-)\t")
# A function that reads a message by number (a parameter of the type) or
# gives one (its result).
MESSAGE_PARAMETERS = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*\bMessageNumber\b[^()]*)\)")
MESSAGE_RESULT = re.compile(r"\bMessageNumber\s+([A-Za-z_]\w*)\s*\([^()]*\)\s*(?:const\s*)?\{")
MESSAGE_DEFINITION = re.compile(r"\bMessageNumber\s+[A-Za-z_]\w*\s*(?:\[[^\]]*\]\s*)?(?:=|\{)")


def message_names(root):
    """Each number's name in the message table (or None when it has none)."""
    names = {}
    path = os.path.join(root, MESSAGES)
    if not os.path.exists(path):
        return names
    for line in read(root, MESSAGES).split("\n"):
        m = MESSAGE_LINE.match(line)
        if m:
            names[int(m.group(1))] = None if m.group(2) == "-" else m.group(2)
    return names


def top_level(expression):
    """The expression with what stands inside its brackets blanked."""
    out, depth = [], 0
    for c in expression:
        if c in "([{":
            depth += 1
        if depth > 0:
            out.append(" ")
        else:
            out.append(c)
        if c in ")]}":
            depth -= 1
    return "".join(out)


def number_of(literal):
    if literal[:2] in ("0x", "0X"):
        return int(literal, 16)
    return int(literal, 8) if len(literal) > 1 and literal[0] == "0" else int(literal)


def bare_terms(expression):
    """The literals and names of an expression that stand as a number on
    their own: not an offset added to a first term, nor in a conditional's
    condition."""
    text = top_level(expression)
    if "?" in text:
        branches = re.split(r"(?<!:):(?!:)", text.split("?", 1)[1])
        return [term for branch in branches for term in bare_terms(branch)]
    found = []
    for m in re.finditer(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+|[A-Za-z_]\w*)(?![\w.])", text):
        before = text[:m.start()].rstrip()
        if before and before[-1] in "+-*/%":
            continue
        if re.fullmatch(r"0[xX][0-9a-fA-F]+|\d+", m.group(1)):
            found.append(number_of(m.group(1)))
        else:
            found.append(m.group(1))
    return found


def bare_literals(expression):
    return [t for t in bare_terms(expression) if isinstance(t, int)]


def closing(text, at):
    """The index after the bracket that closes the one at `at`."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def production_sources(root):
    for folder in SOURCE_FOLDERS:
        if folder in ("fuzz", "bench", "cmake"):
            continue
        yield from sources(root, folder)


def message_number_literals(root):
    names = message_names(root)
    texts = {path: without_comments(read(root, path)) for path in production_sources(root)}
    readers = {}
    for text in texts.values():
        for m in MESSAGE_PARAMETERS.finditer(text):
            if m.group(1) in ("if", "while", "for", "switch", "return", "sizeof"):
                continue
            params = split_top(m.group(2))
            readers.setdefault(m.group(1), set()).update(
                i for i, p in enumerate(params) if re.search(r"\bMessageNumber\b", p))
    wrong = []

    def refuse(path, text, at, number, how):
        line = text.count("\n", 0, at) + 1
        name = names.get(number)
        use = f"use {name}" if name else f"give it a name in {MESSAGES}"
        wrong.append(f"{path}:{line}: message {number} {how}: {use}")

    # Every named number the sources define: one read as a message is a copy.
    copies = {}
    named = {name for name in names.values() if name}
    for path, text in texts.items():
        for line, name, expression in definitions(text):
            if name in named:
                wrong.append(f"{path}:{line}: {name} is a message's name: it is defined in {MESSAGES} only")
            elif expression.strip() in named:
                wrong.append(f"{path}:{line}: {name} is a second name of {expression.strip()}: use that name")
        for line, name, value in values_of(definitions(text)):
            if value is not None and name not in named:
                copies.setdefault(name, (path, line, value))
    for path, text in texts.items():
        for name, indexes in readers.items():
            for m in re.finditer(r"(?<![\w])" + name + r"\s*\(", text):
                open_at = m.end() - 1
                before = text[:m.start()].rstrip()
                if re.search(r"\b(?:MessageNumber|const char\*|char|int|bool|void|std::string)\s*$", before):
                    continue  # the declaration itself
                args = split_top(text[open_at + 1:closing(text, open_at) - 1])
                for i in indexes:
                    if i >= len(args):
                        continue
                    for number in bare_literals(args[i]):
                        refuse(path, text, m.start(), number, "written as a number")
                    for word in [t for t in bare_terms(args[i]) if isinstance(t, str)]:
                        if word in copies:
                            where, line, value = copies[word]
                            wrong.append(f"{where}:{line}: {word} = {value} names message {value} outside "
                                         f"{MESSAGES}: use " + (names.get(value) or "a name given there"))
        for m in MESSAGE_RESULT.finditer(text):
            body = text[m.end() - 1:closing(text, m.end() - 1)]
            for r in re.finditer(r"\breturn\b([^;]*);", body):
                for number in bare_literals(r.group(1)):
                    refuse(path, text, m.end() - 1 + r.start(), number, f"given as {m.group(1)}'s result")
        for m in MESSAGE_DEFINITION.finditer(text):
            end = text.find(";", m.end())
            value = text[m.end():end if end > 0 else len(text)].strip()
            if value.startswith("{") or text[m.end() - 1] == "{":
                value = value.strip("{}")
            for part in split_top(value):
                for number in bare_literals(part):
                    refuse(path, text, m.start(), number, "written as a number")
    return sorted(set(wrong))


def check(root):
    """Everything wrong with the tree at `root`, one line each."""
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
    wrong += direct_file_calls(root)
    wrong += message_number_literals(root)
    return wrong


def main():
    wrong = check(sys.argv[1])
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
