#!/bin/sh
# Writes a small ICU data package holding the items named in a list, taken
# from the ICU data package of a static libicudata archive.
#   tools/icuhot.sh ARCHIVE LIST OUTPUT
set -eu
archive=$1 list=$2 output=$3
icupkg=${ICUPKG:-icupkg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
member=$(ar t "$archive" | grep '_dat\.o$' | head -n 1)
name=${member%_dat.o}  # the package name its items carry, e.g. icudt72l
ar p "$archive" "$member" > "$work/data.o"
objcopy -O binary --only-section=.rodata "$work/data.o" "$work/$name.dat"
mkdir "$work/items" "$work/out"
"$icupkg" -d "$work/items" -x "$list" "$work/$name.dat"
"$icupkg" -tl -s "$work/items" -a "$list" new "$work/out/$name.dat"
cp "$work/out/$name.dat" "$output"
