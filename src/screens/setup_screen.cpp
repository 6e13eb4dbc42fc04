// The set-up form shown before every game: rounds, questions per round and
// up to four names, kept between games in playcfg.dat.
#include "screens/setup_screen.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/speech.h"
#include "state/game_state.h"

// The form as 44 one-character strings, each with its zero byte so that it can be drawn by itself:
// cells 0-1 hold the rounds, 2-3 the questions per round, then come four names of 10 cells from 4,
// 14, 24 and 34.
char setup_cell[44][2];

namespace {

const screen_pos setup_cell_pos[44] = {
    {456, 87},  {464, 87},  {472, 127}, {480, 127}, {352, 167}, {360, 167}, {368, 167}, {376, 167},
    {384, 167}, {392, 167}, {400, 167}, {408, 167}, {416, 167}, {424, 167}, {352, 207}, {360, 207},
    {368, 207}, {376, 207}, {384, 207}, {392, 207}, {400, 207}, {408, 207}, {416, 207}, {424, 207},
    {352, 247}, {360, 247}, {368, 247}, {376, 247}, {384, 247}, {392, 247}, {400, 247}, {408, 247},
    {416, 247}, {424, 247}, {352, 287}, {360, 287}, {368, 287}, {376, 287}, {384, 287}, {392, 287},
    {400, 287}, {408, 287}, {416, 287}, {424, 287},
};

// The first cell of each field, in rising order, which tell_field depends on. A field ends where
// the next one starts, the last at cell 44.
const int8_t setup_field_start[6] = {0, 2, 4, 14, 24, 34};

const char press_enter[] = "Press <ENTER> when finished.";
const char are_you_finished[] = "Are you finished (Y/N)?";

int8_t cur_cell;

bool is_field_start(int cell) {
    for (int8_t start : setup_field_start)
        if (start == cell) return true;
    return false;
}

// For the listening mode: the field under the cursor, what it holds and the
// cursor's place in it.
void tell_field() {
    // Searches from the last field down to the first start not beyond the cursor: cell 17 belongs
    // to field 3, which starts at 14, and is place 4 in it.
    int field = 5;
    while (field > 0 && cur_cell < setup_field_start[field]) field--;
    int start = setup_field_start[field], end = field == 5 ? 44 : setup_field_start[field + 1];
    char value[12] = {};
    // A zero byte from the file is told as a space, since it would otherwise end the string early.
    for (int c = start; c < end; c++) value[c - start] = setup_cell[c][0] ? setup_cell[c][0] : ' ';
    narrate_setup_field(field, value, cur_cell - start + 1);
}

// False while a playcfg.dat that is there could not be read in full: the
// player's set-up is kept rather than replaced.
bool setup_file_readable = true;

}  // namespace

void load_setup_form() {
    // Blanked first, so a missing or short file leaves spaces in the cells it does not fill.
    for (auto &cell : setup_cell) {
        cell[0] = ' ';
        cell[1] = 0;
    }
    FILE *f = plat_fopen("playcfg.dat", "rb");
    if (!f) {
        // No file at all counts as readable, so the first save can create one; a file that exists
        // but did not open blocks saving.
        setup_file_readable = !plat_file_exists("playcfg.dat");
        return;
    }
    setup_file_readable = true;
    for (auto &cell : setup_cell) {
        char c;
        if (std::fread(&c, 1, 1, f) != 1) {
            // The end of the file is no fault; a failing read is.
            setup_file_readable = !std::ferror(f);
            break;
        }
        cell[0] = c;
    }
    std::fclose(f);
}

void save_setup_form() {
    if (!setup_file_readable) return;
    uint8_t bytes[44];
    // One byte a cell without the zero bytes, in the order load_setup_form reads them.
    for (int i = 0; i < 44; i++) bytes[i] = uint8_t(setup_cell[i][0]);
    // Replaced through a temporary file, so a failed or interrupted save
    // leaves the last set-up whole. A failure is not reported.
    plat_replace_file("playcfg.dat", "w+b", bytes, sizeof bytes);
}

