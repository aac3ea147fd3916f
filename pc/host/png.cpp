// PNG files of rendered frames, through libpng: the one place pc/ meets it.
#include "pc/video/render.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace pc {

// On failure this returns false with the reason in *error; on success *error is left alone. A
// failure after the fopen can leave a partial file at path.
bool write_png(const FrameBuffer& f, const char* path, std::string* error) {
    // Tested before the fopen, whose "wb" would empty a file already at path.
    if (f.h.width == 0 || f.h.height == 0 || f.h.width > kFrameMaxWidth ||
        f.h.height > kFrameMaxHeight) {
        *error = "the frame has no picture to write";
        return false;
    }
    FILE* fp = fopen(path, "wb");
    if (!fp) {
        *error = std::string("cannot write ") + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(fp);
        *error = "libpng could not start";
        return false;
    }
    // Built before the setjmp: a longjmp out of libpng must not skip the vector's destructor.
    std::vector<uint8_t> row(size_t(f.h.width) * 3);
    // An error in any libpng call below comes back here with a nonzero value, so those calls go
    // unchecked.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        *error = std::string("libpng failed writing ") + path;
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, f.h.width, f.h.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < f.h.height; ++y) {
        // Rows are packed without padding: at width 320, row 2 starts at byte 640.
        const uint8_t* src = f.pixels + size_t(y) * f.h.width;
        for (uint32_t x = 0; x < f.h.width; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = f.h.palette[src[x]][c];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    bool ok = fclose(fp) == 0;
    if (!ok) *error = std::string("cannot finish ") + path;
    return ok;
}

} // namespace pc
