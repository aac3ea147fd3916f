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
# The script player: an archive with stored, packed and long-match members;
# LZSS streams taken from it; a TOT script with expressions and its .EXT.
d=$here/fuzz_stk
mkdir -p "$d"
"$bin/mkstk" "$d/three" A.TXT=text.txt -p B.BIN=runs.bin -l C.TXT=text.txt
"$bin/mkstk" "$d/empty"
d=$here/fuzz_lzss
mkdir -p "$d"
"$bin/mkstk" one.stk -p T.TXT=text.txt
{ printf '\000\072\000\000'; tail -c +29 one.stk; } > "$d/standard"
"$bin/mkstk" long.stk -l T.TXT=text.txt
{ printf '\001\072\000\000'; tail -c +33 long.stk; } > "$d/long"
cat > game.src <<'SRC'
name GAME
header vars=64 elem=2 ex=1
texts embedded
text "a text"
res w=2 h=2 hex 01 02 03 04
main start
start:
block {
  assign v:1 = 2 + 3 * 4 ; ( 2 + 3 ) * 4 ; 10 - 2 - 3
  assign s:4 = "abc" + "def"
  assign a32:8:2,3 [ 1 ] [ 2 ] = sqrt ( 81 ) + abs ( -3 ) + sq ( 2 ) + rnd ( 5 )
  if v:1 == 14 and s:4 # [ 1 ] == 98 or not ( 1 < 2 ) {
    assign h:40 = i32:70000
  } else {
    assign b:41 = neg 5 | 6 & 7 % 3 / 1
  }
  while w:1 < 20 {
    assign v:1 = v:1 + 1
  }
}
ext h=0 "plain data"
ext packed "packed packed packed"
ext common long "common common common"
SRC
"$bin/mktot" game.src . > /dev/null
n=$(stat -c %s GAME.TOT)
mkdir -p "$here/fuzz_tot"
{ printf "\\$(printf %03o $((n & 255)))\\$(printf %03o $((n >> 8)))"; cat GAME.TOT GAME.EXT; } > "$here/fuzz_tot/game"

# The volume layer's input: a 16-bit map length, VOLUME.RMF, then the volume.
d=$here/fuzz_volume
mkdir -p "$d"
mkdir vol
cp text.txt A.DAT
cp runs.bin B.DAT
"$bin/mkvolume" vol VOLUME.RMF 0,1,2,3 V.VOL=A.DAT,B.DAT V.VOL:GHOST.DAT=B.DAT
"$bin/mkvolume" vol VOLUME2.RMF 12,-1,3,0 V2.VOL=B.DAT
for m in VOLUME VOLUME2; do
  v=V.VOL
  [ $m = VOLUME2 ] && v=V2.VOL
  n=$(stat -c %s vol/$m.RMF)
  { printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; cat vol/$m.RMF vol/$v; } > "$d/$m"
done

# The requirements check's message files: numbers of two languages, empty
# lines, '~', formats; and one without its last line end.
d=$here/fuzz_ask
mkdir -p "$d"
"$bin/mkask" "$d/languages" -e 1 80=CONFIGURATION 82="Memoire %d Ko" 84="Libre : %5ld Ko %s" 85="Li~bre" -L 2 80=REQUIREMENTS
"$bin/mkask" "$d/plain" 80=A 81=B 86=C
printf '080 A\r\n081 B' > "$d/no_line_end"
# The simulation library: an archive of stored and packed members, a pack
# with a picture and a palette, a font, a sprite set (the first byte is
# the list's length).
awk 'BEGIN { for (i = 0; i < 640; i++) printf "%c", (i / 7) % 16 }' > pixels.raw
awk 'BEGIN { for (i = 0; i < 768; i++) printf "%c", i % 64 }' > sat1.pal
d=$here/fuzz_orv_stk
mkdir -p "$d"
"$bin/mkstk" "$d/mixed" A.TXT=text.txt -w B.BIN=runs.bin C.TXT=text.txt
"$bin/mkstk" "$d/cut" -w A.TXT=text.txt --cut 40
d=$here/fuzz_orv_pack
mkdir -p "$d"
"$bin/mkpack" "$d/picture" ENTRY.BIN=pixels.raw SAT1.PAL=sat1.pal
d=$here/fuzz_orv_let
mkdir -p "$d"
head -c 64 noise.bin > glyphs.bin
"$bin/mklet" "$d/eight" 8 8 32 39 glyphs.bin
"$bin/mklet" "$d/nine" 9 2 65 80 glyphs.bin
d=$here/fuzz_orv_sprites
mkdir -p "$d"
"$bin/mkrxy" list.rxy 0,3,0,1 -1,0,0,9 4,9,0,1
"$bin/mkcmp" sheet.cmp pixels.raw
{ printf '\032'; cat list.rxy sheet.cmp; } > "$d/set"
# Animations and scenes over the harness's set S.RXY (and its background
# B.CMP); delta films whole, crossing a 16 KB block, and cut short.
d=$here/fuzz_orv_ani
mkdir -p "$d"
"$bin/mkani" "$d/walk" S.RXY,X.RXY 10,20,0=1.0.0.0/1.1.4.0+1.3.-8.4 0,0,1=1.3.300.-379
d=$here/fuzz_orv_dec
mkdir -p "$d"
"$bin/mkdec" "$d/bay" B.PIC S.RXY 1.0.9.0.0.0+1.3.0.2.2.1+0.0.3.4.4.0 1.1.5.-3.190.1
"$bin/mkdec" "$d/plain" - S.RXY 1.0.0.10.10.0
d=$here/fuzz_orv_cnd
mkdir -p "$d"
"$bin/mkcnd" "$d/small" 16 8 3
"$bin/mkcnd" "$d/blocks" 64 64 6
"$bin/mkcnd" "$d/cut" 16 8 4 --cut 4300

