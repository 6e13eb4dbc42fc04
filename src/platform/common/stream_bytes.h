// The game stream's bytes (docs/stream-format.md): a writer that puts the
// records down as the game reads its inputs, and a reader that takes them
// back from bytes that may come in any chunks. Neither knows the game; the
// stream tap (stream_tap.cpp) uses them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/seam_inputs.h"

constexpr uint16_t STREAM_VERSION = 1;
// A file in the stream is at most this long; a longer length is damage.
constexpr uint32_t STREAM_MAX_FILE = 256u << 20;
// A repeat says at most this many more times (a longer run is written as
// several repeats).
constexpr uint64_t STREAM_MAX_REPEAT = 1u << 20;

struct stream_record {
    uint8_t tag = 0;
    uint64_t at = 0;             // the stream's clock at the record, in ms
    uint64_t value = 0;          // a byte, a 4-byte number, a varint; turn: its number
    uint32_t extra = 0;          // seed: 1 when there is one; turn: the state's hash
    bool ok = false;             // file: it opened
    std::string name;            // file: its name; end: why the recording ended
    std::vector<uint8_t> bytes;  // file: its bytes
};

// CRC-32 (as zlib's) of size bytes, going on from crc (0 to start).
uint32_t stream_crc32(uint32_t crc, const uint8_t *data, size_t size);

// The words for a record's kind, for messages ("a key", "the end of a turn").
const char *stream_tag_words(uint8_t tag);

class stream_writer {
  public:
    void header(const std::string &build, const std::string &set);
    // The clock the next record is written at (a clock record goes before it
    // when it moved).
    void clock(uint64_t ms) { now_ = ms; }
    void put(uint8_t tag);
    void put_byte(uint8_t tag, uint8_t v);
    void put_u32(uint8_t tag, uint32_t v);
    void put_varint(uint8_t tag, uint64_t v);
    void put_seed(bool has, uint32_t seed);
    void put_file(const char *name, const uint8_t *data, size_t size, bool opened);
    void put_turn(uint32_t turn, uint32_t hash);
    void put_end(int code, const char *why);
    // The bytes written since the last take (a pending repeat closed first).
    std::vector<uint8_t> take();
    bool empty() const { return out_.empty() && repeats_ == 0; }

  private:
    void unit(std::vector<uint8_t> &rec, bool repeatable, bool checked = false);
    void close_repeat();
    void append(const std::vector<uint8_t> &bytes);
    std::vector<uint8_t> out_, last_;
    uint32_t crc_ = 0;  // of the bytes since the last check
    bool last_repeatable_ = false;
    uint64_t repeats_ = 0;
    uint64_t now_ = 0, mark_ = 0;
};

class stream_reader {
  public:
    enum result { ok, need_more, bad };
    // More of the stream's bytes, in order.
    void feed(const uint8_t *data, size_t size);
    // The header: need_more until it is whole; bad for no stream or another
    // version (error() says which).
    result header(std::string *build, std::string *set);
    // The next record (after the header).
    result next(stream_record *r);
    const std::string &error() const { return error_; }
    // Bytes taken so far, for messages.
    uint64_t offset() const { return dropped_ + pos_; }

  private:
    result fail(const std::string &why);
    void taken(size_t to);
    std::vector<uint8_t> buf_;
    uint32_t crc_ = 0;  // of the bytes taken since the last check
    size_t pos_ = 0;
    uint64_t dropped_ = 0;
    uint64_t clock_ = 0;
    stream_record last_;
    uint64_t last_delta_ = 0;
    bool have_last_ = false;
    uint64_t repeats_left_ = 0;
    std::string error_;
};
