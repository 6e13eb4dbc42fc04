// Picture records: the run packing, the tile order and the PNG pictures.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "qdb.h"

namespace qdb {

namespace {

// Row c is colour number c. Bit 0 of c adds 0xAA to blue, bit 1 to green and bit 2 to red, while
// bit 3 adds 0x55 to all three: colour 9 is 8 + 1, so 55 55 FF. Picture records store these
// numbers in their palettes, so the order of the rows must not change.
const std::uint8_t kEgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0xAA, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// A short run has four bits for its count and a long one twelve, seven in its first byte and five
// in its second. put_run relies on these limits to keep the count out of the top bit, which holds
// the switch flag.
constexpr int kShortMax = 15;
constexpr int kLongMax = 4095;

int exact_ega(int r, int g, int b) {
    for (int c = 0; c < 16; ++c)
        if (kEgaRgb[c][0] == r && kEgaRgb[c][1] == g && kEgaRgb[c][2] == b) return c;
    return -1;
}

long distance(int r, int g, int b, int colour) {
    long dr = r - kEgaRgb[colour][0], dg = g - kEgaRgb[colour][1], db = b - kEgaRgb[colour][2];
    return dr * dr + dg * dg + db * db;
}

// allowed must not be empty. On a tie the colour listed first wins, because only a smaller
// distance replaces the best one.
int nearest(int r, int g, int b, const std::vector<int>& allowed) {
    int best = allowed[0];
    long best_d = std::numeric_limits<long>::max();
    for (int c : allowed) {
        long d = distance(r, g, b, c);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

// A decoded PNG: either RGBA pixels, or indexes with their palette.
struct RawPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> data;  // RGBA, or one index per pixel
};

struct ReadState {
    const Bytes* bytes;
    std::size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    ReadState* st = static_cast<ReadState*>(png_get_io_ptr(png));
    // png_error does not come back: on_png_error jumps to the setjmp in decode_png, so the copy
    // below runs only when count bytes are left.
    if (st->pos + count > st->bytes->size()) png_error(png, "the file is cut short");
    std::memcpy(out, st->bytes->data() + st->pos, count);
    st->pos += count;
}

// The error pointer is the err buffer given to decode_png or encode_png, so that buffer must have
// room for 200 bytes. libpng does not allow an error handler to return, hence the jump.
void on_png_error(png_structp png, png_const_charp msg) {
    char* buf = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(buf, 200, "%s", msg);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, back into the frame of the setjmp. So
// nothing that frame holds changes after the setjmp: the row pointers are
// made (and later freed) by their vector, sized before it, and the pixels
// go to out, which the caller owns.
bool decode_png(const Bytes& file, RawPng& out, char* err) {
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
        std::snprintf(err, 200, "not a PNG file");
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, err, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::snprintf(err, 200, "out of memory");
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    ReadState st{&file, 0};
    std::vector<png_bytep> rows(kPictureHeight, nullptr);
    // A libpng error in the calls below lands here with err already filled in by on_png_error. The
    // png and info pointers were set before the setjmp and stay unchanged, so they can be freed.
    // After a false result out may be partly filled and must not be used.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &st, read_from_memory);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int colour_type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (w != static_cast<png_uint_32>(kPictureWidth) ||
        h != static_cast<png_uint_32>(kPictureHeight)) {
        std::snprintf(err, 200, "the picture is %ux%u, not %dx%d", static_cast<unsigned>(w),
                      static_cast<unsigned>(h), kPictureWidth, kPictureHeight);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    png_colorp plte = nullptr;
    int plte_count = 0;
    // A palette with transparency goes the RGBA way, since bare indexes would lose the alpha that
    // decode_picture_png needs to lay the picture over black.
    bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour_type == PNG_COLOR_TYPE_PALETTE && !has_trns &&
        png_get_PLTE(png, info, &plte, &plte_count) != 0) {
        out.indexed = true;
        for (int i = 0; i < plte_count; ++i)
            out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
        if (depth < 8) png_set_packing(png);
        out.data.assign(static_cast<std::size_t>(w) * h, 0);
    } else {
        // These calls bring the other layouts to 8-bit RGBA: palettes, small grey depths and tRNS
        // are expanded, 16-bit samples cut to 8, grey widened to RGB, and an opaque alpha added
        // where there is none.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        out.data.assign(static_cast<std::size_t>(w) * h * 4, 0);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::size_t stride = out.indexed ? w : w * 4;
    // libpng writes as many bytes per row as it reports here. A row longer than stride would run
    // past the end of data, so the two must agree before the row pointers are handed over.
    if (png_get_rowbytes(png, info) != stride) {
        std::snprintf(err, 200, "unsupported PNG layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.data.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void write_to_vector(png_structp png, png_bytep data, png_size_t count) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flush_nothing(png_structp) {}

// Writes an 8-bit PNG: indexed with the given palette when palette is not
// empty, else RGB.
bool encode_png(int w, int h, const std::vector<png_color>& palette, const std::uint8_t* data,
                Bytes& out, char* err) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, err, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::snprintf(err, 200, "out of memory");
        if (png) png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // As in decode_png: the rows are sized before the setjmp.
    std::vector<png_bytep> rows(static_cast<std::size_t>(h), nullptr);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    bool indexed = !palette.empty();
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        rows[y] = const_cast<png_bytep>(data) + static_cast<std::size_t>(y) * w * (indexed ? 1 : 3);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes one run; count must be 1 to kLongMax. A long run of 100 pixels of entry 3 becomes 0x03
// 0x23, as 100 is 3 * 32 + 4 and (4 << 3) | 3 is 0x23. A short run of 5 pixels of entry 2 is 0x2A,
// or 0xAA when it follows a long one. long_form carries the form of the previous run from call to
// call.
void put_run(Bytes& out, int count, int entry, bool& long_form, bool first) {
    // unpack_runs starts in long form, so the first run is long however few pixels it has, and
    // carries no flag: 3 pixels of entry 1 start the runs as 0x00 0x19.
    bool want_long = count > kShortMax || first;
    bool flag = !first && want_long != long_form;
    long_form = want_long;
    std::uint8_t f = flag ? 0x80 : 0;
    if (want_long) {
        out.push_back(static_cast<std::uint8_t>(f | (count >> 5)));
        out.push_back(static_cast<std::uint8_t>(((count & 31) << 3) | entry));
    } else {
        out.push_back(static_cast<std::uint8_t>(f | (count << 3) | entry));
    }
}

}  // namespace

std::array<std::uint8_t, 3> ega_rgb(int colour) {
    return {kEgaRgb[colour & 15][0], kEgaRgb[colour & 15][1], kEgaRgb[colour & 15][2]};
}

// Goes through the 100 squares row by row, ten to a row, and writes each out as one block. Square
// 23 is in column 3 of row 2, so it starts at x = 3 * kTileWidth, y = 2 * kTileHeight.
// to_screen_order walks the same loops to undo this, so a change to one needs the same change in
// the other.
std::vector<std::uint8_t> to_tile_order(const std::vector<std::uint8_t>& screen) {
    std::vector<std::uint8_t> out;
    out.reserve(screen.size());
    for (int sq = 0; sq < 100; ++sq) {
        int x0 = (sq % 10) * kTileWidth, y0 = (sq / 10) * kTileHeight;
        for (int r = 0; r < kTileHeight; ++r)
            for (int c = 0; c < kTileWidth; ++c)
                out.push_back(screen[(y0 + r) * kPictureWidth + x0 + c]);
    }
    return out;
}

std::vector<std::uint8_t> to_screen_order(const std::vector<std::uint8_t>& tiles) {
    std::vector<std::uint8_t> out(kPicturePixels, 0);
    std::size_t p = 0;
    for (int sq = 0; sq < 100; ++sq) {
        int x0 = (sq % 10) * kTileWidth, y0 = (sq / 10) * kTileHeight;
        for (int r = 0; r < kTileHeight; ++r)
            for (int c = 0; c < kTileWidth; ++c)
                out[(y0 + r) * kPictureWidth + x0 + c] = tiles[p++];
    }
    return out;
}

Bytes pack_runs(const std::vector<std::uint8_t>& entries) {
    Bytes out;
    bool long_form = true;
    bool first = true;
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t j = i;
        while (j < entries.size() && entries[j] == entries[i]) ++j;
        std::size_t n = j - i;
        // Whole long runs, then the rest in the shortest form that holds it.
        while (n > 0) {
            // A run of 4100 becomes a long one of 4095 and a short one of 5 with the switch flag;
            // a run of 5000 becomes two long ones, 4095 and 905.
            int count = static_cast<int>(std::min<std::size_t>(n, kLongMax));
            put_run(out, count, entries[i] & 7, long_form, first);
            first = false;
            n -= static_cast<std::size_t>(count);
        }
        i = j;
    }
    return out;
}

// Reads the runs from byte 4 on, after the palette. max_pixels is a limit, not the expected size:
// fewer pixels still give true, and unpack_picture tests for the exact number itself. On false,
// why says what was wrong and pixels holds what was read so far.
bool unpack_runs(const Bytes& record, std::vector<std::uint8_t>& pixels, std::string& why,
                 std::size_t max_pixels) {
    pixels.clear();
    pixels.reserve(max_pixels < 100000 ? max_pixels : 100000);
    bool long_form = true;
    std::size_t pos = 4;
    if (record.size() > 4 && (record[4] & 0x80)) {
        why = "the first run has the switch flag set";
        return false;
    }
    while (pos < record.size()) {
        int count, entry;
        std::uint8_t b = record[pos] & 0x7F;
        if (long_form) {
            if (pos + 1 >= record.size()) {
                why = "a long run is cut off by the end of the record (byte " +
                      std::to_string(pos) + ")";
                return false;
            }
            count = b * 32 + (record[pos + 1] >> 3);
            entry = record[pos + 1] & 7;
            ++pos;
        } else {
            count = (b >> 3) & 15;
            entry = b & 7;
        }
        if (pixels.size() + static_cast<std::size_t>(count) > max_pixels) {
            why = "the runs give more than " + std::to_string(max_pixels) + " pixels";
            return false;
        }
        pixels.insert(pixels.end(), static_cast<std::size_t>(count),
                      static_cast<std::uint8_t>(entry));
        ++pos;
        // The flag belongs to the run it stands on, so the form is switched before that run is
        // read; the 0x7F mask above then keeps the flag out of the count.
        if (pos < record.size() && (record[pos] & 0x80)) long_form = !long_form;
    }
    return true;
}

Bytes pack_picture(const Picture& picture) {
    Bytes out(4, 0);
    // Two palette entries share a byte, the even one in the high half: 1 and 14 as the first two
    // entries give 0x1E.
    for (int i = 0; i < 8; ++i)
        out[i / 2] |= static_cast<std::uint8_t>((picture.palette[i] & 15) << (i % 2 ? 0 : 4));
    Bytes runs = pack_runs(to_tile_order(picture.pixels));
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

bool unpack_picture(const Bytes& record, Picture& picture, std::string& why) {
    if (record.size() < 4) {
        why = "the record is shorter than its 4-byte palette";
        return false;
    }
    // The palette is filled in before the runs are read, so a false result can leave picture with
    // a new palette and its old pixels.
    for (int i = 0; i < 8; ++i)
        picture.palette[i] = static_cast<std::uint8_t>((record[i / 2] >> (i % 2 ? 0 : 4)) & 15);
    std::vector<std::uint8_t> tiles;
    if (!unpack_runs(record, tiles, why, kPicturePixels)) return false;
    if (tiles.size() != static_cast<std::size_t>(kPicturePixels)) {
        why = "the runs give " + std::to_string(tiles.size()) + " pixels, not " +
              std::to_string(kPicturePixels);
        return false;
    }
    picture.pixels = to_screen_order(tiles);
    return true;
}

Picture read_picture_png(const std::string& path, bool reduce) {
    std::string why;
    std::optional<Bytes> file = read_input(path, kPngMax, why);
    if (!file) throw SourceError(path, 0, why);
    return decode_picture_png(*file, path, reduce);
}

Picture decode_picture_png(const Bytes& file, const std::string& path, bool reduce) {
    RawPng raw;
    char err[200] = "";
    if (!decode_png(file, raw, err)) throw SourceError(path, 0, err);

    Picture pic;
    pic.pixels.assign(kPicturePixels, 0);
    // An indexed picture of at most eight exact EGA colours keeps its palette.
    bool direct = raw.indexed && raw.palette.size() <= 8;
    for (std::size_t i = 0; direct && i < raw.palette.size(); ++i)
        direct = exact_ega(raw.palette[i][0], raw.palette[i][1], raw.palette[i][2]) >= 0;
    if (direct) {
        // The indexes are kept as they are, even when two entries have the same colour, so a PNG
        // made by encode_picture_png comes back with the same palette order.
        for (std::size_t i = 0; i < raw.palette.size(); ++i)
            pic.palette[i] = static_cast<std::uint8_t>(
                exact_ega(raw.palette[i][0], raw.palette[i][1], raw.palette[i][2]));
        for (int p = 0; p < kPicturePixels; ++p) {
            if (raw.data[p] >= raw.palette.size()) {
                throw SourceError(path, 0,
                                  "pixel " + std::to_string(p % kPictureWidth) + "," +
                                      std::to_string(p / kPictureWidth) +
                                      " uses an index outside the palette");
            }
            pic.pixels[p] = raw.data[p];
        }
        return pic;
    }

    // Any other picture: the RGB of each pixel, over black where transparent.
    std::vector<std::array<int, 3>> rgb(kPicturePixels);
    for (int p = 0; p < kPicturePixels; ++p) {
        int r, g, b, a = 255;
        if (raw.indexed) {
            int i = raw.data[p];
            if (i >= static_cast<int>(raw.palette.size()))
                throw SourceError(path, 0, "a pixel uses an index outside the palette");
            r = raw.palette[i][0];
            g = raw.palette[i][1];
            b = raw.palette[i][2];
        } else {
            r = raw.data[p * 4];
            g = raw.data[p * 4 + 1];
            b = raw.data[p * 4 + 2];
            a = raw.data[p * 4 + 3];
        }
        // Scales towards black in whole numbers: a red of 200 at alpha 128 gives 200 * 128 / 255 =
        // 100. Alpha 255 leaves the value unchanged and alpha 0 gives black.
        rgb[p] = {r * a / 255, g * a / 255, b * a / 255};
    }
    std::vector<int> all(16);
    for (int c = 0; c < 16; ++c) all[c] = c;
    long count[16] = {};
    // Pixels are counted under the nearest of all 16 colours, so slightly off shades of one colour
    // do not use up several of the eight places.
    for (const auto& px : rgb) ++count[nearest(px[0], px[1], px[2], all)];
    std::vector<int> used;
    for (int c = 0; c < 16; ++c)
        if (count[c] > 0) used.push_back(c);
    if (used.size() > 8) {
        if (!reduce)
            throw SourceError(path, 0,
                              "the picture uses " + std::to_string(used.size()) +
                                  " EGA colours; at most 8 (--reduce picks the best 8)");
        // Every choice of 8 of the colours used, scored by the squared error
        // of moving each colour's pixels to the nearest colour chosen.
        std::vector<int> best;
        long best_cost = std::numeric_limits<long>::max();
        int n = static_cast<int>(used.size());
        // Bit k of mask stands for used[k]. With all 16 colours in use there are 65536 masks, of
        // which 12870 have eight bits set; with 9 colours there are 9 such masks.
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            if (__builtin_popcount(mask) != 8) continue;
            std::vector<int> pick;
            for (int k = 0; k < n; ++k)
                if (mask & (1u << k)) pick.push_back(used[k]);
            long cost = 0;
            for (int c : used) {
                long d = std::numeric_limits<long>::max();
                for (int q : pick)
                    d = std::min(d, distance(kEgaRgb[c][0], kEgaRgb[c][1], kEgaRgb[c][2], q));
                // A kept colour is at distance 0 from itself and adds nothing. A dropped colour 1
                // with 100 pixels, whose nearest kept colour is 0, adds 100 * 28900.
                cost += d * count[c];
            }
            // On equal cost the earlier mask stays, so the same picture gives the same choice each
            // time.
            if (cost < best_cost) {
                best_cost = cost;
                best = pick;
            }
        }
        used = best;
    }
    std::vector<std::uint8_t> entry_of(16, 0);
    for (std::size_t i = 0; i < used.size(); ++i) {
        pic.palette[i] = static_cast<std::uint8_t>(used[i]);
        entry_of[used[i]] = static_cast<std::uint8_t>(i);
    }
    // Matches afresh from the pixel's own RGB, not from the colour it was counted under, as that
    // one may have been dropped. nearest returns only members of used, so the entries of entry_of
    // left at 0 are not looked up.
    for (int p = 0; p < kPicturePixels; ++p)
        pic.pixels[p] = entry_of[nearest(rgb[p][0], rgb[p][1], rgb[p][2], used)];
    return pic;
}

Bytes encode_picture_png(const Picture& picture) {
    std::vector<png_color> palette(8);
    for (int i = 0; i < 8; ++i) {
        palette[i].red = kEgaRgb[picture.palette[i] & 15][0];
        palette[i].green = kEgaRgb[picture.palette[i] & 15][1];
        palette[i].blue = kEgaRgb[picture.palette[i] & 15][2];
    }
    if (picture.pixels.size() != static_cast<std::size_t>(kPicturePixels))
        throw std::runtime_error("the picture does not hold 72000 pixels");
    Bytes out;
    char err[200] = "";
    if (!encode_png(kPictureWidth, kPictureHeight, palette, picture.pixels.data(), out, err))
        throw std::runtime_error(err);
    return out;
}

void write_picture_png(const std::string& path, const Picture& picture) {
    write_file(path, encode_picture_png(picture));
}

void write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb) {
    // The signs are tested first: a negative size cast to std::size_t would become huge and make
    // the product meaningless.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        throw SourceError(path, 0, "the RGB data does not match the size");
    Bytes out;
    char err[200] = "";
    if (!encode_png(width, height, {}, rgb.data(), out, err)) throw SourceError(path, 0, err);
    write_file(path, out);
}

}  // namespace qdb
