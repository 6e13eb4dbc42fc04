// The picture files: picture.ndx (per picture its label codes, its answer and
// the length of its record) and picture.db (the packed images, back to back).
// Entry 0 is the title picture, entries 1-39 the board pictures.
#include "quiz/picture_db.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "quiz/question_db.h"
#include "services/error_screen.h"
#include "services/screen.h"
#include "state/game_state.h"

namespace {

constexpr int PICTURES = 40;
constexpr int32_t RECORD_MAX = 12800;
constexpr int32_t PIXELS = 72000;
// The most an index can hold: 40 entries of two codes, a 30-character
// answer with its zero byte and a length. A reader never reads further, so
// a huge file costs no more than a full one.
constexpr long INDEX_MAX = long(PICTURES) * (2 + 31 + 2);

// The 14 categories, then the 11 answer types.
const char label_names[25][11] = {"CUISINE", "SCIENCE",   "CINEMA",     "SPORTS",    "LITERATURE",
                                  "MUSIC",   "RELIGION",  "LEISURE",    "MYTHOLOGY", "GEOGRAPHY",
                                  "HISTORY", "NATURE",    "TELEVISION", "ART",       "TERM",
                                  "PERSON",  "PLACE",     "OBJECT",     "PHRASE",    "TITLE",
                                  "ANIMAL",  "CHARACTER", "ARTIST",     "EVENT",     "FIELD"};

FILE *open_data_file(const char *name, uint8_t error_code) {
    FILE *f;
    while ((f = plat_fopen(name, "r+b")) == nullptr) error_screen(error_code);
    return f;
}

// One index entry: its two code bytes, its answer (cut to 30 characters, the
// rest skipped up to its zero byte) and its record length. False when the
// file (or its budget of bytes) ends inside the entry.
struct index_entry {
    uint8_t codes[2];
    char answer[31];
    int16_t length;
};

bool read_byte(FILE *f, uint8_t &byte, long &left) {
    if (left <= 0 || fread(&byte, 1, 1, f) != 1) return false;
    left--;
    return true;
}

bool read_index_entry(FILE *f, index_entry &e, long &left) {
    if (!read_byte(f, e.codes[0], left) || !read_byte(f, e.codes[1], left)) return false;
    int len = 0;
    uint8_t byte;
    for (;;) {
        if (!read_byte(f, byte, left)) {
            e.answer[len] = 0;
            return false;
        }
        if (byte == 0) break;
        if (len < 30) e.answer[len++] = char(byte);
    }
    e.answer[len] = 0;
    uint8_t lo, hi;
    if (!read_byte(f, lo, left) || !read_byte(f, hi, left)) return false;
    e.length = int16_t(uint16_t(lo | (hi << 8)));
    return true;
}

// The number of complete entries of the index, at most 40.
int count_index_entries(FILE *f) {
    index_entry e;
    int count = 0;
    long left = INDEX_MAX;
    while (count < PICTURES && read_index_entry(f, e, left)) count++;
    rewind(f);
    return count;
}

bool is_recent(int n) {
    for (int i = 0; i < recent_picture_count && i < 20; i++)
        if (recent_pictures[i] == n) return true;
    return false;
}

// Unpacks a record of the given size into picture_buf. Pixels past the
// 72,000 of the board are cut; a long run whose second byte lies outside the
// record ends the unpacking.
void unpack_picture(uint8_t *rec, int32_t size) {
    if (size < 4) return;
    uint8_t palette[8];
    for (int i = 0; i < 4; i++) {
        palette[2 * i] = rec[i] >> 4;
        palette[2 * i + 1] = rec[i] & 15;
    }
    int32_t pos = 4;
    int32_t p = 0;
    bool long_form = true;
    while (pos < size) {
        int count, entry;
        if (long_form) {
            if (pos + 1 >= size) break;
            count = (rec[pos] & 0x7F) * 32 + (rec[pos + 1] >> 3);
            entry = rec[pos + 1] & 7;
            pos++;
        } else {
            count = (rec[pos] >> 3) & 15;
            entry = rec[pos] & 7;
        }
        uint8_t colour = palette[entry];
        for (int i = 0; i < count && p < PIXELS; i++, p++) {
            if (p % 2 == 0)
                picture_buf[p / 2] = uint8_t(colour << 4);
            else
                picture_buf[p / 2] |= colour;
        }
        pos++;
        if (pos < size && (rec[pos] & 0x80)) {
            rec[pos] &= 0x7F;
            long_form = !long_form;
        }
    }
}

}  // namespace

