/*
 * Turns plain colour bytes into chunk files for palettes, screens and bitmap sets, and numbers
 * into a panel colour table. A picture's colours are split: the low nibbles go into a BIN: chunk,
 * the upper bits into an optional VGA: layer of high nibbles or AMG: plane of bit 4. Each of these
 * passes through encode_stream, becomes a chunk leaf and ends in one container made by
 * build_chunk_file. The functions that build files check their input and return empty bytes on a
 * refusal; those with an error pointer write through it then, so it must not be null.
 */
#include "tools/v32sim/picture_writer.h"

#include "tools/chunk/stream_writer.h"

namespace tools {

namespace {

void put_u16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Colours two a byte, the first in the high nibble, of the nibble chosen.
Bytes nibbles(const Bytes& colours, bool high) {
    Bytes out((colours.size() + 1) / 2, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint8_t v = high ? uint8_t(colours[i] >> 4) : uint8_t(colours[i] & 0x0F);
        // Even positions fill the high nibble and odd ones the low: colours 0x12 and 0x34 give
        // 0x24 from their low nibbles and 0x13 from their high ones. After an odd count the last
        // low nibble stays 0.
        out[i / 2] = uint8_t(out[i / 2] | (i % 2 ? v : v << 4));
    }
    return out;
}

// One bit a colour, the first in bit 7: set where the colour has bit 4.
Bytes bit4_plane(const Bytes& colours) {
    Bytes out((colours.size() + 7) / 8, 0);
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i] & 0x10) out[i / 8] = uint8_t(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

}  // namespace

Bytes palette_payload(const Bytes& rgb) {
    Bytes out;
    put_u16(out, uint32_t(rgb.size() / 3));
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

Bytes amiga_palette_payload(const Bytes& words) {
    Bytes out;
    put_u16(out, kAmigaStoredColours);
    out.insert(out.end(), words.begin(), words.end());
    // 22 colours of 3 bytes take 66 bytes, so 64 bytes of words need two zeros to match the stored
    // count; the payload is 68 bytes.
    out.resize(2 + 3u * kAmigaStoredColours, 0);
    return out;
}

Bytes palette_file(const std::string& tag, const Bytes& data, std::string* error) {
    if (tag.size() != 3) {
        *error = "TAG is three characters (VGA, EGA, CGA, AMG)";
        return {};
    }
    Bytes payload;
    if (tag == "AMG") {
        if (data.size() != 64) {
            *error = "an AMG palette is 64 bytes: 32 words of 12-bit RGB";
            return {};
        }
        payload = amiga_palette_payload(data);
    } else {
        // 768 bytes are 256 colours. The multiple of 3 keeps the division in palette_payload
        // exact, so the count agrees with the bytes after it.
        if (data.size() < 3 || data.size() > 768 || data.size() % 3 != 0) {
            *error = "a palette is 3 to 768 bytes of 6-bit RGB, three a colour";
            return {};
        }
        payload = palette_payload(data);
    }
    return build_chunk_file({chunk_container("PAL:", {chunk_leaf(tag + ":", payload)})});
}

Bytes screen_low_nibbles(const Bytes& pixels) { return nibbles(pixels, false); }
Bytes screen_high_nibbles(const Bytes& pixels) { return nibbles(pixels, true); }
Bytes screen_bitplane(const Bytes& pixels) { return bit4_plane(pixels); }

Bytes screen_file(const Bytes& pixels, const ScreenLayers& layers, std::string* error) {
    if (pixels.size() != kScreenPixels) {
        *error = "a screen is 320 x 200 = 64000 bytes of colours";
        return {};
    }
    if (layers.method > 2) {
        *error = "the stream method is 0, 1 or 2";
        return {};
    }
    // Colour 0x35 puts 5 into BIN:, 3 into VGA: and 1 into AMG:. The two layers are chosen
    // independently here, so a screen can carry both or neither.
    std::vector<ChunkNode> c = {chunk_leaf("BIN:", encode_stream(layers.method, screen_low_nibbles(pixels)))};
    if (layers.vga) c.push_back(chunk_leaf("VGA:", encode_stream(layers.method, screen_high_nibbles(pixels))));
    if (layers.amg) c.push_back(chunk_leaf("AMG:", encode_stream(layers.method, screen_bitplane(pixels))));
    return build_chunk_file({chunk_container("SCR:", c)});
}

Bytes high_nibble_bytes(const Bytes& colours) { return nibbles(colours, true); }

Bytes bitmap_set_file(const std::vector<BitmapPicture>& bitmaps, const BitmapSetOptions& o, std::string* error) {
    if (bitmaps.empty() || bitmaps.size() > 0xFFFF) {
        *error = "a set holds 1 to 65535 bitmaps";
        return {};
    }
    if (o.method > 2) {
        *error = "the stream method is 0, 1 or 2";
        return {};
    }
    Bytes info, all;
    put_u16(info, uint32_t(bitmaps.size()));
    for (const BitmapPicture& b : bitmaps) put_u16(info, b.width);
    for (const BitmapPicture& b : bitmaps) put_u16(info, b.height);
    bool high = false;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const BitmapPicture& b = bitmaps[i];
        // Widening before the multiplication matters: 65535 x 65535 would overflow an int.
        if (b.pixels.size() != size_t(b.width) * b.height) {
            *error = "bitmap " + std::to_string(i + 1) + " is not " + std::to_string(b.width) + " x " +
                     std::to_string(b.height) + " bytes";
            return {};
        }
        // Bitmaps follow each other without padding, so in the packed layers one with an odd pixel
        // count shares its last byte with the start of the next.
        all.insert(all.end(), b.pixels.begin(), b.pixels.end());
    }
    for (uint8_t v : all) high = high || v > 15;
    Bytes low(all.size());
    // Unlike a screen's, these low nibbles stay one to a byte; only the layer below is packed.
    for (size_t i = 0; i < all.size(); ++i) low[i] = uint8_t(all[i] & 0x0F);
    std::vector<ChunkNode> c = {chunk_leaf("INF:", info), chunk_leaf("BIN:", encode_stream(o.method, low))};
    using Layer = BitmapSetOptions::Layer;
    // Auto adds the layer for the whole set as soon as one colour in it passes 15. The AMG: plane
    // keeps bit 4 only, so bits 5 to 7 of a colour are not stored with it.
    if (o.layer == Layer::Always || (o.layer == Layer::Auto && high)) {
        if (o.amg)
            c.push_back(chunk_leaf("AMG:", encode_stream(o.method, bit4_plane(all))));
        else
            c.push_back(chunk_leaf("VGA:", encode_stream(o.method, high_nibble_bytes(all))));
    }
    if (o.marker == BitmapMarker::Rle) c.push_back(chunk_leaf("RLE:", {}));
    if (o.marker == BitmapMarker::Scl) c.push_back(chunk_leaf("SCL:", {}));
    return build_chunk_file({chunk_container("BMP:", c)});
}

Bytes panel_colour_set_file(const std::vector<int>& numbers) {
    if (numbers.size() != PANEL_COLOUR_SET) return {};
    Bytes b;
    for (int n : numbers) {
        // One number out of range empties the whole result, so a caller gets either 57 bytes or
        // none.
        if (n < 0 || n > 255) return {};
        b.push_back(uint8_t(n));
    }
    return b;
}

}  // namespace tools