# The executor: control commands, calls, loops and the extended operations.
cat > exec.src <<'SRC'
name EXEC
header vars=64 elem=2
main start
start:
block {
  assign v:1 = 0
  while v:1 < 5 {
    assign v:1 = v:1 + 1
    if v:1 == 3 {
      exit
    } else {
      assign v:2 = v:2 + v:1
    }
  }
  repeat {
    assign v:3 = v:3 + 1
    call helper
  } until v:3 >= 4
  switch v:3 {
    case 1 , 2 {
      assign v:4 = 1
    }
    case v:1 + 1 {
      assign v:4 = 2
    }
    default {
      end
    }
  }
  origin 3 ; 4
  xop 10 1
  xop 11 2
  xop 48 1 2 3 4 5
  xop 49 1
  xop 66 v:1 ; s:8 ; 7
  xop 67 v:9 ; s:10 ; v:11
  xop 37 v:1 ; v:2
  xop 5
  cmd 40
  cmd B0
  call tail
}
helper:
block {
  if v:3 == 2 {
    end
  } marker:00
  assign v:5 = v:5 + 1
}
tail:
block {
  assign v:6 = 1
  if v:6 == 1 {
    call 0
  }
}
SRC
"$bin/mktot" exec.src . > /dev/null
mkdir -p "$here/fuzz_exec"
cp EXEC.TOT "$here/fuzz_exec/exec"
# Calls of other scripts (the input is GAME.TOT: it calls itself, with
# the shared and its own variables), 65 and the switch in both forms.
cat > calls.src <<'SRC'
name CALLS
header vars=64 elem=2
main start
function 1 fn
start:
block {
  assign v:1 = v:1 + 1
  if v:1 < 4 {
    xop 64 "GAME" 0
  } else {
    xop 65 0 1
    xop 65 -1 1
  }
  xop 64 = "GA" + "ME" ; 1
  next "game"
}
fn:
block {
  assign v:2 = v:2 + 1
  next = "GAME"
}
SRC
"$bin/mktot" calls.src . > /dev/null
cp CALLS.TOT "$here/fuzz_exec/calls"
# Text items and input blocks: a menu (framed texts, a value, a glyph
# list, FB, FA, every kind of entry, function 12) and a lone text field.
mkdir -p "$here/fuzz_texts"
cat > texts.src <<'SRC'
name TEXTS
header vars=80 elem=2
texts embedded
function 12 hook
item 10 10 200 100 3 {
  frame 0 0 100 50 4
  line 1 1 20 20 5
  rect 30 5 40 15 6
  font 0 15
  at 5 5
  "Name: "
  value 1 20 flow
  "   x"
  at 60 5
  under
  "ab"
  nounder
  value 3 30
  "    !"
  style 1 id=2
  "One"
  plain
  style 2 id=3 area 0 30 40 50
  glyphs 65 66 67
  colour 9
  "Two"
}
item 0 0 319 199 16 {
  at 0 0
  "plain"
}
main start
start:
block {
  assign s:20 = "ab"
  assign v:30 = -5
  cmd 20 00 00
  cmd 21 01 00
  op FB 2 ; 1 ; "fb" ; 0 ; 15
  op FA word 0 ; ref s:40 ; 2
  op F8 2 ; 10 ; 10 ; 20 ; 20 ; 1 ; word 0
}
input wait=1 timeout=3 auto=0 fallback=2 {
  entry 2 rect 10 10 20 20 value=0x1C0D result=4
  block {
    assign v:50 = v:16
  }
  entry 1 rect 40 10 20 20 value=0 result=5 flags=2
  block {
    assign v:51 = 1
  }
  block {
    assign v:52 = 2
  }
  entry 6 rect 10 40 10 2 var=s:60 font=0 back=1 text=15 answers "abc" "d"
  block {
    assign v:53 = v:17
  }
  entry 10 rect 10 60 10 2 var=s:70 font=1
  block {
  }
  entry 20 rect -1 0 0 0 value=0x3B00 result=9
  block {
    assign v:54 = v:17
  }
  entry 11 rect 0 0 0 0
  block {
    assign v:55 = v:16
  }
  entry 21 erect v:1 ; 2 ; 3 ; 4 value=0x4B00 result=3
  block {
    assign v:56 = 1
  }
}
hook:
block {
  op D3 v:18 ; v:19 ; v:20 ; v:21 ; 2
}
SRC
"$bin/mktot" texts.src . > /dev/null
cp TEXTS.TOT "$here/fuzz_texts/menu"
cat > field.src <<'SRC'
name FIELD
header vars=40 elem=2 level=3
texts embedded
item 0 0 100 50 7 {
  at 2 2
  "Name?"
}
main start
start:
block {
  cmd 20 00 00
}
input timeout=5 {
  entry 6 rect 10 20 8 6 var=s:10 font=0 back=1 text=15 answers "ab"
  block {
    assign v:30 = v:17
  }
}
SRC
"$bin/mktot" field.src . > /dev/null
cp FIELD.TOT "$here/fuzz_texts/field"

