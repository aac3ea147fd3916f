// The library's tests read the files they build from the host: splitter's
// service layer is bound before any test runs.
#include "chunk/splitter/host_services.h"

namespace {
const bool kBound = (file_services_bind(&cw_service_set), true);
} // namespace
