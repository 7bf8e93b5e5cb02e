#!/usr/bin/env python3
"""Reads the editor's draft file as the next start would: the text of the
newest whole state, or None. Run as a script, prints the text of each draft
named (one line each, "None" for a draft with no whole record)."""
import struct
import sys

M64 = (1 << 64) - 1
P1, P2 = 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F
SLOT, SLOTS = 160 * 1024, 3


def draft_hash(data, seed):
    total = [seed, seed ^ P1, seed ^ P2, ~seed & M64]
    weighted = [0, 0, 0, 0]
    at = 0
    while at + 32 <= len(data):
        for i in range(4):
            total[i] = (total[i] + int.from_bytes(data[at + i * 8:at + i * 8 + 8], "little")) & M64
            weighted[i] = (weighted[i] + total[i]) & M64
        at += 32
    h = seed ^ (len(data) * P1 & M64)
    for i in range(4):
        h = ((h ^ total[i]) * P1) & M64
        h = ((h ^ weighted[i]) * P2) & M64
    for b in data[at:]:
        h = ((h ^ b) * P1) & M64
    h ^= h >> 29
    h = h * P2 & M64
    return h ^ (h >> 32)


def draft_text(path):
    """The text of the newest whole state, or None: a slot's snapshot and the
    changes chained to it up to the first that is not whole."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    best = None
    room = (SLOT - 64) // 2
    for s in range(SLOTS):
        base = s * SLOT
        head = data[base:base + 64] if data else b""
        if len(head) < 64 or len(data) < base + SLOT:
            break
        magic, version, seq = struct.unpack_from("<IIQ", head)
        path_units, text_units = struct.unpack_from("<II", head, 44)
        chain = struct.unpack_from("<Q", head, 56)[0]
        if magic != 0x46524451 or version != 2 or path_units + text_units > room:
            continue
        units = data[base + 64:base + 64 + 2 * (path_units + text_units)]
        if draft_hash(units, draft_hash(head[:56], 0)) != chain:
            continue
        text = units[2 * path_units:]
        at = (64 + len(units) + 7) & ~7
        while at + 56 <= SLOT:
            change = data[base + at:base + at + 56]
            magic, where, cseq = struct.unpack_from("<IIQ", change)
            removed, inserted = struct.unpack_from("<II", change, 24)
            checksum = struct.unpack_from("<Q", change, 48)[0]
            size = (56 + 2 * inserted + 7) & ~7
            if (magic != 0x48434451 or cseq != seq + 1 or 2 * (where + removed) > len(text)
                    or at + size > SLOT):
                break
            new = data[base + at + 56:base + at + 56 + 2 * inserted]
            if draft_hash(new, draft_hash(change[:48], chain)) != checksum:
                break
            text = text[:2 * where] + new + text[2 * (where + removed):]
            chain, seq = checksum, cseq
            at += size
        if best is None or seq > best[0]:
            best = (seq, text.decode("utf-16-le"))
    return best and best[1]


if __name__ == "__main__":
    for name in sys.argv[1:]:
        print(draft_text(name))
