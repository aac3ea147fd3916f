// The small chunk writer of host files: at most two open levels, one state
// for the whole program. Begin writes the tag and a placeholder length; end
// writes the payload's length back, with the container mark when
// sub-chunks were begun inside it. Each returns 1, or 0 when refused.
#pragma once
#include <cstdio>

int chunk_write_begin(const char* tag, std::FILE* stream);
int chunk_write_end(std::FILE* stream);
