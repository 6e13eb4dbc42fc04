// The question files (ques.db, and quesph.db for the synthesizer) and roll,
// the game's one source of random choices.
//
// Each file is a plain run of 485 records of five zero-terminated strings:
// the question, the correct answer, three wrong answers. A board draws 80
// different records into its question slots; the files are read from the
// start, one byte at a time, and only the drawn records are kept.
#include "quiz/question_db.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "services/error_screen.h"
#include "state/game_state.h"
#include "state/random.h"

namespace {

constexpr int RECORDS = 485;
constexpr int SLOTS = 80;
constexpr uint16_t NO_RECORD = 0xFFFF;
// The most a question file can hold: 485 records of a 76-character question
// and four 39-character answers, each with its zero byte. A reader never
// reads further, so a huge file costs no more than a full one.
constexpr long FILE_MAX = long(RECORDS) * (77 + 4 * 40);

// The record held by each question slot of the board being dealt.
uint16_t slot_record[SLOTS];

// One record as read from a file, each string cut to its slot.
struct question_record {
    char question[77];
    char answer[4][40];
};

// Reads one zero-terminated string into dst (cap bytes with the zero byte).
// A longer string is cut to fit; the rest of it, up to its zero byte, is
// skipped. False when the file ends (or its budget of bytes runs out) before
// the zero byte.
bool read_string(FILE *f, char *dst, int cap, long &left) {
    int len = 0;
    uint8_t byte;
    while (left > 0 && fread(&byte, 1, 1, f) == 1) {
        left--;
        if (byte == 0) {
            dst[len] = 0;
            return true;
        }
        if (len < cap - 1) dst[len++] = char(byte);
    }
    dst[len] = 0;
    return false;
}

bool read_record(FILE *f, question_record &r, long &left) {
    if (!read_string(f, r.question, sizeof r.question, left)) return false;
    for (auto &a : r.answer)
        if (!read_string(f, a, sizeof a, left)) return false;
    return true;
}

FILE *open_question_file(const char *name, uint8_t error_code) {
    FILE *f;
    while ((f = plat_fopen(name, "r+b")) == nullptr) error_screen(error_code);
    return f;
}

// Reads a question file from its start, copying each complete record into
// the slots that hold it (shown texts, or spoken texts when speech is set).
// Returns the number of complete records, at most 485. A file without a
// single complete record counts as one that cannot be opened: its error
// screen, then a fresh try.
int read_question_file(const char *name, uint8_t error_code, bool speech) {
    for (;;) {
        FILE *f = open_question_file(name, error_code);
        int count = 0;
        long left = FILE_MAX;
        question_record r;
        while (count < RECORDS && read_record(f, r, left)) {
            for (int k = 0; k < SLOTS; k++) {
                if (slot_record[k] != count) continue;
                char *q = speech ? question_speech[k] : question_text[k];
                std::memcpy(q, r.question, sizeof r.question);
                for (int c = 0; c < 4; c++)
                    std::memcpy(speech ? answer_speech[c][k] : answer_text[c][k], r.answer[c],
                                sizeof r.answer[c]);
            }
            count++;
        }
        fclose(f);
        if (count > 0) return count;
        error_screen(error_code);
    }
}

// A short file: the slots whose record it lacks draw again among the records
// it has, all different while there are at least as many records as slots;
// with fewer, every record is used once before any is used twice.
void redraw_missing(int records) {
    uint8_t held[RECORDS] = {};
    int distinct = 0;
    for (int k = 0; k < SLOTS; k++) {
        if (slot_record[k] < records) {
            held[slot_record[k]] = 1;
            distinct++;
        } else {
            slot_record[k] = NO_RECORD;
        }
    }
    for (int k = 0; k < SLOTS; k++) {
        if (slot_record[k] != NO_RECORD) continue;
        int r = roll(records) - 1;
        if (distinct < records) {
            while (held[r]) r = roll(records) - 1;
            held[r] = 1;
            distinct++;
        }
        slot_record[k] = uint16_t(r);
    }
}

}  // namespace

// 1 to n: r = 0..32767 from the generator, step = 32767 div n, and the
// result is the smallest i >= 1 with r <= i * step, at most n.
int roll(int n) {
    if (n < 1) return 1;
    int r = next_random();
    int step = 32767 / n;
    int i = (r + step - 1) / step;
    if (i < 1) i = 1;
    if (i > n) i = n;
    return i;
}

void load_questions() {
    // Draw 80 different records.
    for (int k = 0; k < SLOTS; k++) {
        int r;
        bool again;
        do {
            r = roll(RECORDS) - 1;
            again = false;
            for (int j = 0; j < k; j++)
                if (slot_record[j] == r) again = true;
        } while (again);
        slot_record[k] = uint16_t(r);
    }

    // Slots start empty, so that no slot keeps a stale string whatever the
    // files hold.
    std::memset(question_text, 0, sizeof question_text);
    std::memset(answer_text, 0, sizeof answer_text);

    int records = read_question_file("ques.db", 4, false);
    if (records < RECORDS) {
        redraw_missing(records);
        // Read again for the records drawn anew; a file that shrank in the
        // meantime leaves at worst empty strings.
        std::memset(question_text, 0, sizeof question_text);
        std::memset(answer_text, 0, sizeof answer_text);
        read_question_file("ques.db", 4, false);
    }

    if (speech_present) {
        std::memset(question_speech, 0, sizeof question_speech);
        std::memset(answer_speech, 0, sizeof answer_speech);
        int spoken = read_question_file("quesph.db", 5, true);
        // A record missing from the spoken file is spoken as shown.
        for (int k = 0; k < SLOTS; k++) {
            if (slot_record[k] < spoken) continue;
            std::memcpy(question_speech[k], question_text[k], sizeof question_speech[k]);
            for (int c = 0; c < 4; c++)
                std::memcpy(answer_speech[c][k], answer_text[c][k], sizeof answer_speech[c][k]);
        }
    }
}
