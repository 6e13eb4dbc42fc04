// Fuzz target: a picture's PNG as build and picture read it. The input is the
// PNG file; a picture read from it packs into a record that unpacks to the
// same picture, and the indexed PNG written for it reads back the same.
#include <string>

#include "fuzz_check.h"
#include "qdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qdb::Bytes file(data, data + size);
    qdb::Picture pic;
    try {
        pic = qdb::decode_picture_png(file, "in.png", false);
    } catch (const qdb::SourceError &e) {
        // Too many colours: as picture --reduce.
        if (std::string(e.what()).find("--reduce") == std::string::npos) return 0;
        pic = qdb::decode_picture_png(file, "in.png", true);
    }
    fuzz_expect(pic.pixels.size() == size_t(qdb::kPicturePixels), "not 72,000 pixels");
    for (uint8_t p : pic.pixels) fuzz_expect(p < 8, "a pixel outside the eight entries");
    qdb::Picture back;
    std::string why;
    fuzz_expect(qdb::unpack_picture(qdb::pack_picture(pic), back, why),
                "the record does not unpack");
    fuzz_expect(back.pixels == pic.pixels && back.palette == pic.palette,
                "the record unpacks to another picture");
    qdb::Picture again = qdb::decode_picture_png(qdb::encode_picture_png(pic), "out.png", false);
    fuzz_expect(again.pixels == pic.pixels && again.palette == pic.palette,
                "the written PNG reads back otherwise");
    return 0;
}
