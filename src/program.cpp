// The game program's outermost control: start-up, the loop of games (set-up,
// a game, the bonus round and the hall of fame) and the normal shutdown.
#include "board/turn_flow.h"
#include "platform/platform.h"
#include "screens/bonus_round.h"
#include "screens/hall_of_fame.h"
#include "screens/setup_screen.h"
#include "screens/title_screen.h"
#include "services/narration.h"
#include "services/sound.h"
#include "services/startup.h"
#include "state/game_state.h"

int game_main() {
    init_program();
    narration_start();
    plat_key_owner(KEY_OWNER_ANYONE);
    title_screen();
    if (tune_installed == 1) restore_tick_vector();
    int result = 1;
    while (result >= 1) {
        plat_key_owner(0);
        setup_game();
        result = play_game();
        if (result == 1) {
            bonus_round();
            plat_key_owner(0);
            result = hall_of_fame();
        }
    }
    restore_critical_vector();
    set_video_mode(3);
    plat_port61_write(speaker_port_saved & 0xFC);
    plat_exit(0);
}
