// The game stream's bytes: records written as the game reads its inputs, a
// repeat for a record written again and again (a key test that finds nothing,
// each a millisecond later), and the reader that takes them back, from any
// chunks, and says plainly where bytes are missing or wrong.
#include "platform/common/stream_bytes.h"

#include <cstdio>
#include <cstring>

namespace {

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02 in
// hex, and 0 is a single zero byte.
void varint(std::vector<uint8_t> &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

void u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The length goes in one byte, so a longer string is cut to its first 255 bytes.
void text(std::vector<uint8_t> &out, const std::string &s) {
    size_t n = s.size() < 255 ? s.size() : 255;
    out.push_back(uint8_t(n));
    out.insert(out.end(), s.begin(), s.begin() + long(n));
}

// Reads from a span, never past its end.
struct cursor {
    const uint8_t *p, *end;
    // The two flags tell the reader why a read failed: after short_ more input may complete the
    // record, after overlong no further byte can mend it.
    bool short_ = false;
    bool overlong = false;
    bool byte(uint8_t *v) {
        // The assignment inside the return sets the flag and yields false in one go.
        if (p >= end) return !(short_ = true);
        *v = *p++;
        return true;
    }
    bool u32(uint32_t *v) {
        if (end - p < 4) return !(short_ = true);
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return true;
    }
    bool varint(uint64_t *v) {
        *v = 0;
        // Nine bytes carry 63 bits, so a tenth may only add bit 63: a value above 1 there, or a
        // tenth byte that asks for another, is overlong. The largest value is nine FF bytes and
        // 01.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!byte(&b)) return false;
            *v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return !(overlong = shift == 63 && b > 1);
        }
        overlong = true;
        return false;
    }
    bool text(std::string *s) {
        uint8_t n;
        if (!byte(&n)) return false;
        if (end - p < n) return !(short_ = true);
        s->assign(reinterpret_cast<const char *>(p), n);
        p += n;
        return true;
    }
};

}  // namespace

