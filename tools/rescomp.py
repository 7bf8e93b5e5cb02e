#!/usr/bin/env python3
"""Compiles a resource script into a C++ resource table.

Usage: rescomp.py SCRIPT.rc OUTPUT.cpp SYMBOL

The output defines `extern "C" const os::ResourceTable SYMBOL` with every
resource in the platform's binary layouts (string blocks, menu templates,
dialog templates, accelerator entries). Script syntax, one statement at a time:

  #include "other.rc"            -- relative to the including script
  #include "ids.h"               -- a header: only #define lines, comments and #pragma once
  #define NAME 123               -- a number usable wherever one is expected; NAME (123) too
  STRINGTABLE { 40070 "Text\\n" ... }
  MENU 103 { POPUP "File" { MENUITEM "New", 40038  MENUITEM SEPARATOR } }
  RCDATA 103 { 103, 4, 0xFFFE, ... }      -- 16-bit words, little-endian
  ACCELERATORS 107 { "A", 40019, VIRTKEY, CONTROL, NOINVERT  VK_F3, 40041, VIRTKEY }
  DIALOG 123 x, y, cx, cy
    STYLE WS_POPUP | DS_CENTER   EXSTYLE 0   CAPTION "Find"   FONT 9, "System"
  { CONTROL "text" or ordinal, id, class, style, x, y, cx, cy ... }
  ICON 123 "sizes 16 32" "pic.icon"  -- the pictures (optional): a file beside the script,
                                        "colour K RRGGBB|none" lines, then "image N" and N rows of keys
  DATA "CEUX" "HI_RES_AWARE" { 1 }        -- any type and name, 16-bit words

BEGIN/END may stand for braces; the id may also precede the keyword
("103 MENU"). Comments: // to the end of the line, and /* ... */.
Symbolic style and key names are read from the platform's user.h and shell.h.
A name may be defined once (again only with the same number), and names
sharing a prefix ID?_ (IDS_, IDM_ ...) belong to one table, where each needs
a number of its own.
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADERS = [os.path.join(HERE, "..", "os", "include", "winapi", h) for h in ("user.h", "shell.h")]

RT = {"ICON": 3, "MENU": 4, "DIALOG": 5, "STRING": 6, "ACCELERATOR": 9, "RCDATA": 10, "GROUP_ICON": 14}
CLASS_ATOMS = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83,
               "SCROLLBAR": 0x84, "COMBOBOX": 0x85}
MF_POPUP, MF_END = 0x10, 0x80
ACCEL_FLAGS = {"VIRTKEY": 0x01, "NOINVERT": 0x02, "SHIFT": 0x04, "CONTROL": 0x08,
               "ALT": 0x10, "ASCII": 0x00}
ACCEL_LAST = 0x80
DS_SETFONT = 0x40
KEYWORDS = {"STRINGTABLE", "MENU", "RCDATA", "ACCELERATORS", "DIALOG", "ICON", "DATA"}


class RcError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where[0]}:{where[1]}: error: {message}")


def platform_constants():
    """Numeric constants of the platform headers: style, state and key names."""
    names = {}
    for header in HEADERS:
        try:
            with open(header, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            sys.exit(f"rescomp: cannot read {header}: {e.strerror}")
        for m in re.finditer(r"constexpr\s+\w+\s+(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)u?\s*;", text):
            names[m.group(1)] = int(m.group(2), 0)
    return names


# ---------------------------------------------------------------- tokens

TOKEN_RE = re.compile(r"""
    (?P<ws>[ \t\r]+)
  | (?P<nl>\n)
  | (?P<lcomment>//[^\n]*)
  | (?P<bcomment>/\*.*?\*/)
  | (?P<directive>\#[ \t]*(include|define)\b[^\n]*)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<number>-?(?:0[xX][0-9A-Fa-f]+|\d+)[uUlL]*)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[{},|])
""", re.VERBOSE | re.DOTALL)

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "0": "\0"}


class Tok:
    def __init__(self, kind, value, where):
        self.kind, self.value, self.where = kind, value, where

    def __repr__(self):
        return f"{self.kind}:{self.value!r}"


def unescape(raw, where):
    out, i = [], 0
    while i < len(raw):
        c = raw[i]
        if c == "\\":
            i += 1
            if i >= len(raw) or raw[i] not in ESCAPES:
                bad = raw[i] if i < len(raw) else ""
                raise RcError(where, f"unknown escape '\\{bad}' in string")
            out.append(ESCAPES[raw[i]])
        else:
            out.append(c)
        i += 1
    return "".join(out)


def tokenize(path, defines, seen):
    real = os.path.realpath(path)
    if real in seen:
        raise RcError((path, 1), "script includes itself")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise RcError((path, 0), f"cannot read script: {e.strerror}")
    seen = seen | {real}
    toks, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise RcError((path, line), f"unexpected character {text[pos]!r}")
        kind, value = m.lastgroup, m.group(m.lastgroup)
        where = (path, line)
        if kind == "directive":
            toks.extend(directive(value, where, path, defines, seen))
        elif kind == "string":
            toks.append(Tok("string", unescape(value[1:-1], where), where))
        elif kind == "number":
            toks.append(Tok("number", int(value.rstrip("uUlL"), 0), where))
        elif kind in ("ident", "punct"):
            toks.append(Tok(kind, value, where))
        line += m.group(0).count("\n")
        pos = m.end()
    return toks


DEFINE_RE = re.compile(r"#[ \t]*define[ \t]+([A-Za-z_]\w*)[ \t]+(\(?)[ \t]*(-?(?:0[xX][0-9A-Fa-f]+|\d+))[ \t]*(\)?)"
                       r"[ \t]*(//.*)?$")
# The names of one table start alike (IDS_, IDM_ ...): two of them sharing a
# number would load the wrong text, dialog or command without a word.
TABLE_PREFIX_RE = re.compile(r"(ID[A-Z])_")


def directive(text, where, path, defines, seen):
    m = re.match(r'#[ \t]*include[ \t]+"([^"]+)"[ \t]*(//.*)?$', text)
    if m:
        inc = os.path.join(os.path.dirname(path), m.group(1))
        if not os.path.isfile(inc):
            raise RcError(where, f"cannot find included script {m.group(1)!r}")
        if os.path.realpath(inc) in seen:
            raise RcError(where, f"{m.group(1)!r} includes itself")
        if inc.endswith(".h"):
            read_header(inc, defines)
            return []
        return tokenize(inc, defines, seen)
    m = DEFINE_RE.match(text)
    if m and (m.group(2) == "") == (m.group(4) == ""):
        define(m.group(1), int(m.group(3), 0), where, defines)
        return []
    raise RcError(where, f"malformed directive: {text.strip()}")


def icon_pictures(t, sizes):
    """The pictures of an icon for each of its sizes: size, colour count,
    colours (0x00BBGGRR, 0xFF000000 for none), then a byte per pixel."""
    path = os.path.join(os.path.dirname(t.where[0]), t.value)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise RcError(t.where, f"cannot read icon pictures {t.value!r}: {e.strerror}")
    keys, colours, images, current = {}, [], {}, None
    for n, line in enumerate(lines, 1):
        where = (path, n)
        if not line.strip() or line.startswith("//"):
            continue
        words = line.split()
        if words[0] == "colour" and len(words) == 3 and len(words[1]) == 1:
            if words[2] == "none":
                value = 0xFF000000
            elif re.fullmatch(r"[0-9A-Fa-f]{6}", words[2]):
                rgb = int(words[2], 16)
                value = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)
            else:
                raise RcError(where, f"bad colour {words[2]!r}")
            keys[words[1]] = len(colours)
            colours.append(value)
        elif words[0] == "image" and len(words) == 2 and words[1].isdigit():
            current = int(words[1])
            images[current] = []
        elif current is not None and len(line) == current:
            for ch in line:
                if ch not in keys:
                    raise RcError(where, f"colour {ch!r} is not defined")
            images[current].append(bytes(keys[ch] for ch in line))
        else:
            raise RcError(where, f"expected a colour, an image size or a row of {current} keys")
    data = b""
    for size in sizes:
        rows = images.get(size)
        if rows is None or len(rows) != size:
            raise RcError(t.where, f"{t.value!r} has no whole picture of {size} pixels")
        pixels = b"".join(rows)
        data += struct.pack("<HH", size, len(colours))
        data += b"".join(struct.pack("<I", c) for c in colours)
        data += pixels + (b"\0" if len(pixels) % 2 else b"")
    return data


def define(name, value, where, defines):
    """Records a name; a second value for it, or a number already named in
    the same table, is an error."""
    if name in defines:
        old, first = defines[name]
        if old != value:
            raise RcError(where, f"{name} defined again as {value} (first as {old} at {first[0]}:{first[1]})")
        return
    table = TABLE_PREFIX_RE.match(name)
    if table:
        for other, (v, w) in defines.items():
            if v == value and other.startswith(table.group(0)):
                raise RcError(where, f"{name} has the number {value} of {other} ({w[0]}:{w[1]}): "
                                     f"names of one table need numbers of their own")
    defines[name] = (value, where)


def read_header(path, defines):
    """A header shared with the program: #define lines of plain numbers,
    comments, blank lines and #pragma once; anything else is refused."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise RcError((path, 0), f"cannot read header: {e.strerror}")
    # Block comments go, keeping their line breaks for the line numbers.
    text = re.sub(r"/\*.*?\*/", lambda c: "\n" * c.group(0).count("\n"), text, flags=re.DOTALL)
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("//") or re.fullmatch(r"#[ \t]*pragma[ \t]+once", line):
            continue
        m = DEFINE_RE.match(line)
        if not m or (m.group(2) == "") != (m.group(4) == ""):
            raise RcError((path, number), f"a header holds only #define lines of numbers, found: {line}")
        define(m.group(1), int(m.group(3), 0), (path, number), defines)


# ---------------------------------------------------------------- encoding

def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def word(value, where, what="value"):
    if not -0x8000 <= value <= 0xFFFF:
        raise RcError(where, f"{what} {value} does not fit in 16 bits")
    return struct.pack("<H", value & 0xFFFF)


def dword(value, where, what="value"):
    if not -0x80000000 <= value <= 0xFFFFFFFF:
        raise RcError(where, f"{what} {value} does not fit in 32 bits")
    return struct.pack("<I", value & 0xFFFFFFFF)


def pad4(buf):
    while len(buf) % 4:
        buf += b"\0"
    return buf


# ---------------------------------------------------------------- parser

class Parser:
    def __init__(self, toks, names):
        self.toks, self.i, self.names = toks, 0, names
        self.resources = []          # (type, name, bytes, where)
        self.strings = {}            # id -> (text, where)

    # -- token helpers
    def peek(self, k=0):
        j = self.i + k
        return self.toks[j] if j < len(self.toks) else None

    def where(self):
        t = self.peek()
        if t:
            return t.where
        last = self.toks[-1].where if self.toks else ("<script>", 1)
        return last

    def next(self, what):
        t = self.peek()
        if t is None:
            raise RcError(self.where(), f"unexpected end of script, expected {what}")
        self.i += 1
        return t

    def is_punct(self, p, k=0):
        t = self.peek(k)
        return t is not None and t.kind == "punct" and t.value == p

    def is_ident(self, name, k=0):
        t = self.peek(k)
        return t is not None and t.kind == "ident" and t.value.upper() == name

    def comma(self):
        if self.is_punct(","):
            self.i += 1

    def expect_comma(self, what):
        t = self.next(f"',' before {what}")
        if not (t.kind == "punct" and t.value == ","):
            raise RcError(t.where, f"expected ',' before {what}, found {t.value!r}")

    def open_block(self):
        t = self.next("'{' or BEGIN")
        if (t.kind == "punct" and t.value == "{") or (t.kind == "ident" and t.value.upper() == "BEGIN"):
            return
        raise RcError(t.where, f"expected '{{' or BEGIN, found {t.value!r}")

    def at_block_end(self):
        if self.is_punct("}") or self.is_ident("END"):
            self.i += 1
            return True
        if self.peek() is None:
            raise RcError(self.where(), "unexpected end of script inside a block (missing '}' or END)")
        return False

    def number(self, what):
        t = self.next(what)
        if t.kind == "number":
            return t.value
        if t.kind == "ident" and t.value in self.names:
            return self.names[t.value]
        if t.kind == "ident":
            raise RcError(t.where, f"unknown name {t.value!r} where {what} was expected")
        raise RcError(t.where, f"expected {what}, found {t.value!r}")

    def expression(self, what):
        """A | B | 0x10 ..., with symbolic platform names."""
        value = self.number(what)
        while self.is_punct("|"):
            self.i += 1
            value |= self.number(what)
        return value

    def string(self, what):
        t = self.next(what)
        if t.kind != "string":
            raise RcError(t.where, f"expected {what} (a quoted string), found {t.value!r}")
        return t.value

    def res_name(self, what):
        """A resource name or type: a number or a quoted name."""
        t = self.peek()
        if t is not None and t.kind == "string":
            self.i += 1
            if not t.value:
                raise RcError(t.where, f"empty {what}")
            return t.value.upper()
        value = self.number(what)
        if not 0 < value <= 0xFFFF:
            raise RcError(self.where(), f"{what} {value} is out of range 1..65535")
        return value

    def add(self, rtype, name, data, where):
        for (t, n, _, w) in self.resources:
            if t == rtype and n == name:
                raise RcError(where, f"resource {name!r} of type {rtype!r} defined twice (first at {w[0]}:{w[1]})")
        self.resources.append((rtype, name, bytes(data), where))

    # -- statements
    def parse(self):
        while self.peek() is not None:
            t = self.peek()
            if t.kind == "ident" and t.value.upper() in KEYWORDS:
                self.i += 1
                self.statement(t.value.upper(), t.where, None)
            elif (t.kind in ("number", "ident") and self.peek(1) is not None
                  and self.peek(1).kind == "ident" and self.peek(1).value.upper() in KEYWORDS
                  and self.peek(1).value.upper() != "STRINGTABLE"):
                name = self.res_name("resource id")
                kw = self.next("keyword")
                self.statement(kw.value.upper(), t.where, name)
            else:
                raise RcError(t.where, f"expected a resource statement, found {t.value!r}")
        self.emit_strings()
        return self.resources

    def statement(self, kw, where, name):
        if kw == "STRINGTABLE":
            return self.stringtable()
        if kw == "DATA":
            rtype = self.res_name("resource type")
            rname = self.res_name("resource name")
            return self.add(rtype, rname, self.word_list(), where)
        if name is None:
            name = self.res_name(f"{kw} id")
        if kw == "MENU":
            self.add(RT["MENU"], name, self.menu(), where)
        elif kw == "RCDATA":
            self.add(RT["RCDATA"], name, self.word_list(), where)
        elif kw == "ACCELERATORS":
            self.add(RT["ACCELERATOR"], name, self.accelerators(), where)
        elif kw == "DIALOG":
            self.add(RT["DIALOG"], name, self.dialog(where), where)
        elif kw == "ICON":
            sizes, data = self.icon()
            self.add(RT["GROUP_ICON"], name, data, where)
            t = self.peek()
            if t is not None and t.kind == "string":
                self.i += 1
                self.add(RT["ICON"], name, icon_pictures(t, sizes), where)

    def stringtable(self):
        self.open_block()
        while not self.at_block_end():
            where = self.where()
            sid = self.number("string id")
            self.comma()
            text = self.string("string text")
            if not 0 <= sid <= 0xFFFF:
                raise RcError(where, f"string id {sid} is out of range 0..65535")
            if sid in self.strings:
                w = self.strings[sid][1]
                raise RcError(where, f"string {sid} defined twice (first at {w[0]}:{w[1]})")
            if len(text.encode("utf-16-le")) // 2 > 0xFFFF:
                raise RcError(where, f"string {sid} is too long")
            self.strings[sid] = (text, where)

    def emit_strings(self):
        blocks = {}
        for sid, (text, where) in self.strings.items():
            blocks.setdefault(sid // 16 + 1, {})[sid % 16] = (text, where)
        for block in sorted(blocks):
            data = b""
            for k in range(16):
                text = blocks[block].get(k, ("", None))[0]
                units = text.encode("utf-16-le")
                data += struct.pack("<H", len(units) // 2) + units
            where = min(w for (_, w) in blocks[block].values())
            self.add(RT["STRING"], block, data, where)

    def word_list(self):
        self.open_block()
        data = b""
        while not self.at_block_end():
            where = self.where()
            data += word(self.expression("16-bit value"), where)
            self.comma()
        return data

    def menu(self):
        data = struct.pack("<HH", 0, 0)
        items = self.menu_items()
        if not items:
            raise RcError(self.where(), "menu has no items")
        return data + items

    def menu_items(self):
        self.open_block()
        entries = []   # (flags, id or None, text, children bytes or None)
        while not self.at_block_end():
            t = self.next("MENUITEM or POPUP")
            kw = t.value.upper() if t.kind == "ident" else None
            if kw == "MENUITEM":
                if self.is_ident("SEPARATOR"):
                    self.i += 1
                    entries.append((0, 0, "", None))
                    continue
                text = self.string("menu item text")
                self.expect_comma("menu item id")
                mid = self.number("menu item id")
                flags = 0
                while self.is_punct(","):
                    self.i += 1
                    opt = self.next("menu item option")
                    opts = {"GRAYED": 0x1, "INACTIVE": 0x2, "CHECKED": 0x8}
                    if opt.kind != "ident" or opt.value.upper() not in opts:
                        raise RcError(opt.where, f"unknown menu item option {opt.value!r}")
                    flags |= opts[opt.value.upper()]
                if not 0 <= mid <= 0xFFFF:
                    raise RcError(t.where, f"menu item id {mid} does not fit in 16 bits")
                entries.append((flags, mid, text, None))
            elif kw == "POPUP":
                text = self.string("popup text")
                children = self.menu_items()
                if not children:
                    raise RcError(t.where, f"popup {text!r} has no items")
                entries.append((MF_POPUP, None, text, children))
            else:
                raise RcError(t.where, f"expected MENUITEM or POPUP, found {t.value!r}")
        data = b""
        for n, (flags, mid, text, children) in enumerate(entries):
            if n == len(entries) - 1:
                flags |= MF_END
            data += struct.pack("<H", flags)
            if mid is not None:
                data += struct.pack("<H", mid)
            data += utf16z(text)
            if children is not None:
                data += children
        return data

    def accelerators(self):
        self.open_block()
        entries = []
        while not self.at_block_end():
            where = self.where()
            t = self.peek()
            if t is not None and t.kind == "string":
                self.i += 1
                if len(t.value) == 2 and t.value[0] == "^" and t.value[1].isalpha():
                    key = ord(t.value[1].upper()) - 0x40
                elif len(t.value) == 1:
                    key = ord(t.value)
                else:
                    raise RcError(t.where, f"accelerator key {t.value!r} must be one character or ^X")
            else:
                key = self.number("accelerator key")
            self.expect_comma("accelerator command")
            cmd = self.number("accelerator command")
            flags = 0
            while self.is_punct(","):
                self.i += 1
                opt = self.next("accelerator option")
                if opt.kind != "ident" or opt.value.upper() not in ACCEL_FLAGS:
                    raise RcError(opt.where, f"unknown accelerator option {opt.value!r}")
                flags |= ACCEL_FLAGS[opt.value.upper()]
            if flags & 0x01 and t is not None and t.kind == "string" and t.value[0] != "^":
                key = ord(t.value.upper())   # virtual keys of letters are the capitals
            entries.append([flags, key, cmd, where])
        if not entries:
            raise RcError(self.where(), "accelerator table has no entries")
        entries[-1][0] |= ACCEL_LAST
        data = b""
        for flags, key, cmd, where in entries:
            data += word(flags, where) + word(key, where, "key") + word(cmd, where, "command") + b"\0\0"
        return data

    def icon(self):
        t = self.next("icon description")
        if t.kind != "string":
            raise RcError(t.where, "expected an icon description such as \"sizes 16 32\"")
        parts = t.value.split()
        if not parts or parts[0].lower() != "sizes" or len(parts) < 2:
            raise RcError(t.where, "icon description must read \"sizes N ...\"")
        data = b""
        sizes = []
        for p in parts[1:]:
            if not p.isdigit() or not 0 < int(p) <= 0xFFFF:
                raise RcError(t.where, f"bad icon size {p!r}")
            data += struct.pack("<H", int(p))
            sizes.append(int(p))
        return sizes, data

    def dialog(self, where):
        coords = []
        for what in ("x", "y", "width", "height"):
            if coords:
                self.expect_comma(f"dialog {what}")
            coords.append(self.number(f"dialog {what}"))
        style, exstyle, caption, font = 0, 0, "", None
        while True:
            if self.is_ident("STYLE"):
                self.i += 1
                style = self.expression("style")
            elif self.is_ident("EXSTYLE"):
                self.i += 1
                exstyle = self.expression("extended style")
            elif self.is_ident("CAPTION"):
                self.i += 1
                caption = self.string("caption")
            elif self.is_ident("FONT"):
                self.i += 1
                size = self.number("font point size")
                self.expect_comma("font face")
                font = (size, self.string("font face"))
            else:
                break
        if font is not None:
            style |= DS_SETFONT
        elif style & DS_SETFONT:
            raise RcError(where, "DS_SETFONT needs a FONT statement")
        controls = []
        self.open_block()
        while not self.at_block_end():
            controls.append(self.control())
        head = dword(style, where, "style") + dword(exstyle, where, "extended style")
        head += word(len(controls), where, "control count")
        for c in coords:
            head += word(c, where, "dialog coordinate")
        head += b"\0\0" + b"\0\0" + utf16z(caption)     # no menu, default class
        if font is not None:
            head += word(font[0], where, "font size") + utf16z(font[1])
        data = head
        for c in controls:
            data = pad4(data) + c
        return data

    def control(self):
        t = self.next("CONTROL")
        if not (t.kind == "ident" and t.value.upper() == "CONTROL"):
            raise RcError(t.where, f"expected CONTROL, found {t.value!r}")
        where = t.where
        title = self.peek()
        if title is not None and title.kind == "string":
            self.i += 1
            title_bytes = utf16z(title.value)
        else:
            title_bytes = b"\xff\xff" + word(self.number("control text or ordinal"), where, "ordinal")
        self.expect_comma("control id")
        cid = self.number("control id")
        self.expect_comma("control class")
        cls = self.next("control class")
        if cls.kind not in ("string", "ident"):
            raise RcError(cls.where, f"expected a control class, found {cls.value!r}")
        atom = CLASS_ATOMS.get(cls.value.upper())
        class_bytes = b"\xff\xff" + struct.pack("<H", atom) if atom else utf16z(cls.value)
        if not atom and cls.kind != "string":
            raise RcError(cls.where, f"unknown control class {cls.value!r} (quote a custom class name)")
        self.expect_comma("control style")
        style = self.expression("control style")
        exstyle = 0
        coords = []
        for what in ("x", "y", "width", "height"):
            self.expect_comma(f"control {what}")
            coords.append(self.number(f"control {what}"))
        if self.is_punct(","):
            self.i += 1
            exstyle = self.expression("control extended style")
        data = dword(style, where, "style") + dword(exstyle, where, "extended style")
        for c in coords:
            data += word(c, where, "control coordinate")
        data += word(cid, where, "control id")
        return data + class_bytes + title_bytes + b"\0\0"


# ---------------------------------------------------------------- output

def c_name(value):
    if isinstance(value, int):
        return f"MAKEINTRESOURCEW({value})"
    return "u\"" + value.replace("\\", "\\\\").replace('"', '\\"') + "\""


def render(resources, symbol, source):
    out = [f"// Generated by tools/rescomp.py from {os.path.basename(source)}; do not edit.",
           '#include "kernel/kernel.h"', "", "namespace {"]
    for n, (_, _, data, _) in enumerate(resources):
        out.append(f"alignas(4) const unsigned char r{n}[] = {{")
        body = data if data else b"\0"
        for k in range(0, len(body), 16):
            out.append("  " + ", ".join(f"0x{b:02x}" for b in body[k:k + 16]) + ",")
        out.append("};")
    out.append("const os::ResourceEntry entries[] = {")
    for n, (rtype, name, data, _) in enumerate(resources):
        out.append(f"  {{{c_name(rtype)}, {c_name(name)}, r{n}, {len(data)}u}},")
    if not resources:
        out.append("  {nullptr, nullptr, nullptr, 0u},")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append(f'extern "C" const os::ResourceTable {symbol} = {{{len(resources)}u, entries}};')
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: rescomp.py SCRIPT.rc OUTPUT.cpp SYMBOL\n")
        return 2
    rc, out, symbol = argv[1:4]
    if not re.fullmatch(r"[A-Za-z_]\w*", symbol):
        sys.stderr.write(f"rescomp: bad symbol name {symbol!r}\n")
        return 2
    names = platform_constants()
    defines = {}
    try:
        toks = tokenize(rc, defines, frozenset())
        names.update({name: value for name, (value, _) in defines.items()})
        resources = Parser(toks, names).parse()
    except RcError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    text = render(resources, symbol, rc)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