# The video driver file: our drivers under their tags, a short image and a
# stored one.
d=$here/fuzz_vmcode
mkdir -p "$d"
"$bin/mkvmcode" "$d/default"
"$bin/mkvmcode" "$d/short" VGA:=vga256,400,0 CGA:=recorder,336,1 HEG:=nobody,400,2
# The sound driver file and songs: the build's, and songs of the text form
# with a loop point, markers, an effect track and a direct track.
d=$here/fuzz_music
mkdir -p "$d"
"$bin/mksxcode" "$d/sxcode"
"$bin/mkv32song" "$d/sounds" --build sounds
"$bin/mkv32song" "$d/fighter" --build fighter
cat > song.txt <<'SONG'
priority 3
track 0 33 1 100 64 0 fixed
CF 7F 00 90 3C 64 02 80 3C 00 F8 05 CF 01 00 BF 60 00 01
track 9 17 0 90 30 2 direct
90 40 64 01 B0 07 40 00 F0 01 02 F7 03
effect
section 9 0 1 2
section 2 0 1
SONG
"$bin/mkv32song" "$d/text" song.txt

# The 3D engine: models (a cube in two parts with a point and a line, a
# triangle) and a world with every section, after its model's 16-bit length.
d=$here/fuzz_r3d_model
mkdir -p "$d"
"$bin/mk3d" model "$d/cube" --radius 10 --collision 10 --far 4000 --flags 0x40 \
  v:-10,-10,-10 v:10,-10,-10 v:10,10,-10 v:-10,10,-10 v:-10,-10,10 v:10,-10,10 v:10,10,10 v:-10,10,10 \
  f:0,1,0,1,2,3 f:0,2,7,6,5,4 f:2,3,0,4 f:1,4,1 p:0,1,0,-1 p:2,3,6,40
