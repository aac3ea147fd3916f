// A small assembler of TOT scripts and their side files, from a readable
// text. One statement a line; "//" starts a comment.
//
//   name GAME                       the files' base name (GAME.TOT, ...)
//   header vars=100 version=3 elem=2 level=2 im=2 ex=1 noima=0
//   texts embedded|none|file       the text table inside, none, or GAME.<ext>
//   texts_ext ALL                   the per-language file's extension
//   text DATA                       a text item
//   item LEFT TOP RIGHT BOTTOM FILL {  ...  }
//                                   a text item from its parts, one a line:
//     line|frame|rect X1 Y1 X2 Y2 COLOUR, shape KIND X1 Y1 X2 Y2 (graphic
//     entries); at X Y, font F C, colour C, style S [id=N] [area X1 X2 Y1
//     Y2], plain, under, nounder, glyphs G ..., value FORMAT VAR [flow],
//     "text", hex AA ... (the stream; its end and descriptors added)
//   res [w=W] [h=H] DATA            a resource, its data in the script
//   res common K [w=W] [h=H]        a resource in commun.imN (offset -K)
//   ima DATA                        an item of commun.imN
//   ext [packed|long] [common] [w=W] [h=H] DATA
//                                   an .EXT item (packed: LZSS, long: with
//                                   the marker; common: in commun.exN); with
//                                   h=0 the size's high bits go in the width
//   main LABEL / function N LABEL   header offsets
//   LABEL:                          a label for the next byte of code
//   bytes DATA / dw LABEL           raw bytes, a label's u16 offset
//   input [wait=K] [timeout=T] [auto=A] [fallback=B] {  ...  }
//                                   an input block (type 2) of entry lines:
//     entry KIND [extra=X] rect X Y W H | erect EXPR ; EXPR ; EXPR ; EXPR ;
//       value=V result=R flags=F (kinds 1, 2, 20, 21); var=REF font=F back=C
//       text=C (fields 3-10); answers "..." ... (kinds 5-8, last); each
//       followed by the handler blocks its kind takes (block { ... }): two
//       for kinds 0 and 1, one for 2, 20, 21, 11, 12 and even fields
//   block [type=N] {  ...  }        a command block (type 1 unless given); inside it:
//     assign REF = EXPR [; EXPR ...]   (several values: the 63h count form)
//     if EXPR {  } [else {  }]   while EXPR {  }   repeat {  } until EXPR
//       (the if's marker byte: "} marker:XX" without an else, "} else:CX {")
//     switch REF {  case EXPR [, EXPR ...] {  }  default {  }  }
//     call LABEL|OFFSET   end   exit   origin EXPR ; EXPR   cmd HEX...
//     op XX ITEM ; ITEM ...           any command byte with its operands:
//                                     word N, byte N, hex AA ..., fill B N, ref REF,
//                                     text "..." (with its NUL), or EXPR
//     palette [fade] C ITEM ; ...     F3 with the sub-code character C
//     print X ; Y ; BACK ; COLOUR ; FONT ; PIECES
//                                     F1: "text" and @REF pieces, then C8h
//     tone EXPR / tone off            E2, the speaker at EXPR Hz; E3, off
//     sound load EXPR ; ID|"NAME"     DA: a slot (negative: music) and a
//                                     u16 id, or FFFFh and the 9-byte name
//     sound free EXPR   sound stop EXPR   sound list REF ; EXPR
//     sound play EXPR ; EXPR ; EXPR   DB, D9, DD, D8 (slot, count, rate)
//     next "NAME" / next = EXPR       F2, the switch to another script (a
//                                     counted name, or bit 7 and a string
//                                     expression)
//     xop N ...                       a sub-operation of FE with its operands:
//       xop 10|11|32|35 EXPR   xop 37 REF ; REF   xop 48 N W W W W   xop 49 N
//       xop 64 "NAME" FLAGS    xop 64 = EXPR ; FLAGS   xop 65 K N
//       xop 66 ITEM ; ITEM ... (a string reference pushes the variable)
//       xop 67 REF ; REF ...   xop N (any other: the number alone)
//       xop 128 WORD EXPR ; EXPR (mode | split rows << 8, width, height)
//       xop 129 X ; Y ; TX ; TY ; SX ; SY   xop 130 EXPR ; EXPR
//       xop 131 NAME ; X ; Y ; FIRST ; LAST ; KEY ; FLAGS ; PF ; PL
//       xop 132 NAME ; REF ; REF ; REF ; REF ; REF   xop 133 NAME
//       xop 0 ITEM ; ITEM ...  (a sequence load: its operands as op's items)
//       xop 1 WORD   xop 2 WORD  (play p, free n)
//       xop 26 L ; [bg W ... ;] ID ; RECTS W H PIC ; ...  (a static layer)
//       xop 16 L ; ID ; RECTS W H PIC ; ...  (an animation layer)
//       xop 17|27 L   xop 28 L ; PIECE   xop 20 X Y W H COUNT ; REF ; REF ; REF
//       xop 18 X ; Y ; LAYER ; ANIM ; FRAME ; FLAGS   xop 19 F ; O ; O ; O ; START
//       xop 23 N ; X ; Y ; B0 ; ... ; B10 (an item c keeps its byte)
//       xop 24 L ; A ; REF x 4   xop 25 N ; REF x 4
//       xop 29 LAYERS ; LISTS   xop 82 TX ; TY ; N   xop 83 REF ; REF ; N
//       xop 84 N   xop 85 N ; ACTION ; RULE   xop 86 N ; X ; Y ; ACTION
//       xop 80 REF ; ITEM ; SOUND ; ...  (a tile map: its sounds by id or
//         "NAME"; item 65535 (FFFFh) takes none and only moves the grid)
//
// DATA: "text" (with \xNN, \n, \\, \"), hex AA BB ..., fill BYTE COUNT,
// pattern COUNT (bytes of a fixed pseudo-random sequence), snd RATE COUNT
// [LENGTH] (a .SND sample of COUNT such bytes), pixels ROW ...
// (rows of hex digits packed as a 16-colour picture; w and h from them).
//
// Expressions are words, separated by blanks: numbers (the shortest
// immediate, or i8:N, i16:N, i32:N), "strings", v:N (variable), w:N (its
// 16-bit view), s:N (string), h:K (16-bit word k), b:K (byte k), arrays
// a8:BASE:D1,D2 a16:... a32:... as:... followed by their indexes
// [ EXPR ] ..., a character index # [ EXPR ], functions sqrt ( ... ),
// sq, abs, rnd, fn:N, the operators neg + - | * / % & ( ) not or and
// < <= > >= == != and tok:N for any byte.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct TotFiles {
    std::string name = "SCRIPT";
    Bytes tot;
    Bytes ext;           // empty: no .EXT file
    Bytes texts;         // the per-language file, when texts are in a file
    std::string texts_ext = "DAT";
    Bytes ima;           // commun.imN, when it has items
    uint8_t ima_digit = 0;
    Bytes exn;           // commun.exN, when it has items
    uint8_t ex_digit = 0;
};

bool assemble_tot(const std::string& source, TotFiles* out, std::string* error);
// Pixels (rows of hex digits) as a packed 16-colour picture.
Bytes pack_picture(const std::vector<std::string>& rows);
// One expression's tokens (without the end token).
bool assemble_expression(const std::string& text, Bytes* out, std::string* error);

// The file names TotFiles' parts are written under.
std::string tot_ima_name(const TotFiles& f);  // commun.im1, commun.im2, ...
std::string tot_exn_name(const TotFiles& f);

} // namespace tools
