// Deterministic sample data for tests, benchmarks and fixtures: a mix of
// text, runs, structured tables, picture-like rows and some noise, the kinds
// of bytes the disc's members hold.
#pragma once
#include "tools/chunk/chunk_builder.h"

namespace tools {

Bytes mixed_data(size_t size, uint32_t seed = 1);

} // namespace tools