"$bin/mk3d" model M.3D --radius 5 --collision 5 v:0,0,0 v:5,0,0 v:0,5,0 f:2,1,0,1,2 p:0,0,0,-1
cp M.3D "$d/triangle"
d=$here/fuzz_r3d_world
mkdir -p "$d"
"$bin/mk3d" world sections.3dw --view 1000,0,0,0,0,0,0,12,3,40,0 name:M.3D \
  i:0,0,1,1,100,0,0 i:0,0,0,2,0,0,0,16384,0,0,0,16384,0,0,0,16384,0,-90,0 i:0,1,3,3,70000,5,-70000,91 \
  i:0,0,2,4,1,2,3,45 script:7:1,2,3,4,5/6,7,8,9,10 script:8:9,0,0,0,0 \
  zone:0,0,0,100,100,100,0,0,-1,-1,-1,3 b:1,2,3,4,5 c:1,2,3,4,5,6,7 poly:2:0,0/100,0/0,100
n=$(stat -c %s M.3D)
{ printf "\\$(printf %03o $((n & 255)))\\$(printf %03o $((n >> 8)))"; cat M.3D sections.3dw; } > "$d/sections"

# The introduction's two scene worlds as the sample disc has them, each
# after its model's 16-bit length (the target names its one model M.3D):
# the station turning a degree a frame on a full pose with a ship drifting
# by, and the landing's blocks with the camera's motion over the horizon.
d=$here/fuzz_scene_world
mkdir -p "$d"
box() {
  local x=$1 y=$2 z=$3 c=$4
  echo v:-$x,-$y,-$z v:$x,-$y,-$z v:$x,$y,-$z v:-$x,$y,-$z v:-$x,-$y,$z v:$x,-$y,$z v:$x,$y,$z v:-$x,$y,$z \
    f:0,$c,3,2,1,0 f:0,$c,4,5,6,7 f:0,$c,0,4,7,3 f:0,$c,2,6,5,1 f:0,$c,0,1,5,4 f:0,$c,7,6,2,3 p:0,5,0,-1
}
seed() {
  local n
  n=$(stat -c %s "$1")
  { printf "\\$(printf %03o $((n & 255)))\\$(printf %03o $((n >> 8)))"; cat "$1" "$2"; } > "$d/$3"
}
# shellcheck disable=SC2046  # the box's words, one argument each
"$bin/mk3d" model station.3d --radius 480 $(box 120 120 120 8)
"$bin/mk3d" world station.3dw --version 14 --view 8000,0,0,0,0,0,0,0,0,0,0 name:M.3D \
  i:0,0,0,1,0,60,1500,16384,0,0,0,16384,0,0,0,16384,0,0,0 i:0,0,1,2,-600,-160,1100 \
  script:1:17,0,1,0,0/4,0,0,0,1000 script:2:1,4,0,0,0/4,0,0,0,1000
seed station.3d station.3dw station
# shellcheck disable=SC2046
"$bin/mk3d" model pad.3d --radius 220 $(box 80 10 200 14)
"$bin/mk3d" world landing.3dw --version 14 --view 8000,0,0,0,0,0,0,3,6,0,0 name:M.3D \
  i:0,0,1,1,-200,100,800 i:0,0,1,2,200,100,1400 i:0,0,1,3,-200,100,2000 i:0,0,1,4,200,100,2600 \
  script:1:40,1,-1,0,0/4,0,0,0,1000 seq:1,0,3 \
  key:0,-160,0,16384,0,0,0,16384,0,0,0,16384,0 key:0,-60,600,16384,0,0,0,16384,0,0,0,16384,80 \
  key:0,-30,1500,16384,0,0,0,16384,0,0,0,16384,120
seed pad.3d landing.3dw landing

# The fonts: a fixed one and a proportional one from text pictures, and
# a start-up font.
d=$here/fuzz_font
mkdir -p "$d"
printf 'fixed 3 3\nchar 65\n#.#\n.#.\n#.#\nchar 67\n###\n#..\n###\n' > fixed.txt
printf 'proportional 3 1\nchar 65\n##\n#.\n##\nchar 66\n#.........#\n.#########.\n#.........#\n' > prop.txt
"$bin/mkfnt" "$d/fixed" fixed.txt
"$bin/mkfnt" "$d/proportional" prop.txt 2
"$bin/mkfnt" --picture 6x6.fnt > six.txt
"$bin/mkfnt" "$d/six" six.txt

