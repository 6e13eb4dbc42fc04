// The fill-in phrase file, fillin.db: 100 entries of two label codes and a
// phrase of lower-case letters and spaces. Every board takes a phrase not
// used recently and hides each of its letters under a question square.
#include "quiz/fillin_db.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "quiz/picture_db.h"
#include "quiz/question_db.h"
#include "services/error_screen.h"
#include "state/game_state.h"

namespace {

constexpr int ENTRIES = 100;
// The most the file can hold: 100 entries of two codes and a 30-character
// phrase with its zero byte. A reader never reads further, so a huge file
// costs no more than a full one.
constexpr long FILE_MAX = long(ENTRIES) * (2 + 31);

struct fillin_entry {
    uint8_t codes[2];
    char phrase[31];
    bool has_letter;
};

// One entry: the codes, then the phrase up to its zero byte, cut to 30
// characters; any character but 'a'-'z' becomes a space. False when the file
// (or its budget of bytes) ends inside the entry.
bool read_byte(FILE *f, uint8_t &byte, long &left) {
    if (left <= 0 || fread(&byte, 1, 1, f) != 1) return false;
    left--;
    return true;
}

bool read_entry(FILE *f, fillin_entry &e, long &left) {
    if (!read_byte(f, e.codes[0], left) || !read_byte(f, e.codes[1], left)) return false;
    int len = 0;
    e.has_letter = false;
    uint8_t byte;
    for (;;) {
        if (!read_byte(f, byte, left)) {
            e.phrase[len] = 0;
            return false;
        }
        if (byte == 0) break;
        if (len == 30) continue;
        if (byte >= 'a' && byte <= 'z')
            e.has_letter = true;
        else
            byte = ' ';
        e.phrase[len++] = char(byte);
    }
    e.phrase[len] = 0;
    return true;
}

bool is_recent(int n) {
    for (int i = 0; i < recent_fillin_count && i < 20; i++)
        if (recent_fillins[i] == n) return true;
    return false;
}

}  // namespace

void load_fillin() {
    // Which entries the file has, and which of them can be played (a phrase
    // without a single letter cannot). None playable counts as a file that
    // cannot be opened.
    FILE *f;
    int entries;
    bool playable[ENTRIES];
    for (;;) {
        while ((f = plat_fopen("fillin.db", "r+b")) == nullptr) error_screen(1);
        fillin_entry e;
        entries = 0;
        bool any = false;
        long left = FILE_MAX;
        while (entries < ENTRIES && read_entry(f, e, left)) {
            playable[entries++] = e.has_letter;
            any = any || e.has_letter;
        }
        if (any) break;
        fclose(f);
        error_screen(1);
    }
    rewind(f);

    // Choose the phrase: not used since the list last wrapped, while one such
    // playable phrase is left.
    bool all_recent = true;
    for (int i = 0; i < entries; i++)
        if (playable[i] && !is_recent(i)) all_recent = false;
    int n;
    do {
        n = roll(entries) - 1;
    } while (!playable[n] || (!all_recent && is_recent(n)));
    recent_fillins[recent_fillin_count] = uint8_t(n);
    if (++recent_fillin_count == 20) recent_fillin_count = 0;

    fillin_entry e{};
    long left = FILE_MAX;
    for (int i = 0; i <= n; i++) read_entry(f, e, left);
    fillin_answer[0] = char(e.codes[0]);
    fillin_answer[1] = char(e.codes[1]);
    decode_labels(1);
    std::memcpy(fillin_answer, e.phrase, sizeof fillin_answer);
    fclose(f);
}

void place_fillin() {
    fillin_revealed = 0;
    fillin_x = 120;
    load_fillin();
    int length = int(std::strlen(fillin_answer));
    for (int i = 0; i < length; i++) {
        char c = fillin_answer[i];
        if (c == ' ') continue;
        int s;
        do {
            s = roll(100);
        } while (square_letter[s] != -1 || uint8_t(square_kind[s]) > 16);
        square_letter[s] = int8_t(c - 96);
        square_letter_pos[s] = int8_t(i);
    }
    fillin_x = int16_t(fillin_x + (25 - length) * 8);
}
