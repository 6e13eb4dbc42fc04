// Fuzz target: a game stream (a saved game, or the bytes a guest's page is
// sent). The reader takes it record by record; then the game is played on
// it for a short while of its clock, as quadrel-headless --play does (the
// header's build id made this build's, so the records behind it are
// reached): a stream that does not fit ends the run with a message, never a
// crash.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/common/stream_bytes.h"
#include "platform/common/stream_tap.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    stream_reader reader;
    reader.feed(data, size);
    std::string build, set;
    std::vector<uint8_t> played(data, data + size);
    if (reader.header(&build, &set) == stream_reader::ok) {
        size_t header = size_t(reader.offset());
        stream_record r;
        for (int n = 0; n < 100000 && reader.next(&r) == stream_reader::ok; n++) {
            if (r.tag == stream_tag::plat_fopen && r.ok && r.bytes.size() > STREAM_MAX_FILE)
                fuzz_fail("a file longer than a stream may hold");
        }
        stream_writer w;
        w.header(quadrel_build_id(), set);
        played = w.take();
        played.insert(played.end(), data + header, data + size);
    }
    fuzz_setup();
    fuzz_put("game.qdstream", played.data(), played.size());
    fuzz_run({"--play", "game.qdstream", "--max-ms", "30000"}, [] { game_main(); });
    return 0;
}