# The script player's fonts (.let fixed and proportional, compact) and
# packed pictures (width, height, x, y, then the runs).
d=$here/fuzz_script_font
mkdir -p "$d"
"$bin/mkscriptfont" "$d/fixed.let"
"$bin/mkscriptfont" "$d/prop.let" -p
"$bin/mkscriptfont" "$d/small.crf" -w 6
d=$here/fuzz_packed
mkdir -p "$d"
printf '\x20\x10\x04\x02\x5f\x3c\x28\x00\x40\x7b\x11\x0a' > "$d/runs"
printf '\x08\x08\xfc\xfe\x1f\x2f\x3f\x4f\x5f\x6f\x7f\x8f' > "$d/corner"

# 256-colour pictures (width and height as 16-bit words, x, y, the blit
# mode, the name hook's flag, then the data): raw, packed and long-match.
d=$here/fuzz_pic256
mkdir -p "$d"
"$bin/mkims" --test 24 10 -r raw.ims
"$bin/mkims" --test 24 10 -p packed.ims
"$bin/mkims" --test 60 10 -l long.ims
{ printf '\x18\x00\x0a\x00\xfe\x02\x00\x01'; cat raw.ims; } > "$d/raw"
{ printf '\x18\x00\x0a\x00\x05\xfd\x01\x01'; cat packed.ims; } > "$d/packed"
{ printf '\x3c\x00\x0a\x00\x03\x01\x00\x00'; cat long.ims; } > "$d/long"

# The 3D engine's fill: layout, width and height (two bytes each), mode,
# then polygons (count, points, colour, road): a triangle on 256 colours,
# a rectangle past every edge on EGA planes with the mask plane and the
# far flag, a fill of a CGA screen, a clipped output on a 2-bit surface.
d=$here/fuzz_r3d_fill
mkdir -p "$d"
printf '\x00\x40\x01\xc8\x00\x00\x03\x0a\x00\x0a\x00\x14\x00\x0a\x00\x0f\x00\x14\x00\x09\x00' > "$d/triangle"
printf '\x07\x40\x00\x28\x00\x08\x04\xf6\xff\xf6\xff\x64\x00\xf6\xff\x64\x00\x64\x00\xf6\xff\x64\x00\x00\x00' > "$d/ega_mask_far"
printf '\x09\x40\x01\xc8\x00\x02\x03\x01\x00\x01\x00\x09\x00\x01\x00\x09\x00\x05\x00\x02\x00' > "$d/cga_screen"
printf '\x01\x20\x00\x10\x00\x01\x04\x00\x00\x00\x00\x1f\x00\x00\x00\x1f\x00\x0f\x00\x00\x00\x0f\x00\x06\x01\x02\x00\x02\x00\x1c\x00\x0c\x00' > "$d/cga_clipped"

# The pictures: palettes of 256 colours and of 32 words, a screen with its
# 256-colour layer, bitmap sets plain, packed and marked for scaling.
awk 'BEGIN { for (i = 0; i < 64; i++) printf "%c", (i * 37) % 256 }' > words.bin
awk 'BEGIN { for (i = 0; i < 64000; i++) printf "%c", (int(i / 2560) * 17 + int((i % 320) / 40)) % 256 }' > screen.raw
awk 'BEGIN { for (i = 0; i < 120; i++) printf "%c", (i % 7 < 3) ? 0 : 16 + (i % 50) }' > sprite.raw
head -c 20 sprite.raw > small.raw
d=$here/fuzz_palette
mkdir -p "$d"
"$bin/mkpalette" "$d/vga" VGA sat1.pal
"$bin/mkpalette" "$d/amg" AMG words.bin
d=$here/fuzz_screen
mkdir -p "$d"
"$bin/mkscreen" "$d/layers" screen.raw
d=$here/fuzz_bitmaps
mkdir -p "$d"
"$bin/mkbitmaps" "$d/plain" 12:10:sprite.raw 4:5:small.raw
"$bin/mkbitmaps" "$d/packed" --rle 12:10:sprite.raw 30:4:sprite.raw
"$bin/mkbitmaps" "$d/scaled" --scl 10:12:sprite.raw

