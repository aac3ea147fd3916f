/*
 * Assembles the overlay from the inside out: each entry becomes a zero-filled image naming its
 * driver, then a compressed leaf, and the leaves go into one container in entry order.
 */
#include "tools/v32sim/vmcode_builder.h"

#include "tools/chunk/stream_writer.h"

#include <algorithm>
#include <cstring>

namespace tools {

Bytes vmcode_image(const std::string& driver, uint32_t bytes) {
    // At least 16 bytes, so the header writes stay in bounds for a smaller request; the resize
    // below cuts back to the size asked for.
    Bytes b(std::max<uint32_t>(bytes, 16), 0);
    std::memcpy(b.data(), "VDRV", 4);
    b[4] = 1;
    const uint32_t stated = std::min<uint32_t>(bytes, 0xFFFF);
    b[6] = uint8_t(stated);
    b[7] = uint8_t(stated >> 8);
    std::memcpy(b.data() + 8, driver.data(), std::min<size_t>(driver.size(), 8));
    b.resize(bytes);
    return b;
}

Bytes vmcode_file(const std::vector<VmcodeEntry>& entries) {
    std::vector<ChunkNode> leaves;
    for (const VmcodeEntry& e : entries)
        leaves.push_back(chunk_leaf(e.tag, encode_stream(e.method, vmcode_image(e.driver, e.bytes))));
    return build_chunk_file({chunk_container("OVL:", leaves)});
}

std::vector<VmcodeEntry> vmcode_default() {
    return {{"VGA:", "vga256"}, {"MCG:", "vga256"}, {"EVG:", "recorder"}};
}

} // namespace tools
