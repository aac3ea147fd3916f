// The adapters other than the VGA family, as far as the programs meet
// them: the CGA's and Tandy's 6845 at 3D4h with the status at 3DAh, the
// Hercules card's 6845 at 3B4h with its changing status bit 7 at 3BAh,
// and the option-ROM bytes at C000:0000 that the detections read. Their
// registers live in the video slot (VgaState's other_* fields).
#pragma once
#include "pc/core/profile.h"

namespace pc {

namespace adapters_internal {
// The ROM bytes of the profile's adapter (at boot).
void boot(const Profile& p);
void register_ports(const Profile& p);
}

} // namespace pc