# The simulation's sound files: songs with overflows, running status, a
# tempo change and a bad status byte, one without its end; banks and a
# timbre file; samples for each threshold.
d=$here/fuzz_orv_song
mkdir -p "$d"
"$bin/mksong" mdy "$d/notes" --tpb 48 0:timbre,0,1 0:on,0,69,100 300:~on,0,64,90 20:tempo,2,64 600:off,0 10:bend,0,0
"$bin/mksong" mdy "$d/rhythm" --rhythm --bend 12 1:on,6,36,100 0:on,10,60,80 5:hex,F1,10,20 3:on,11,60,80
"$bin/mksong" mdy "$d/no_end" --no-end --size 5000 1:on,0,60,100 2:off,0
d=$here/fuzz_orv_bank
mkdir -p "$d"
"$bin/mksong" tbr "$d/three" 3
"$bin/mksong" tbr "$d/count_past" 2 --count 9 --offset 40
"$bin/mksong" timbre "$d/timbre" 2
d=$here/fuzz_orv_sample
mkdir -p "$d"
"$bin/mksong" snd "$d/sine" --rate 8000 --sine 500,400
"$bin/mksong" snd "$d/speaker" --rate 11025 --threshold 133 --sine 300,200,120
"$bin/mksong" snd "$d/long_field" --rate 5 --length 70000 --hex 10,F0,7F,80
d=$here/fuzz_pcm_load
mkdir -p "$d"
"$bin/mksong" snd "$d/sine" --rate 8000 --sine 500,400
"$bin/mksong" snd "$d/low_rate" --rate 4000 --threshold 0 --sine 300,200
"$bin/mksong" snd "$d/long_field" --rate 11025 --length 70000 --hex 10,F0,7F,80
# The script player's .ADL songs (the sample song in rhythm mode, and a
# melodic one with a long start delay, bends, volumes and parameter
# events), and the sound slots' items: a sample, one with a rate of 0, a
# song.
d=$here/fuzz_adl
mkdir -p "$d"
"$bin/mkadl" "$d/rhythm" --sample
printf 'mode melodic\ninstrument 1 1 3 15 5 0 1 3 15 0 0 0 1 / 0 1 1 15 7 0 2 4 0 0 0 1 0\nstart 200:long\ntimbre 0 0 0\non 0 60 100 5\nbend 0 200 5\nvolume 0 50 5\nselect 0 8 40 5\nparam 3 9 5\nnote 0 62 300:long\noff 0 0\n' | "$bin/mkadl" "$d/melodic"
d=$here/fuzz_snd_slots
mkdir -p "$d"
"$bin/mkadl" "$d/song" --sample
"$bin/mksong" snd "$d/sample" --rate 8000 --sine 500,200
"$bin/mksong" snd "$d/rate0" --rate 0 --hex 0,0,0,0
# The station's text resources: formatted texts with numbers, commands and
# drawing blocks, number lists with labels, one file without its ^Z.
d=$here/fuzz_str
mkdir -p "$d"
printf '#C5#JCAPITAL\n#R&A\n#L 10 30 #B4#M0OK #F1X#F0\n#> C: 2 L: 10 10 20 10 20 20 R: 0 0 5 5 B: 1 1 9 9 #\n#T40,&B #H#CAend\n' > msg.txt
printf '1,2,3\n4,5,6,\n5:7,8,\n2-1:9,\n\n-5,+7,70000,\n' > list.txt
printf 'AB\nCD\n' > line.txt
"$bin/mkstr" "$d/screens" TEXT:MSG_:3=msg.txt TEXT:STATUS=line.txt DATA:SATEL=list.txt GRAPH:PLAN=msg.txt
"$bin/mkstr" "$d/open" --no-end TEXT:STATUSBAR=line.txt TEXT:STATUS=msg.txt DATA:EXPER=list.txt

# The state file: a new game, every field its own value, one byte short,
# a longer file, a count past its array.
d=$here/fuzz_pim
mkdir -p "$d"
"$bin/mkpim" "$d/new_game"
"$bin/mkpim" "$d/distinct" --distinct
"$bin/mkpim" "$d/short" --size 1975
"$bin/mkpim" "$d/long" --distinct --size 2100
"$bin/mkpim" "$d/hold_past" hold_count=9

# The uncached sprite sheet: lists with free records, a rectangle past the
# sheet's edge, corners the wrong way round, one cut inside a record.
d=$here/fuzz_sprite_sheet
mkdir -p "$d"
"$bin/mkrxy" "$d/flags" 0,15,0,9 -1,0,0,90 16,31,0,39 300,330,2,5
"$bin/mkrxy" "$d/reversed" 9,0,9,0 0,0,0,0
"$bin/mkrxy" "$d/cut" --cut 13 0,3,0,1 4,9,0,20