void load_picture(int random_pick) {
    FILE *ndx;
    int entries;
    // A file without the title entry, or a board load from a file without a
    // single board entry, counts as one that cannot be opened.
    for (;;) {
        ndx = open_data_file("picture.ndx", 2);
        entries = count_index_entries(ndx);
        if (entries >= (random_pick ? 2 : 1)) break;
        fclose(ndx);
        error_screen(2);
    }

    // Choose the picture: a board picture not used since the list last
    // wrapped (among the board entries the index has), or the title picture.
    int n = 0;
    if (random_pick) {
        int boards = entries - 1;
        bool all_recent = true;
        for (int i = 1; i <= boards; i++)
            if (!is_recent(i)) all_recent = false;
        do {
            n = roll(boards);
        } while (!all_recent && is_recent(n));
    }
    recent_pictures[recent_picture_count] = uint8_t(n);
    if (++recent_picture_count == 20) recent_picture_count = 0;

    // Find the record: the lengths of the entries before n give its offset.
    // The entries were counted on this handle; should the file shrink in the
    // meantime, the answer still ends inside its buffer.
    int32_t offset = 0;
    index_entry e{};
    long left = INDEX_MAX;
    for (int i = 0; i < n; i++) {
        read_index_entry(ndx, e, left);
        offset += e.length;
    }
    read_index_entry(ndx, e, left);
    picture_answer[0] = char(e.codes[0]);
    picture_answer[1] = char(e.codes[1]);
    decode_labels(0);
    std::memcpy(picture_answer, e.answer, sizeof picture_answer);
    int32_t size = e.length;
    fclose(ndx);

    // The packed record is read into the question tables' memory, free until
    // the questions of the new board are loaded.
    FILE *db = open_data_file("picture.db", 3);
    uint8_t *packed = reinterpret_cast<uint8_t *>(answer_text);
    static_assert(sizeof answer_text == RECORD_MAX);
    if (size > RECORD_MAX) size = RECORD_MAX;
    if (size < 0 || offset < 0 || fseek(db, offset, SEEK_SET) != 0)
        size = 0;
    else
        size = int32_t(fread(packed, 1, size_t(size), db));
    unpack_picture(packed, size);
    fclose(db);
}

void show_puzzle_labels(int panel, int erase) {
    setcolor(erase == 1 ? 9 : 15);
    prime_text();
    for (int line = 0; line < 2; line++) {
        const char *text = puzzle_label[2 * panel + line];
        int len = int(std::strlen(text));
        int x = 20 + 528 * panel + (80 - 8 * (len + 1)) / 2;
        outtextxy(x, line == 0 ? 35 : 59, text);
    }
    setcolor(15);
}

void decode_labels(int puzzle) {
    const char *codes = puzzle == 0 ? picture_answer : fillin_answer;
    uint8_t a = uint8_t(codes[0]);
    uint8_t b = uint8_t(codes[1]);
    show_puzzle_labels(puzzle, 1);

    // A code outside the tables gives an empty label.
    int category = -1;
    if (a >= '0' && a <= '9')
        category = a - '0';
    else if (a >= 'a' && a <= 'd')
        category = a - 'a' + 10;
    std::strcpy(puzzle_label[2 * puzzle], category >= 0 ? label_names[category] : "");

    int type = -1;
    if (b >= '0' && b <= '9')
        type = 14 + (b - '0');
    else if (b >= 'a' && b <= 'z')
        type = 24;  // FIELD, whatever the letter
    std::strcpy(puzzle_label[2 * puzzle + 1], type >= 0 ? label_names[type] : "");
}
