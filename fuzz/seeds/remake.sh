#!/usr/bin/env bash
# Remakes the fuzz seeds with our builders: bash fuzz/seeds/remake.sh BUILD_TREE
# (for example build/test); the seeds are small streams, parts and chunk files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/test}" && pwd)/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'station orbit cargo station orbit cargo         blanks\n' > text.txt
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABBBBBBBBBBCD' > runs.bin
awk 'BEGIN { srand(7); for (i = 0; i < 600; i++) printf "%c", int(rand() * 256) }' > noise.bin
names=(stored rle lzw lzhuf)
for m in 0 1 2 3; do
  d=$here/fuzz_cs_${names[$m]}
  mkdir -p "$d"
  for f in text runs noise; do "$bin/mkstream" $m $f.* "$d/$f"; done
done
d=$here/fuzz_splitter
mkdir -p "$d"
"$bin/mkpart" "$d/two_members" -m 2 'SUB\MIX.TXT=text.txt' 'R.BIN=runs.bin'
"$bin/mkpart" "$d/cnt_first" -m 3 'CNT:OLD.DAT=runs.bin' 'NEW.DAT=text.txt'
"$bin/mkpart" "$d/rle_member" -m 1 'A\B\C.DAT=runs.bin'
d=$here/fuzz_chunk
mkdir -p "$d"
"$bin/mkchunk" "$d/nested" 'BMP:[' VGA:=runs.bin 'NST:[' OPN:=text.txt ']' ']' OPN:=runs.bin CNT:=text.txt
cp "$here/fuzz_splitter/two_members" "$d/part"
