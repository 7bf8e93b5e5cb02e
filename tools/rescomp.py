#!/usr/bin/env python3
"""Compiles a resource script into a C++ resource table (placeholder: empty)."""
import sys

def main():
    rc, out, symbol = sys.argv[1:4]
    with open(out, "w") as f:
        f.write('#include "core.h"\n')
        f.write(f'extern "C" const os::ResourceTable {symbol} = {{0, nullptr}};\n')

if __name__ == "__main__":
    main()