# Sequences over the animation and scene seeds above (their names as the
# harness writes them): tracks on every depth, ends and blanks, a file
# whose counts name more slots than it holds, one cut short.
d=$here/fuzz_seq
mkdir -p "$d"
"$bin/mkseq" "$d/film" BAY.DEC,PLAIN.DEC WALK.ANI 12 0:0,5:2,9:-1 0:0:20:30:5,4:1:60:40:2,8:-1:0:0:0 0:1:100:100:9 2:0:300:190:0
"$bin/mkseq" "$d/all_end" PLAIN.DEC WALK.ANI 25 0:0,4:-1 0:0:1:1:1,3:-1:0:0:0 0:1:2:2:2,3:-1:0:0:0 0:0:3:3:3,3:-1:0:0:0 0:1:4:4:4,3:-1:0:0:0
"$bin/mkseq" "$d/past_files" BAY.DEC WALK.ANI 10 0:7 0:5:0:0:5
"$bin/mkseq" "$d/counts" BAY.DEC WALK.ANI 10 0:0 --counts 5,0
"$bin/mkseq" "$d/cut" BAY.DEC WALK.ANI 10 0:0 0:0:10:10:5 --cut 40
# Introduction scripts: codes, alignments, fonts, page breaks, the end
# inside and at the start of a line, a last line without CR.
d=$here/fuzz_intro_text
mkdir -p "$d"
printf '#P#CTHE STATION\r\n\r\n#pA line\r\n#GLeft#DRight\r\n#A#Cnext page\r\n#A\r\n#F' > "$d/pages"
printf 'no font yet\rAB#FC\r\n#Z#Q#p\r\n#D\r\nlast' > "$d/open_end"
printf '#A#A#A#PBIG\r\n#' > "$d/flushes"

# The flight simulator's mission: the sample campaign's decoded stream.
d=$here/fuzz_mission
mkdir -p "$d"
"$bin/mkmission" --stream "$d/sample"

# The flight simulator's ground table (the "GID:" payload alone) whole, its
# areas over the entry list, a single-area box of no area record; the
# world file placing the test terrain, and one cut inside its fourth record.
d=$here/fuzz_ground
mkdir -p "$d"
"$bin/mkterrain" "$d/terrain" --ground
"$bin/mkterrain" "$d/overlap" --damaged overlap --ground
"$bin/mkterrain" "$d/single" --damaged single --ground
d=$here/fuzz_world
mkdir -p "$d"
"$bin/mkworld" "$d/terrain"
head -c 70 "$d/terrain" > "$d/cut"

# IMD animations (the palette mode and the order's seed, then the file):
# version 2 raw, version 3 packed with a palette by rectangles, version 4
# long-match with a frame table and a coordinate table.
d=$here/fuzz_imd
mkdir -p "$d"
"$bin/mkimd" -v 2 -s 16x8 -a 4,4 -n 3 v2.imd
"$bin/mkimd" -v 3 -s 24x10 -a 300,190 -n 4 -p -c v3.imd
"$bin/mkimd" -v 4 -s 32x12 -a 8,2 -n 6 -l -t -k v4.imd
{ printf '\x00\x05'; cat v2.imd; } > "$d/v2_raw"
{ printf '\x02\x11'; cat v3.imd; } > "$d/v3_packed_edge"
{ printf '\x01\x2a'; cat v4.imd; } > "$d/v4_table"

# Animation libraries (the LTK file's length, the LTK file, the ITK file):
# two animations, one packed.
d=$here/fuzz_ltk
mkdir -p "$d"
"$bin/mkltk" LIB CAT:16x8@4,4:3 DOG:8x8@0,196:2:p
n=$(stat -c %s LIB.LTK)
{ printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; cat LIB.LTK LIB.ITK; } > "$d/two"

# Sequences (the description's length, the description, the operands of
# its load for the target's scene: static layer 3 and animation layer 2
# on picture 0 with rectangles 1, sample 4): a new-format play with
# backgrounds, objects, a stop marker, sounds, palette loads and a colour
# cycle; an old-format one; one naming an IMD.
d=$here/fuzz_cine
mkdir -p "$d"
seed() {
  local n
  n=$(stat -c %s "$2")
  { printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; cat "$2"; printf "$3"; } > "$d/$1"
}
static_ops='\x15\x00\x63\x01\x00\xff\xff\x01\x00\x03\x00\x01\x00\x08\x00\x04\x00\x00\x00'
anim_ops='\x15\x00\x63\x01\x00\x02\x00\x01\x00\x08\x00\x04\x00\x00\x00'
"$bin/mkscene" seq play.bin statics=1 anims=1 rate=50 bg=0:0,2:-2 anim0=0:0:10:10:1,6:-1:0:0:0 anim1=1:0:40:20:2 \
  stops=8,12 sounds=1:1:0:0:1,4:-1:0:5:0,5:4:8000:3:2 palload=2:0:0:0,3:4:1:3 cycle=0:0:3:1-2-3:2:4-5,9:-1 \
  bank=3f003f003f00
