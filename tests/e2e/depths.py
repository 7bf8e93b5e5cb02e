"""Judges captures (tmux capture-pane -p -e -N) of one colour depth.

  depths.py NAME MENU FONT FOCUS ACTIVE INACTIVE

MENU: a scrolled document with the Menu popup open (Undo disabled); FONT: the
Font dialog with the default font (its labels disabled); FOCUS: the same with
the focus on the font name; ACTIVE, INACTIVE: the Find dialog with the focus
and after it lost it. Prints what is wrong, one line each; exits 1 then.
"""
import sys

import cells


def load(path):
    with open(path, encoding="utf-8") as f:
        return [r for r in cells.parse(f.read().split("\n"))]


def text(row):
    return "".join(c[0] for c in row)


def find(rows, what, n=0):
    for row in rows:
        at = text(row).find(what)
        if at >= 0:
            return row[at + n]
    return None


def visible(cell):
    """Text in this cell can be read: its colour is not its ground's."""
    _, fg, bg, _ = cell
    return fg != bg or fg == "default"


def look(cell):
    return cells.look(cell) if cell else "missing"


def main():
    name, menu, font, focus, active, inactive = sys.argv[1], *map(load, sys.argv[2:7])
    wrong = []

    def check(ok, what, *shown):
        if not ok:
            wrong.append("%s: %s: %s" % (name, what, " / ".join(look(c) for c in shown)))

    # The scroll bar beside the text: a textured track and a plain thumb
    # unlike the document.
    column = [row[79] for row in menu[1:22] if len(row) > 79]
    track = [c for c in column if c[0] in "\u2591:"]
    thumb = [c for c in column if c[0] not in "\u2591:"]
    paper = find(menu, "line 70", 5)
    check(track and thumb, "no textured track or no thumb on the scroll bar", *column[:3])
    if track and thumb:
        check(visible(track[0]), "the track's texture is in its ground's colour", track[0])
        check(cells.look(thumb[0]) != cells.look(paper), "the thumb looks like the document", thumb[0], paper)

    # The disabled item and the separator against an enabled item.
    undo, enabled = find(menu, "Undo"), find(menu, "Find Next")
    check(undo and enabled and visible(undo), "the disabled item is in its ground's colour", undo)
    check(undo and enabled and look(undo) != look(enabled), "the disabled item looks enabled", undo, enabled)
    sep = next((row for row in menu if "\u2502--" in text(row) or "\u2502\u2500\u2500" in text(row)), None)
    check(sep is not None, "no separator in the menu")
    if sep:
        cell = sep[text(sep).find("\u2502") + 1]
        check(visible(cell), "the separator is in its ground's colour", cell)
    # No shadow on the menu bar: one ground along its row.
    bar = [r for r in menu if r][-1]
    grounds = {(c[2], 7 in c[3]) for c in bar}
    check(len(grounds) == 1, "the menu bar's row has %d grounds with a menu open" % len(grounds), *bar[:1])

    # The Font dialog's disabled label against the enabled one; no stray
    # cell after a combo box's arrow.
    label, usedefault = find(font, "Font Name:"), find(font, "Use Default Font", 4)
    check(label and visible(label), "a disabled label is in its ground's colour", label)
    check(label and look(label) != look(usedefault), "a disabled label looks enabled", label, usedefault)
    for row in font:
        s = text(row)
        at = s.find("Courier New")
        if at >= 0:
            arrow = s.find("v", at + 11)
            check(row[arrow + 1][2] == row[arrow + 3][2], "a stray cell after the combo box's arrow",
                  row[arrow + 1], row[arrow + 3])
            break

    # The focused control against an enabled one without the focus.
    focused, other = find(focus, "Courier New"), find(focus, "Bold")
    check(focused and visible(focused), "the focused control is in its ground's colour", focused)
    check(focused and look(focused) != look(other), "the focused control looks like the others", focused, other)

    # The caption, active and inactive.
    on, off = find(active, "\u2502 Find", 2), find(inactive, "\u2502 Find", 2)
    check(on and off and visible(on) and visible(off), "a caption is in its ground's colour", on, off)
    check(on and off and look(on) != look(off), "the inactive caption looks active", on, off)

    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
