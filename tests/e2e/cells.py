"""Reads a tmux screen captured with colours (capture-pane -p -e) on stdin.

  cells.py style TEXT [N]  the look of the N-th character (default 0) of the
                           first TEXT on screen: "fg=.. bg=.. attrs=..",
                           colours as palette indices (0..255) or "default"
  cells.py box             the text inside the first frame (corner to corner),
                           one line a row, without the frame characters
"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse(lines):
    """Rows of cells (char, fg, bg, attrs) from lines with SGR sequences.
    tmux writes a style only where it changes, so a line goes on in the style
    the line before it ended in."""
    rows = []
    fg, bg, attrs = "default", "default", frozenset()
    for line in lines:
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [p for p in re.split("[;:]", m.group(1))] or ["0"]
                i = 0
                while i < len(params):
                    p = params[i] or "0"
                    n = int(p)
                    if n == 0:
                        fg, bg, attrs = "default", "default", frozenset()
                    elif n in (1, 2, 3, 4, 5, 7):
                        attrs = attrs | {n}
                    elif n == 22:
                        attrs = attrs - {1, 2}
                    elif n in (23, 24, 25, 27):
                        attrs = attrs - {n - 20}
                    elif n in (38, 48) and i + 2 < len(params) and params[i + 1] == "5":
                        if n == 38:
                            fg = params[i + 2]
                        else:
                            bg = params[i + 2]
                        i += 2
                    elif n in (38, 48) and i + 4 < len(params) and params[i + 1] == "2":
                        value = ",".join(params[i + 2:i + 5])
                        if n == 38:
                            fg = value
                        else:
                            bg = value
                        i += 4
                    elif 30 <= n <= 37 or 90 <= n <= 97:
                        fg = str(n - 30 if n < 90 else n - 90 + 8)
                    elif n == 39:
                        fg = "default"
                    elif 40 <= n <= 47 or 100 <= n <= 107:
                        bg = str(n - 40 if n < 100 else n - 100 + 8)
                    elif n == 49:
                        bg = "default"
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # another escape: skip it
                pos += 1
                continue
            row.append((line[pos], fg, bg, attrs))
            pos += 1
        rows.append(row)
    return rows


def look(cell):
    _, fg, bg, attrs = cell
    return "fg=%s bg=%s attrs=%s" % (fg, bg, ",".join(str(a) for a in sorted(attrs)) or "-")


def main():
    rows = parse(sys.stdin.read().split("\n"))
    cmd = sys.argv[1]
    if cmd == "style":
        text, n = sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 0
        for row in rows:
            s = "".join(c[0] for c in row)
            at = s.find(text)
            if at >= 0:
                print(look(row[at + n]))
                return 0
        print("not found: " + text, file=sys.stderr)
        return 1
    if cmd == "box":
        texts = ["".join(c[0] for c in row) for row in rows]
        for top, s in enumerate(texts):
            left = s.find("\u250c")
            if left < 0:
                continue
            right = s.find("\u2510", left)
            for bottom in range(top + 1, len(texts)):
                if texts[bottom][left:left + 1] == "\u2514":
                    for r in range(top + 1, bottom):
                        print(texts[r][left + 1:right].rstrip())
                    return 0
        print("no frame on screen", file=sys.stderr)
        return 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