namespace {

int cell_digit(int cell) {
    char c = setup_cell[cell][0];
    // Anything but a digit counts as 0, as a cell loaded from the file can hold any byte.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

// A digit may stand in either cell: "7 " gives 7 through the early return, " 7" gives 10 * 0 + 7 =
// 7, and "25" gives 25. The most is 99, which fits the return type.
uint8_t setup_field_value(int first_cell) {
    int t = cell_digit(first_cell);
    if (setup_cell[first_cell + 1][0] == ' ') return uint8_t(t);
    return uint8_t(10 * t + cell_digit(first_cell + 1));
}

// Walks back to the second field start it meets, counting the cell it begins on. From 17 it meets
// 14, then 4; from 14 it counts 14 itself and also ends on 4. From 0 it wraps through 43 to 34.
int setup_cell_up(int cell) {
    int met = 0;
    for (;;) {
        if (is_field_start(cell) && ++met == 2) return cell;
        cell = cell == 0 ? 43 : cell - 1;
    }
}

int setup_cell_down(int cell) {
    // Steps off a field start first, or the search would end where it began. From 14 or 17 the
    // result is 24; from 36 it wraps to 0.
    if (is_field_start(cell)) cell = cell == 43 ? 0 : cell + 1;
    while (!is_field_start(cell)) cell = cell == 43 ? 0 : cell + 1;
    return cell;
}

namespace {

// A name field holds a name when any cell is neither a space nor a zero byte.
bool name_present(int p) {
    for (int k = 0; k < 10; k++) {
        char c = setup_cell[4 + 10 * p + k][0];
        if (c != ' ' && c != 0) return true;
    }
    return false;
}

}  // namespace

// Counts names from player 1 up to the first empty field, so with player 2 empty, names 3 and 4
// are ignored. At least one name must be present, as confirm_form makes sure: a count of 0 would
// turn last_player into 255.
void apply_setup_names() {
    int count = 0;
    while (count < 4 && name_present(count)) count++;
    last_player = uint8_t(count - 1);
    for (int p = 0; p < count; p++) {
        char name[11] = "";
        bool upper_seen = false;
        for (int k = 0; k < 10; k++) {
            char cell[2] = {setup_cell[4 + 10 * p + k][0], 0};
            // Only the first capital of a name is kept: "JOHN" becomes "John" and "MARY ANN"
            // becomes "Mary ann". Small letters are left as typed. The change is made in a copy,
            // so the form keeps the player's own spelling.
            if (cell[0] >= 'A' && cell[0] <= 'Z') {
                if (upper_seen) cell[0] = char(cell[0] + 32);
                upper_seen = true;
            }
            // A zero byte in a cell makes an empty string here and adds nothing, so the characters
            // around it close up.
            std::strcat(name, cell);
        }
        int len = int(std::strlen(name));
        while (len > 0 && name[len - 1] == ' ') name[--len] = 0;
        std::strcpy(player_name[p], name);
    }
}

namespace {

// Draws in the current colour: 15 shows the cell, 9 erases it. To erase, call it before the cell's
// content changes.
void draw_cell(int cell) {
    outtextxy(setup_cell_pos[cell].x, setup_cell_pos[cell].y, setup_cell[cell]);
}

// Leaves its colour set. After draw_cursor(9) the callers erase other text without a setcolor of
// their own.
void draw_cursor(int colour) {
    setcolor(colour);
    outtextxy(setup_cell_pos[cur_cell].x, setup_cell_pos[cur_cell].y + 1, "_");
}

void draw_form() {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
    ega_panel(168, 4, 21, 37, 0, 8);
    ega_panel(168, 40, 21, 37, 0, 8);
    ega_panel(152, 80, 21, 35, 0, 8);
    ega_panel(448, 80, 21, 4, 0, 8);
    ega_panel(136, 120, 21, 39, 0, 8);
    ega_panel(464, 120, 21, 4, 0, 8);
    for (int p = 0; p < 4; p++) {
        ega_panel(200, 160 + 40 * p, 21, 16, 0, 8);
        ega_panel(344, 160 + 40 * p, 21, 12, 0, 8);
    }
    ega_panel(200, 325, 21, 30, 0, 8);

    setcolor(15);
    prime_text();
    outtextxy(178, 11, "Complete the following information.");
    outtextxy(182, 47, "Use arrow keys to position cursor.");
    outtextxy(161, 87, "Number of rounds per game (1-50):");
    outtextxy(145, 127, "Number of questions per round (1-25):");
    outtextxy(209, 167, "Player 1 name:");
    outtextxy(209, 207, "Player 2 name:");
    outtextxy(209, 247, "Player 3 name:");
    outtextxy(209, 287, "Player 4 name:");
    // Uses the cells as loaded, so load_setup_form has to run before the form is drawn.
    for (int i = 0; i < 44; i++) draw_cell(i);
    outtextxy(210, 332, press_enter);
    speak(".");
    speak("Complete the following information.");
    speak("Use arrow keys to position cursor.");
    speak("press enter when finished.");
}

// Shows a failed check for 1.2 s, then puts the cursor on the given cell.
void report(int x, const char *shown, const char *spoken, const char *spoken2, int new_cell) {
    // Expects the cursor and the press_enter line to be erased already, as confirm_form does
    // before its checks; both are put back here.
    setcolor(15);
    outtextxy(x, 332, shown);
    speak(spoken);
    if (spoken2) speak(spoken2);
    plat_delay(1200);
    setcolor(9);
    outtextxy(x, 332, shown);
    setcolor(15);
    outtextxy(210, 332, press_enter);
    cur_cell = int8_t(new_cell);
    draw_cursor(15);
}

// Enter: asks for confirmation and checks the form. True when the form is
// confirmed and valid.
bool confirm_form() {
    draw_cursor(9);
    outtextxy(210, 332, press_enter);
    setcolor(15);
    outtextxy(230, 332, are_you_finished);
    speak("Are you finished?");
    int k;
    do k = get_key(1);
    while (!is_yes_key(k) && !is_no_key(k));
    setcolor(9);
    outtextxy(230, 332, are_you_finished);
    if (is_no_key(k)) {
        setcolor(15);
        outtextxy(210, 332, press_enter);
        draw_cursor(15);
        return false;
    }

    // The checks run in the order empty numbers, missing name, limits, and the first failure is
    // the one reported. The cursor goes to the field at fault, the rounds first when both numbers
    // are wrong.
    bool rounds_empty = setup_cell[0][0] == ' ' && setup_cell[1][0] == ' ';
    bool questions_empty = setup_cell[2][0] == ' ' && setup_cell[3][0] == ' ';
    if (rounds_empty || questions_empty) {
        report(226, "You must enter a number.", "You must enter a number.", nullptr,
               rounds_empty ? 0 : 2);
        return false;
    }
    // A field of zero bytes (from a damaged playcfg.dat) is as empty as one of
    // spaces: the game needs at least one player.
    if (!name_present(0)) {
        report(208, "You must enter Player 1 name", "You must enter Player 1 name", ".", 4);
        return false;
    }
    // Stored before the limits are checked. A rejected form leaves these values behind, but
    // setup_game does not return until a later pass has stored valid ones.
    num_rounds = setup_field_value(0);
    questions_per_round = setup_field_value(2);
    bool rounds_bad = num_rounds < 1 || num_rounds > 50;
    if (rounds_bad || questions_per_round < 1 || questions_per_round > 25) {
        report(222, "Limit exceeded - reenter.", "Limit exceeded, ree enter.", nullptr,
               rounds_bad ? 0 : 2);
        return false;
    }
    return true;
}

}  // namespace

void setup_game() {
    load_setup_form();
    draw_form();
    cur_cell = 0;
    draw_cursor(15);
    flush_keys();
    narrate_screen(narr_screen::setup);
    tell_field();

    for (;;) {
        while (!key_waiting()) {
        }
        int k = get_key(0);
        // One range test for the four arrows, which needs their codes to lie together with left
        // first and down last.
        if (k >= KEY_LEFT && k <= KEY_DOWN) {
            draw_cursor(9);
            if (k == KEY_LEFT)
                cur_cell = int8_t(cur_cell == 0 ? 43 : cur_cell - 1);
            else if (k == KEY_RIGHT)
                cur_cell = int8_t(cur_cell == 43 ? 0 : cur_cell + 1);
            else if (k == KEY_UP)
                cur_cell = int8_t(setup_cell_up(cur_cell));
            else
                cur_cell = int8_t(setup_cell_down(cur_cell));
            draw_cursor(15);
            tell_field();
        } else if (k == KEY_BACKSPACE) {
            draw_cursor(9);
            cur_cell = int8_t(cur_cell == 0 ? 43 : cur_cell - 1);
            // The character is erased in colour 9 while the cell still holds it, and only then
            // replaced by a space. Backspace crosses fields: from cell 4 it clears cell 3, and
            // from 0 it wraps to 43.
            draw_cell(cur_cell);
            setup_cell[cur_cell][0] = ' ';
            draw_cursor(15);
            tell_field();
        } else if (k == KEY_ENTER) {
            if (confirm_form()) break;
        } else if (k >= 0 && k <= 94) {
            // Character keys are ASCII less 32, so 0 is the space and 16 to 25 are the digits. The
            // four number cells take nothing else; a refused key leaves the cursor where it is.
            bool digit_or_space = k == 0 || (k >= '0' - 32 && k <= '9' - 32);
            if (cur_cell < 4 && !digit_or_space) continue;
            draw_cursor(9);
            draw_cell(cur_cell);
            setcolor(15);
            setup_cell[cur_cell][0] = char_str[k][0];
            draw_cell(cur_cell);
            cur_cell = int8_t(cur_cell == 43 ? 0 : cur_cell + 1);
            draw_cursor(15);
        }
    }

    // Reached only with a confirmed and valid form, so a rejected one never replaces the saved
    // set-up.
    save_setup_form();
    apply_setup_names();
}