seed play play.bin "${static_ops}${anim_ops}\\x04\\x00\\x04\\x00\\x01\\x00\\x00\\x00\\x00\\x00"
"$bin/mkscene" seq old.bin old statics=0 anims=1 stops=5,9 sounds=2:-1:0:3:0,3:3:0:0:0 anim0=0:0:5:5:0
seed old old.bin "${anim_ops}\\x01\\x02\\x03\\x04"
"$bin/mkscene" seq imd.bin statics=0 anims=1 anim0=0:0:5:5:0,20:-1:0:0:0 stops=10,20 imd0=0:-2,4:-1 imd1=2:-2
seed imd imd.bin "${anim_ops}\\x00\\x00\\x01\\x00FILM\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"

# Tile maps (four bytes: the walker's target cell, an action, the mouse's
# cell; then the item): a 320-wide map with a wall, its gap and waypoints;
# a 640-wide one with the cell kinds that have actions and move targets;
# one of kind 1 (forty waypoints) with staggered rows and step sounds.
d=$here/fuzz_tilemap
mkdir -p "$d"
cells() {  # COLUMNS ROWS, then x:y:kind overrides
  local c=$1 r=$2 i s=""
  shift 2
  local -a g
  for ((i = 0; i < c * r; i++)); do g[i]=01; done
  for o in "$@"; do IFS=: read -r x y k <<< "$o"; g[y * c + x]=$(printf %02x "$k"); done
  for ((i = 0; i < c * r; i++)); do s+=${g[i]}; done
  printf %s "$s"
}
walker="0:0:0 1:0:0 2:0:0 3:0:0 4:0:0:1.1.0.0.0 5:0:0 6:0:0 7:0:0 8:0:1 9:0:1 28:0:1 29:0:1 12:0:1 13:0:1 14:0:1
  15:0:1 16:0:1 17:0:1 18:0:1 19:0:1 20:0:1 21:0:1 22:0:1 23:0:1 26:0:0 27:0:0 38:0:0 39:0:0 40:0:0 41:0:0 42:0:0
  43:0:0 30:0:1"
# shellcheck disable=SC2086
"$bin/mkscene" tilemap wall.bin cell=32:20 "cells=$(cells 10 10 5:0:0 5:1:0 5:2:0 5:3:0 5:4:0 5:5:0 5:6:0 5:7:0)" \
  waypoints=3:8:0,7:8:0,1:9:1 / $walker / 8:0:1 9:0:1 0:0:0
{ printf '\x08\x01\x1e\x55'; cat wall.bin; } > "$d/wall"
# shellcheck disable=SC2086
"$bin/mkscene" tilemap wide.bin kind=3 cell=32:20 \
  "cells=$(cells 20 10 6:5:10 5:3:10 7:3:10 9:2:19 9:3:19 9:4:19 11:4:20 11:5:20 4:6:11 0:0:0)" \
  waypoints=2:2:0,12:8:0 / $walker / 8:0:1 9:0:1
{ printf '\x04\x03\x28\x33'; cat wide.bin; } > "$d/wide"
wp=""
for ((i = 0; i < 40; i++)); do wp+="$((i % 8)):$((i / 8)):$((i % 5 == 0)),"; done
# shellcheck disable=SC2086
"$bin/mkscene" tilemap stagger.bin kind=1 wpcount=3 cell=40:25:s "cells=$(cells 8 8 3:3:3 4:4:6 2:5:0)" \
  "waypoints=${wp%,}" / 0:0:0:0.0.8000.1.0+-1.1.200.1.1 4:0:0:1.2.0.1.1 8:0:1 9:0:1 30:0:1:-1.0.300.2.1 / 8:0:1
{ printf '\x07\x06\x1f\x77'; cat stagger.bin; } > "$d/stagger"
