// MODEL.DAT, the flight simulator's aircraft: the 114-byte parameter block
// of the flight model, then the gravity acceleration and the distance
// scale, no header. Our aircraft's values, and any of them changed by name.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "v32sim/game/flight.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ModelValues {
    AircraftParams params{};
    int16_t gravity = 0;
    int16_t distance_scale = 0;
};

// The aircraft the sample disc flies (the values and their effects are
// given where they are set).
ModelValues our_model();
// The 118 bytes of the file.
Bytes model_file(const ModelValues& model);
// Sets the field of that name (the AircraftParams field names, "gravity"
// and "distance_scale"); false for an unknown name or a value that does
// not fit the field.
bool model_set(ModelValues* model, const std::string& name, int32_t value);
std::vector<std::string> model_field_names();

}  // namespace tools
