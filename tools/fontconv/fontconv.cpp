// fontconv SOURCE.psf[.gz] EGAVGA.BGI
//
// Reads a Linux console font (PSF version 1 or 2) of 8 x 8 glyphs with a
// Unicode table and writes the game's font file: the 8 bytes "QDFONT1\0",
// the first character code (32), the number of glyphs (95), then 8 bytes a
// glyph for the characters 32 to 126, top row first, bit 0x80 the leftmost
// pixel. Each character takes the glyph the font's Unicode table gives for
// its code point.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a console font into the game's font file in one pass. main loads the source whole, parse
// checks its header and fills a font with the glyph layout and a table from code point to glyph,
// and main then gathers the wanted glyphs in a buffer and writes that out. The font keeps a bare
// pointer into the loaded bytes, so those bytes must outlive it and must not be resized meanwhile.
// The output file is opened only once each wanted character has its glyph, so a font that lacks
// one leaves an earlier output untouched.
constexpr int FIRST = 32;
constexpr int COUNT = 95;

// gzread hands through a file that is not gzip unchanged, so packed and plain fonts take the same
// path.
bool read_all(const char *path, std::vector<uint8_t> &out) {
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    // The loop ends on 0 at the end of the data and on -1 after an error; only the first counts as
    // a complete read.
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct font {
    uint32_t glyphs = 0, height = 0, width = 0, bytes_per_glyph = 0;
    const uint8_t *bitmaps = nullptr;
    std::vector<int32_t> glyph_of;  // code point (0-127) -> glyph, -1 when none
};

// One UTF-8 code point of a PSF2 table entry.
uint32_t utf8_next(const uint8_t *&p, const uint8_t *end) {
    uint32_t c = *p++;
    // The lead byte tells how many bytes follow, and the mask strips its length bits. For C3 A9:
    // more is 1, C3 & 1F gives 3, and 3 << 6 | 29 gives E9. The caller must make sure that p is
    // before end.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    while (more-- > 0 && p < end) c = c << 6 | (*p++ & 0x3F);
    return c;
}

bool parse(const std::vector<uint8_t> &d, font &f, std::string &why) {
    f.glyph_of.assign(128, -1);
    const uint8_t *end = d.data() + d.size();
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        f.glyphs = (mode & 1) ? 512 : 256;
        f.height = d[3];
        f.width = 8;
        f.bytes_per_glyph = f.height;
        f.bitmaps = d.data() + 4;
        const uint8_t *p = f.bitmaps + size_t(f.glyphs) * f.bytes_per_glyph;
        if (p > end) return why = "truncated glyphs", false;
        if (!(mode & 0x06)) return why = "the font has no Unicode table", false;
        for (uint32_t g = 0; g < f.glyphs && p + 2 <= end; g++) {
            // After the sequence mark come combinations of several code points, which don't name
            // the glyph for a single character, so they are skipped up to the end of this glyph's
            // entry.
            bool in_sequence = false;
            while (p + 2 <= end) {
                uint16_t u = uint16_t(p[0] | p[1] << 8);
                p += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE)
                    in_sequence = true;
                else if (!in_sequence && u < 128 && f.glyph_of[u] < 0)
                    f.glyph_of[u] = int32_t(g);
            }
        }
        return true;
    }
    if (d.size() >= 32 && le32(d.data()) == 0x864AB572) {
        uint32_t header = le32(&d[8]), flags = le32(&d[12]);
        f.glyphs = le32(&d[16]);
        f.bytes_per_glyph = le32(&d[20]);
        f.height = le32(&d[24]);
        f.width = le32(&d[28]);
        if (header > d.size()) return why = "bad header", false;
        f.bitmaps = d.data() + header;
        // Worked out in 64 bits, since the product of two 32-bit header fields could wrap and pass
        // the test.
        if (uint64_t(header) + uint64_t(f.glyphs) * f.bytes_per_glyph > d.size())
            return why = "truncated glyphs", false;
        const uint8_t *p = f.bitmaps + size_t(f.glyphs) * f.bytes_per_glyph;
        if (!(flags & 1)) return why = "the font has no Unicode table", false;
        for (uint32_t g = 0; g < f.glyphs && p < end; g++) {
            bool in_sequence = false;
            while (p < end) {
                // The bytes FF and FE never occur in UTF-8, so they can be told apart as end and
                // sequence marks before decoding.
                if (*p == 0xFF) {
                    p++;
                    break;
                }
                if (*p == 0xFE) {
                    in_sequence = true;
                    p++;
                    continue;
                }
                uint32_t u = utf8_next(p, end);
                if (!in_sequence && u < 128 && f.glyph_of[u] < 0) f.glyph_of[u] = int32_t(g);
            }
        }
        return true;
    }
    return why = "not a PSF font", false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontconv SOURCE.psf[.gz] EGAVGA.BGI\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!read_all(argv[1], data)) {
        std::fprintf(stderr, "fontconv: cannot read %s\n", argv[1]);
        return 1;
    }
    font f;
    std::string why;
    if (!parse(data, f, why)) {
        std::fprintf(stderr, "fontconv: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    if (f.width != 8 || f.height != 8) {
        std::fprintf(stderr, "fontconv: %s: glyphs are %u x %u, not 8 x 8\n", argv[1], f.width,
                     f.height);
        return 1;
    }
    std::vector<uint8_t> out = {'Q', 'D', 'F', 'O', 'N', 'T', '1', 0, FIRST, COUNT};
    for (int c = FIRST; c < FIRST + COUNT; c++) {
        int32_t g = f.glyph_of[c];
        if (g < 0) {
            std::fprintf(stderr, "fontconv: %s has no glyph for U+%04X\n", argv[1], c);
            return 1;
        }
        // With the 10 bytes of header, 'A' (65) lands at 10 + 33 * 8 = 274, and the whole file is
        // 770 bytes.
        const uint8_t *b = f.bitmaps + size_t(g) * f.bytes_per_glyph;
        out.insert(out.end(), b, b + 8);
    }
    FILE *o = std::fopen(argv[2], "wb");
    // fclose is tested too, because buffered bytes may fail to reach the disk only then.
    if (o == nullptr || std::fwrite(out.data(), 1, out.size(), o) != out.size() ||
        std::fclose(o) != 0) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
