// Screen pictures for the headless driver's --screen and snap.
#include "platform/common/png_out.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// libpng's setjmp error path must not cross C++ objects: everything the
// writer needs lives in plain variables of the caller.
bool write_rows(FILE *f, const uint8_t *pixels, int width, int height,
                const uint8_t palette_regs[16]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in any call below jumps back here, so this one block frees both structs
    // whichever step failed. png and info are set before setjmp, so their values still hold after
    // the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entry i is the colour of register i, so the pixels go out as the indexes they are and no row
    // needs converting.
    png_color colours[16];
    for (int i = 0; i < 16; i++) {
        uint8_t rgb[3];
        ega_value_rgb(palette_regs[i], rgb);
        colours[i].red = rgb[0];
        colours[i].green = rgb[1];
        colours[i].blue = rgb[2];
    }
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool png_write_indexed(const char *path, const uint8_t *pixels, int width, int height,
                       const uint8_t palette_regs[16]) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = write_rows(f, pixels, width, height, palette_regs);
    // fclose writes out what stdio still buffers, so a full disk may show only here. A picture
    // that failed at either step is removed, so no half-written file is left at path.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}
