// mkchunk OUT ITEM...: writes a chunk file. Items: TAG=FILE (a leaf whose
// payload is FILE), TAG[ (a container up to the matching "]"), ].
//   mkchunk pal.chk 'BMP:[' VGA:=pic.raw ']'
#include "tools/chunk/chunk_builder.h"

#include <cstdio>
#include <cstring>

using namespace tools;

// Reads the items from left to right and writes OUT only after all of them have been accepted, so
// a bad item or unreadable input leaves an existing file untouched. Usage errors return 2, file
// errors 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkchunk OUT ITEM...  (TAG=FILE, TAG[ ... ])\n");
        return 2;
    }
    // stack[0] collects the top-level chunks and each open container adds one list, so stack
    // always has one entry more than open_tags.
    std::vector<std::vector<ChunkNode>> stack(1);
    std::vector<std::string> open_tags;
    for (int i = 2; i < argc; ++i) {
        std::string item = argv[i];
        if (item == "]") {
            if (open_tags.empty()) {
                std::fprintf(stderr, "mkchunk: unmatched ]\n");
                return 2;
            }
            // The finished list becomes a container and joins its parent's list, which is on top
            // only after the pop.
            ChunkNode n = chunk_container(open_tags.back(), stack.back());
            open_tags.pop_back();
            stack.pop_back();
            stack.back().push_back(n);
        } else if (item.size() == 5 && item[4] == '[') {
            open_tags.push_back(item.substr(0, 4));
            stack.emplace_back();
        } else if (item.size() > 5 && item[4] == '=') {
            Bytes data;
            if (!read_file(item.substr(5), data)) {
                std::fprintf(stderr, "mkchunk: cannot read %s\n", item.c_str() + 5);
                return 1;
            }
            stack.back().push_back(chunk_leaf(item.substr(0, 4), data));
        } else {
            std::fprintf(stderr, "mkchunk: bad item %s\n", item.c_str());
            return 2;
        }
    }
    // Past this check only stack[0] is left, holding the whole file.
    if (!open_tags.empty()) {
        std::fprintf(stderr, "mkchunk: %s[ not closed\n", open_tags.back().c_str());
        return 2;
    }
    if (!write_file(argv[1], build_chunk_file(stack[0]))) {
        std::fprintf(stderr, "mkchunk: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
