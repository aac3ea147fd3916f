// splitter: extracts the members of one archive part into a directory tree.
// An archive part is a chunk file whose top-level "OPN:" chunks each hold a
// compressed stream of a relative name (NUL-terminated, "\" between
// directories, at most 48 characters) followed by the file's bytes; a
// "CNT:" chunk continues, in append mode, the file that the previous part
// began. Only the first "CNT:" chunk is used, and only "OPN:" chunks after it.
//
//   splitter infile outdir
//
// Exit codes:
//    0  all members extracted
//    1  a member's name cannot be read (the stream ends inside the name)
//    2  a write to an output file was short, or closing it failed
//    3  no compressed stream could be opened on a member chunk
//    4  the part holds neither a "CNT:" nor an "OPN:" chunk
//    5  the input file cannot be opened
//    6  an output file cannot be opened even after its directories were created
//    7  a member name has 49 or more characters
//    8  a directory of an output path cannot be created
//    9  a member name leaves the output directory (a leading "\" or "/", a
//       drive or any ":", a ".." component, or a link on its way), or an
//       existing output file is not a plain file with a single name
//   10  wrong number of arguments
//   11  a member's stream ends before the size its header gives: a new
//       file is removed, a continued one cut back to what the part before
//       left
// Every code but 0 and 10 is echoed on the standard error.
//
// Output names keep the member's case and length; "\" becomes a directory.
#pragma once
#include <string>

enum SplitterCode {
    SPLIT_OK = 0,
    SPLIT_BAD_NAME = 1,
    SPLIT_SHORT_WRITE = 2,
    SPLIT_NO_STREAM = 3,
    SPLIT_NO_MEMBERS = 4,
    SPLIT_NO_INPUT = 5,
    SPLIT_NO_OUTPUT = 6,
    SPLIT_LONG_NAME = 7,
    SPLIT_NO_DIRECTORY = 8,
    SPLIT_UNSAFE_NAME = 9,
    SPLIT_USAGE = 10,
    SPLIT_SHORT_MEMBER = 11,
};

int splitter_main(int argc, char** argv);
int splitter_extract(const char* infile, const char* outdir);
int splitter_make_dirs(const std::string& path);

// True when a member name stays inside the output directory as text (no
// root, no drive, no ":", no ".." component).
bool splitter_name_is_safe(const char* name);
