// The landing's start file ATTER.POS: decimal numbers, each followed by its
// separator bytes (any bytes, those above 127 and the control bytes too),
// for the landing's tests, its fuzz seeds and the sample disc; mkatter for
// the shell. Fewer than thirteen numbers, or tools::cut_short, make the
// short files the reader must refuse.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// separators[i] follows number i; past the list's end the last one given
// is used again (a single blank when the list is empty).
Bytes build_atter(const std::vector<int32_t>& numbers, const std::vector<Bytes>& separators = {});

}  // namespace tools