// The inversion on the way in undoes the one on the way out, so a sum can be carried on piece by
// piece: starting at 0, the sum of A passed in with B gives the sum of A and B together. The mask
// in the inner loop is all ones when the low bit is set and zero otherwise, which saves a branch.
uint32_t stream_crc32(uint32_t crc, const uint8_t *data, size_t size) {
    crc = ~crc;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

const char *stream_tag_words(uint8_t tag) {
    switch (tag) {
#define QUADREL_SEAM_WORDS(call, tag, words) \
    case tag:                                \
        return words;
        // One case for each input in the seam's list, so an input added there gets its words here
        // too, and two inputs with the same tag do not compile.
        QUADREL_SEAM_INPUTS(QUADREL_SEAM_WORDS)
#undef QUADREL_SEAM_WORDS
        case stream_tag::tick:
            return "a timer tick";
        case stream_tag::turn:
            return "the end of a turn";
        case stream_tag::end:
            return "the end of the game";
        case stream_tag::brk:
            return "a break";
    }
    return "an unknown record";
}

// ---- writing ------------------------------------------------------------------

void stream_writer::header(const std::string &build, const std::string &set) {
    std::vector<uint8_t> h = {'Q', 'D', 'S', 'T', STREAM_VERSION & 0xFF, STREAM_VERSION >> 8};
    text(h, build);
    text(h, set);
    // The header is checked by its build and version, not by the CRC.
    out_.insert(out_.end(), h.begin(), h.end());
}

void stream_writer::append(const std::vector<uint8_t> &bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    crc_ = stream_crc32(crc_, bytes.data(), bytes.size());
}

// A record with the clock record before it, if the clock moved: the two are
// one unit, repeated whole. A checked record (a turn's end, the end) ends
// with the CRC-32 of every byte since the last one (or the header), its own
// before the CRC included, so a damaged byte is found there at the latest.
void stream_writer::unit(std::vector<uint8_t> &rec, bool repeatable, bool checked) {
    std::vector<uint8_t> u;
    // mark_ moves even when the unit is then only counted as a repeat, since each repeat stands
    // for the same step of the clock. A key test that finds nothing, one millisecond after the
    // last record, is 11 01 02 00 in hex; a hundred of them in a row are that unit once and then
    // 10 63, a repeat of 99.
    if (now_ != mark_) {
        u.push_back(stream_tag::clock);
        varint(u, now_ - mark_);
        mark_ = now_;
    }
    u.insert(u.end(), rec.begin(), rec.end());
    if (repeatable && last_repeatable_ && u == last_) {
        // A full count is written out and a new one begins. last_ stays, so the next repeat record
        // still refers to the same unit.
        if (repeats_ == STREAM_MAX_REPEAT) close_repeat();
        repeats_++;
        return;
    }
    // The counted repeats belong to the unit before, so they must be in the stream before this one
    // follows.
    close_repeat();
    append(u);
    if (checked) {
        // The sum goes straight to out_ and not through append, which would add it to the next
        // sum. Both sides start again from 0 here.
        std::vector<uint8_t> c;
        u32(c, crc_);
        out_.insert(out_.end(), c.begin(), c.end());
        crc_ = 0;
    }
    // After a file, a turn or the end, last_ still holds an older unit; the flag keeps the next
    // record from being counted as a repeat of it, because the reader would take the repeat to
    // mean the record just before.
    last_repeatable_ = repeatable;
    if (repeatable) last_ = std::move(u);
}

void stream_writer::close_repeat() {
    if (repeats_ == 0) return;
    std::vector<uint8_t> r{stream_tag::repeat};
    varint(r, repeats_);
    append(r);
    repeats_ = 0;
}

void stream_writer::put(uint8_t tag) {
    std::vector<uint8_t> r{tag};
    unit(r, true);
}

void stream_writer::put_byte(uint8_t tag, uint8_t v) {
    std::vector<uint8_t> r{tag, v};
    unit(r, true);
}

void stream_writer::put_u32(uint8_t tag, uint32_t v) {
    std::vector<uint8_t> r{tag};
    u32(r, v);
    unit(r, true);
}

void stream_writer::put_varint(uint8_t tag, uint64_t v) {
    std::vector<uint8_t> r{tag};
    varint(r, v);
    unit(r, true);
}

void stream_writer::put_seed(bool has, uint32_t seed) {
    std::vector<uint8_t> r{stream_tag::plat_seed_override, uint8_t(has ? 1 : 0)};
    if (has) u32(r, seed);
    unit(r, true);
}

void stream_writer::put_file(const char *name, const uint8_t *data, size_t size, bool opened) {
    std::vector<uint8_t> r{stream_tag::plat_fopen};
    text(r, name);
    // The size FFFFFFFF marks a file that did not open, which keeps it apart from an empty file,
    // whose size is 0.
    u32(r, opened ? uint32_t(size) : 0xFFFFFFFFu);
    if (opened) r.insert(r.end(), data, data + size);
    unit(r, false);
}

void stream_writer::put_turn(uint32_t turn, uint32_t hash) {
    std::vector<uint8_t> r{stream_tag::turn};
    u32(r, turn);
    u32(r, hash);
    unit(r, false, true);
}

void stream_writer::put_end(int code, const char *why) {
    std::vector<uint8_t> r{stream_tag::end};
    // Going through 32 bits keeps a negative code short: -1 takes five bytes, where widening it
    // with its sign would take ten.
    varint(r, uint32_t(code));
    text(r, why);
    unit(r, false, true);
}

std::vector<uint8_t> stream_writer::take() {
    // Repeats still being counted are not in out_ yet, so they are written first. The last unit
    // and the running sum stay, and recording can go on after a take.
    close_repeat();
    std::vector<uint8_t> b;
    b.swap(out_);
    return b;
}

// ---- reading ------------------------------------------------------------------

void stream_reader::feed(const uint8_t *data, size_t size) {
    // What was read is dropped now and then, so a long game keeps little.
    if (pos_ > (1u << 20) && pos_ * 2 > buf_.size()) {
        // This runs only when more than half the buffer has been read, so fewer bytes are moved
        // down than are dropped.
        buf_.erase(buf_.begin(), buf_.begin() + long(pos_));
        dropped_ += pos_;
        pos_ = 0;
    }
    buf_.insert(buf_.end(), data, data + size);
}

void stream_reader::taken(size_t to) {
    // The sum must be taken before pos_ moves, as it covers the bytes between the old place and
    // the new.
    crc_ = stream_crc32(crc_, buf_.data() + pos_, to - pos_);
    pos_ = to;
}

stream_reader::result stream_reader::fail(const std::string &why) {
    error_ = why + " (at byte " + std::to_string(offset()) + ")";
    return bad;
}

stream_reader::result stream_reader::header(std::string *build, std::string *set) {
    cursor c{buf_.data() + pos_, buf_.data() + buf_.size()};
    static const uint8_t magic[4] = {'Q', 'D', 'S', 'T'};
    size_t have = buf_.size() - pos_;
    if (have == 0) return need_more;
    // Only the bytes that are there are compared, so a wrong first byte is refused at once and a
    // right but short start asks for more.
    if (std::memcmp(c.p, magic, have < 4 ? have : 4) != 0) return fail("it is no game stream");
    uint8_t lo, hi;
    c.p += have < 4 ? have : 4;
    if (have < 4 || !c.byte(&lo) || !c.byte(&hi)) return need_more;
    uint16_t version = uint16_t(lo | hi << 8);
    if (version != STREAM_VERSION)
        return fail("it is a stream of version " + std::to_string(version) + ", this game reads " +
                    std::to_string(STREAM_VERSION));
    if (!c.text(build) || !c.text(set)) return need_more;
    // pos_ moves only when the whole header is in, so after need_more the caller feeds more and
    // the header is read again from its start. The sum is left alone, as the writer leaves it.
    pos_ = size_t(c.p - buf_.data());
    return ok;
}

stream_reader::result stream_reader::next(stream_record *r) {
    // A repeat gives out the last record again, each time with the clock moved by that record's
    // own step: after a record at 100 with a step of 1, a repeat of 3 gives 101, 102 and 103.
    if (repeats_left_ > 0) {
        repeats_left_--;
        clock_ += last_delta_;
        *r = last_;
        r->at = clock_;
        return ok;
    }
    // Reading goes through a cursor of its own; pos_, the sum and the clock stay as they are until
    // a record is whole, so need_more at any point below means the same record is read afresh next
    // time.
    cursor c{buf_.data() + pos_, buf_.data() + buf_.size()};
    uint64_t delta = 0;
    uint8_t tag;
    if (!c.byte(&tag)) return need_more;
    if (tag == stream_tag::clock) {
        if (!c.varint(&delta)) return c.overlong ? fail("a clock record out of range") : need_more;
        if (!c.byte(&tag)) return need_more;
        if (tag == stream_tag::clock || tag == stream_tag::repeat)
            return fail("a clock record with no record after it");
    }
    if (tag == stream_tag::repeat) {
        uint64_t n;
        if (!c.varint(&n)) return c.overlong ? fail("a repeat out of range") : need_more;
        if (!have_last_ || n == 0) return fail("a repeat of nothing");
        if (n > STREAM_MAX_REPEAT) return fail("a repeat out of range");
        // Files, turns and the end are never written again this way.
        if (last_.tag == stream_tag::plat_fopen || last_.tag == stream_tag::turn ||
            last_.tag == stream_tag::end)
            return fail(std::string("a repeat of ") + stream_tag_words(last_.tag));
        taken(size_t(c.p - buf_.data()));
        repeats_left_ = n;
        // n is at least 1 here, so this call ends in the branch at the top and goes no deeper.
        return next(r);
    }
    stream_record rec;
    rec.tag = tag;
    bool whole = true;
    uint8_t b = 0;
    uint32_t n32 = 0;
    switch (tag) {
        case stream_tag::tick:
        case stream_tag::plat_millis:
        case stream_tag::plat_delay:
        case stream_tag::brk:
            break;
        case stream_tag::plat_kbhit:
        case stream_tag::plat_speech_available:
        case stream_tag::plat_replace_file:
        case stream_tag::plat_file_exists:
        case stream_tag::plat_open_display:
            whole = c.byte(&b);
            if (whole && b > 1) return fail("a yes or no that is neither");
            rec.value = b;
            break;
        case stream_tag::plat_getch:
        case stream_tag::plat_port61_read:
            whole = c.byte(&b);
            rec.value = b;
            break;
        case stream_tag::plat_time:
            whole = c.u32(&n32);
            rec.value = n32;
            break;
        case stream_tag::plat_answer_clock_ms:
            whole = c.varint(&rec.value);
            if (!whole && c.overlong) return fail("a number out of range");
            break;
        case stream_tag::plat_seed_override:
            whole = c.byte(&b);
            if (whole && b > 1) return fail("a seed that is neither there nor not");
            rec.extra = b;
            if (whole && b) whole = c.u32(&n32);
            rec.value = n32;
            break;
        case stream_tag::plat_fopen:
            whole = c.text(&rec.name) && c.u32(&n32);
            if (!whole) break;
            rec.ok = n32 != 0xFFFFFFFFu;
            // The size is checked before its bytes are waited for; otherwise a damaged length
            // could keep the reader asking for more for gigabytes.
            if (rec.ok && n32 > STREAM_MAX_FILE)
                return fail("a file of " + std::to_string(n32) + " bytes");
            if (rec.ok && uint64_t(c.end - c.p) < n32) {
                whole = false;
                break;
            }
            if (rec.ok) rec.bytes.assign(c.p, c.p + n32);
            if (rec.ok) c.p += n32;
            break;
        case stream_tag::turn:
            whole = c.u32(&n32) && c.u32(&rec.extra);
            rec.value = n32;
            break;
        case stream_tag::end:
            whole = c.varint(&rec.value) && c.text(&rec.name);
            if (!whole && c.overlong) return fail("an exit code out of range");
            break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", tag);
            return fail(std::string("an unknown record ") + hex);
        }
    }
    if (whole && (tag == stream_tag::turn || tag == stream_tag::end)) {
        uint32_t crc = 0;
        size_t before = size_t(c.p - buf_.data());
        // Without its sum a turn or end is not yet whole, and nothing of it is taken.
        if (!c.u32(&crc)) return need_more;
        if (stream_crc32(crc_, buf_.data() + pos_, before - pos_) != crc)
            return fail("bytes before this point are not the ones written");
        // pos_ is set directly, because taken() would count the stored sum's own four bytes into
        // the next one.
        pos_ = size_t(c.p - buf_.data());
        crc_ = 0;
    } else if (whole) {
        taken(size_t(c.p - buf_.data()));
    }
    if (!whole) return need_more;
    clock_ += delta;
    rec.at = clock_;
    *r = rec;
    // The step is kept beside the record, as a repeat stands for the clock record and the record
    // together.
    last_delta_ = delta;
    have_last_ = true;
    last_ = std::move(rec);
    return ok;
}
