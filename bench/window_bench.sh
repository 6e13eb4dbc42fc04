#!/bin/bash
# The window backend as a player meets it, under Xvfb (software OpenGL),
# against DOSBox running a DOS program that polls the keyboard as the game's
# prompts did (INT 21h function 0Bh in a loop). Prints one line per figure.
#
#   [BEFORE=OLD_BUILD_DIR] bench/window_bench.sh [BUILD_DIR] [idle|installer|title|cursor|question|startup|prompts|animations|all]
#
# BUILD_DIR defaults to build-bench (a Release build with the game's data in
# BUILD_DIR/game, and the installer for "installer"). Needs xvfb, xdotool and dosbox (apt-get install xvfb
# xdotool dosbox). CPU is the whole process, all threads: utime + stime from
# /proc/PID/stat over the measured span. "prompts" and "animations" play one
# game to its end (both from the same game, so "all" plays it once) and need
# /usr/bin/python3 with Pillow; with BEFORE set, the same game is played on
# that build too, for its figures beside these. "startup" runs the game inside
# a session bus of its own, as on a desktop; NOBUS=1 leaves the bus out.
set -u
build=${1:-build-bench}
what=${2:-all}
game=$(cd "$build" && pwd)/src/platform/sdl/quadrel
gamedir=$(cd "$build/game" && pwd)
span=${SPAN:-10}
tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "window_bench: $tool is missing (apt-get install xvfb xdotool)"; exit 1; }
done
[ -x "$game" ] || { echo "window_bench: no game at $game (cmake --build $build --target quadrel game_files)"; exit 1; }

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$tmp/display")
export SDL_AUDIODRIVER=dummy
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# cpu PID SECONDS: percent of one core used by the whole process
cpu() {
    local a b t0 t1
    a=$(ticks "$1"); t0=$(date +%s.%N)
    sleep "$2"
    b=$(ticks "$1"); t1=$(date +%s.%N)
    awk -v a="$a" -v b="$b" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        'BEGIN { printf "%.2f", 100 * (b - a) / hz / (t1 - t0) }'
}
ratio() { awk -v g="$1" -v d="$2" 'BEGIN { printf "%.3f", g / d }'; }

# Per-thread CPU: mark PID, then spent PID sets spent to "TOTAL % (threads:
# NAME % ...)", and spent_pct, spent_s, spent_ms, for the span since the
# mark. A thread started since the mark is "(new)"; one that ended is in
# the total only (the audio device's thread ends a quarter second after the last
# sound and starts again with the next).
declare -A mark_ticks
mark() {
    mark_ticks=()
    for t in /proc/$1/task/*; do
        mark_ticks[${t##*/}]=$(awk '{print $14 + $15}' "$t/stat" 2>/dev/null) || unset "mark_ticks[${t##*/}]"
    done
    mark_all=$(ticks "$1")
    mark_t0=$(date +%s.%N)
}
spent() {
    local now t tid used name threads=""
    now=$(date +%s.%N)
    spent_s=$(awk -v a="$mark_t0" -v b="$now" 'BEGIN { printf "%.2f", b - a }')
    used=$(($(ticks "$1") - mark_all))
    spent_ms=$((used * 1000 / hz))
    spent_pct=$(awk -v u="$used" -v hz="$hz" -v s="$spent_s" 'BEGIN { printf "%.2f", 100 * u / hz / s }')
    for t in /proc/$1/task/*; do
        tid=${t##*/}
        # (a thread may end between the listing and the reading)
        used=$(awk '{print $14 + $15}' "$t/stat" 2>/dev/null) || continue
        used=$((used - ${mark_ticks[$tid]:-0}))
        name=$(cat "$t/comm" 2>/dev/null) || continue
        [ "$tid" = "$1" ] && name=main
        [ -n "${mark_ticks[$tid]:-}" ] || name="$name(new)"
        [ "$used" -gt 0 ] || [ "$name" = main ] || continue
        threads+=" $name $(awk -v u="$used" -v hz="$hz" -v s="$spent_s" 'BEGIN { printf "%.2f", 100 * u / hz / s }')"
    done
    spent="$spent_pct % (threads:${threads:- none})"
}

start_game() {
    (cd "$gamedir" && exec "$game" "$@" >"$tmp/game.out" 2>&1) &
    gpid=$!
    pids+=($gpid)
    xdotool search --sync --classname quadrel >/dev/null
}
stop_game() { kill "$gpid" 2>/dev/null; wait "$gpid" 2>/dev/null; }
press() {
    xdotool mousemove 640 512
    xdotool key "$1"
}

dosbox_poll() {
    command -v dosbox >/dev/null || { echo "window_bench: dosbox is missing (apt-get install dosbox)"; return 1; }
    # mov ah,0Bh / int 21h / or al,al / jz back to the int / ret
    printf '\xb4\x0b\xcd\x21\x08\xc0\x74\xf8\xc3' >"$tmp/POLL.COM"
    (cd "$tmp" && exec dosbox -conf "$tmp/dosbox.conf" -c "mount c $tmp" -c "c:" -c "poll.com" \
        >"$tmp/dosbox.out" 2>&1) &
    dpid=$!
    pids+=($dpid)
    sleep 4
    if ! kill -0 "$dpid" 2>/dev/null; then
        echo "window_bench: dosbox did not start:" >&2
        cat "$tmp/dosbox.out" >&2
        return 1
    fi
    echo "$(cpu $dpid "$span")"
    kill "$dpid" 2>/dev/null; wait "$dpid" 2>/dev/null
}

if [ "$what" = idle ] || [ "$what" = all ]; then
    start_game
    sleep 2
    press space       # cuts the title short at the end of its pause
    sleep 5           # the set-up form waits for keys
    g=$(cpu "$gpid" "$span")
    stop_game
    d=$(dosbox_poll)
    echo "idle at the set-up form: game $g % of a core, DOSBox polling $d %, ratio $(ratio "$g" "$d")"
fi

if [ "$what" = installer ] || [ "$what" = all ]; then
    inst=$(cd "$build" && pwd)/install/install
    mkdir -p "$tmp/a" "$tmp/c"
    # A terminal for the installer (script), its keyboard a pipe that stays
    # silent: it waits at its first question.
    (cd "$tmp/a" && sleep $((span + 6)) | QUADREL_DRIVES="A=$tmp/a;C=$tmp/c" \
        script -qfc "$inst" /dev/null >"$tmp/install.out" 2>&1) &
    sleep 3
    ipid=$(pgrep -n -f "^$inst\$")
    i=$(cpu "$ipid" "$span")
    kill "$ipid" 2>/dev/null
    echo "idle at the installer's first question: installer $i % of a core"
fi

if [ "$what" = title ] || [ "$what" = all ]; then
    start_game
    sleep 1
    g=$(cpu "$gpid" 12)    # the opening pictures, the colour run and three more
    stop_game
    echo "title screen, its first 13 s: game $g % of a core"
fi

# One round, one question, one player "Al", a fixed seed: the game screen,
# the board sweep, then the jumping cursor. The saved set-up is kept aside
# until restore_setup.
to_the_cursor() {
    start_game --seed 7
    sleep 2
    press space       # the title cut short
    sleep 5
    rm -f "$gamedir/playcfg.dat.bench"
    [ -f "$gamedir/playcfg.dat" ] && mv "$gamedir/playcfg.dat" "$gamedir/playcfg.dat.bench"
    xdotool type --delay 150 1
    xdotool key Down
    xdotool type 1
    xdotool key Down
    xdotool type Al
    sleep 0.5
    press Return      # then Y confirms
    sleep 1.5
    press y
    sleep 8
}
restore_setup() {
    rm -f "$gamedir/playcfg.dat"
    [ -f "$gamedir/playcfg.dat.bench" ] && mv "$gamedir/playcfg.dat.bench" "$gamedir/playcfg.dat"
}

if [ "$what" = cursor ] || [ "$what" = question ] || [ "$what" = all ]; then
    to_the_cursor
    [ -n "${SHOT:-}" ] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$SHOT"
    g=$(cpu "$gpid" "$span")
    stop_game
    restore_setup
    echo "the jumping cursor: game $g % of a core"
    if [ "$what" = question ] || [ "$what" = all ]; then
        # Stop the cursor: the square's question waits for Y or N against
        # its 20-second clock (redrawn and blipped every second).
        to_the_cursor
        press space
        sleep 4
        [ -n "${QSHOT:-}" ] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$QSHOT"
        mark "$gpid"
        sleep "$span"
        spent "$gpid"
        stop_game
        restore_setup
        echo "idle at a question (its clock running): game $spent"
    fi
fi

if [ "$what" = startup ] || [ "$what" = all ]; then
    runs=()
    cpus=()
    # As a player runs it: Xlib keeps no compose cache for root, so as root
    # the game runs as user nobody, with a home of its own. The first run
    # (which fills the game's compose cache) is not counted.
    as_player=()
    if [ "$(id -u)" -eq 0 ]; then
        mkdir -p "$tmp/home" && chown nobody "$tmp/home" && chmod 755 "$tmp" &&
            as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$tmp/home")
    fi
    # A desktop session has a session bus, which SDL joins at start-up;
    # without one, libdbus forks to look for a bus to launch.
    bus=()
    if command -v dbus-daemon >/dev/null && [ -z "${NOBUS:-}" ]; then
        address=$("${as_player[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1 |
            tr '\n' ' ')
        set -- $address
        if [ -n "${2:-}" ]; then
            pids+=("$2")
            bus=(env DBUS_SESSION_BUS_ADDRESS="$1")
        fi
    fi
    # The clock starts in the shell that then becomes the game: the time
    # from exec to the first frame.
    launch='echo "exec at ${EPOCHREALTIME/./}000" >&2; exec "$0"'
    (cd "$gamedir" && QUADREL_REPORT_FIRST_FRAME=1 timeout 2 "${as_player[@]}" "${bus[@]}" \
        bash -c "$launch" "$game" >/dev/null 2>&1)
    for _ in 1 2 3 4 5 6 7; do
        (cd "$gamedir" && QUADREL_REPORT_FIRST_FRAME=1 exec "${as_player[@]}" "${bus[@]}" \
            bash -c "$launch" "$game" >"$tmp/game.out" 2>"$tmp/game.err") &
        gpid=$!
        for _ in $(seq 100); do grep -q 'first frame' "$tmp/game.err" && break; sleep 0.05; done
        t0=$(awk '/^exec at/ {print $3}' "$tmp/game.err")
        t1=$(awk '/first frame/ {print $NF}' "$tmp/game.err")
        cpus+=($(awk '/first frame/ && NF >= 14 {print $(NF-5) "/" $(NF-13)}' "$tmp/game.err"))
        stop_game
        runs+=($(( (t1 - t0) / 1000000 )))
        sleep 0.5
    done
    sorted=$(printf '%s\n' "${runs[@]}" | sort -n | tr '\n' ' ')
    echo "start-up, exec to the first frame presented (ms, 7 runs sorted): $sorted(median $(printf '%s\n' "${runs[@]}" | sort -n | sed -n 4p); load $(cut -d' ' -f1 /proc/loadavg))"
    [ ${#cpus[@]} -gt 0 ] && [ -n "${cpus[0]}" ] &&
        echo "  CPU time of the game until then, all threads / the game's thread (ms, same runs in order): ${cpus[*]}"
fi

# ---- every prompt of a game, and its animations ----------------------------
# One game played to its end in the window, its screens recognised by the
# white text on the prompt lines (the first lit column of a line, read from
# the window with Pillow), so that no key is typed before its prompt is up:
# the form confirmed, F1 at the jumping cursor, the picture puzzle solved
# (the board covered anew), F1 again and a wrong answer, which ends the
# turn, the game and leads to the bonus round, 25 squares picked and opened
# (with a sparkle round each that hides a letter), both bonus puzzles
# missed, the hall of fame. The game plays a copy of its data whose board
# pictures all answer "lion", so the puzzle is solved whatever board was
# dealt; the set-up saved there is one round, one question, player "Al".
# The same for the build before the idle work when BEFORE=ITS_BUILD_DIR is
# set (it has no --seed: its boards come from the clock, which this drive
# does not depend on).
if [ "$what" = prompts ] || [ "$what" = animations ] || [ "$what" = all ]; then
    py=/usr/bin/python3
    "$py" -c 'from PIL import ImageGrab' 2>/dev/null ||
        { echo "window_bench: $py with Pillow is missing (apt-get install python3-pil)"; exit 1; }
    cat >"$tmp/prepare.py" <<'PY'
# prepare.py FROM TO: the data files of FROM copied to TO, every board
# picture of picture.ndx answering "lion"; playcfg.dat: 1 round, 1 question, Al.
import os, shutil, sys
src, dst = sys.argv[1:3]
os.makedirs(dst, exist_ok=True)
for name in os.listdir(src):
    shutil.copy(os.path.join(src, name), dst)
index = open(os.path.join(src, "picture.ndx"), "rb").read()
out, i = bytearray(), 0
for entry in range(40):  # two codes, the answer and its zero byte, a length
    end = index.index(b"\0", i + 2)
    answer = index[i + 2:end] if entry == 0 else b"lion"
    out += index[i:i + 2] + answer + b"\0" + index[end + 1:end + 3]
    i = end + 3
open(os.path.join(dst, "picture.ndx"), "wb").write(bytes(out) + index[i:])
open(os.path.join(dst, "playcfg.dat"), "wb").write(b"1 1 Al".ljust(44, b" "))
PY
    cat >"$tmp/see.py" <<'PY'
# see.py X Y W H LINE COLUMN [TIMEOUT]: waits until the text line at row
# LINE of the game's 640 x 350 screen, in the window at X Y of size W x H,
# shows white text that starts at COLUMN (within 4 pixels): the prompt put
# there. Exit status 1 with what it saw at the timeout (default 30 s).
import sys, time
from PIL import ImageGrab, ImageChops
x, y, w, h, line = (int(a) for a in sys.argv[1:6])
want = int(sys.argv[6])
end = time.time() + (float(sys.argv[7]) if len(sys.argv) > 7 else 30)
top, bottom = y + line * h // 350, y + (line + 8) * h // 350 + 1
while True:
    r, g, b = ImageGrab.grab(bbox=(x, top, x + w, bottom)).convert("RGB").split()
    white = ImageChops.darker(r, ImageChops.darker(g, b)).point(lambda v: 255 if v > 200 else 0)
    box = white.getbbox()
    first = None if box is None else box[0] * 640 // w
    if first is not None and 0 <= first - want <= 4:
        sys.exit(0)
    if time.time() > end:
        seen = "no text" if first is None else f"text from x {first}"
        sys.exit(f"line {line}: {seen}, wanted {want}")
    time.sleep(0.2)
PY

    # play_through LABEL GAME: one game to its end; the figures go into fig.
    declare -A fig
    play_through() {
        local label=$1 exe=$2 X Y WIDTH HEIGHT WINDOW SCREEN wid
        local play="$tmp/play-$label"
        rm -rf "$play"
        "$py" "$tmp/prepare.py" "$(dirname "$exe")/../../../game" "$play" || return 1
        (cd "$play" && exec "$exe" --seed 7 >"$tmp/game.out" 2>&1) &
        gpid=$!
        pids+=($gpid)
        wid=$(xdotool search --sync --classname quadrel | head -1)
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        see() { "$py" "$tmp/see.py" "$X" "$Y" "$WIDTH" "$HEIGHT" "$@" || { stop_game; return 1; }; }
        idle_at() {  # idle_at NAME [S]: S (4) seconds for the prompt's speech, then 10 s of waiting
            sleep "${2:-4}"
            mark "$gpid"
            sleep "$span"
            spent "$gpid"
            fig[$label:$1]=$spent
        }
        sleep 2
        press space                        # the title, cut short
        see 335 210 40 || return 1         # the form: "Press <ENTER> when finished."
        sleep 1
        press Return
        see 332 230 5 || return 1          # "Are you finished (Y/N)?"
        idle_at finished
        # The game screen: its board sweep, the board dealt, the cursor.
        mark "$gpid"
        press y
        sleep 1
        spent "$gpid"
        fig[$label:sweep]=$spent
        fig[$label:sweep_ms]=$spent_ms
        see 333 220 10 || return 1         # the cursor's "Press any key to continue."
        sleep 3
        press F1
        see 333 136 5 || return 1          # "Do you want to solve the PICTURE puzzle (Y/N)?"
        idle_at offer
        press y
        see 333 164 5 || return 1          # "Enter the answer to the picture puzzle."
        idle_at answer                     # 14 s of its 30-second clock
        xdotool type --delay 150 lion
        press Return
        see 333 180 5 || return 1          # "Congratulations.  You are correct."
        # The next board: "Setting up game board # 2" stays up while its 100
        # squares are covered one by one (108 ms each). The first 3 s, with
        # the speech of that line, are not counted.
        see 309 224 10 || return 1
        sleep 3
        mark "$gpid"
        sleep 6
        spent "$gpid"
        fig[$label:covering]=$spent
        see 309 224 0.1 || { echo "window_bench: the covering ended inside the measured span" >&2; return 1; }
        see 333 220 20 || return 1         # the cursor again
        sleep 1
        press F1
        see 333 136 5 || return 1
        press y
        see 333 164 5 || return 1
        xdotool type --delay 150 x
        press Return                       # wrong: the turn and the game end
        see 333 228 10 || return 1         # the bonus round's "Press any key to begin."
        idle_at begin 8
        press space
        see 333 176 10 || return 1         # the bonus board: 'Press "X" to select/deselect square.'
        idle_at bonus 9
        # Squares 41 to 65 (the box starts on square 45).
        local keys=(Left Left Left Left x) i
        for i in $(seq 24); do
            if [ $((i % 10)) = 0 ]; then keys+=(Down Left Left Left Left Left Left Left Left Left x)
            else keys+=(Right x); fi
        done
        xdotool mousemove 640 512
        xdotool key --delay 60 "${keys[@]}"
        see 333 140 10 || return 1         # "Are you satisfied with your selections (Y/N)?"
        idle_at satisfied
        # The opening: a sparkle round (2.6 s) at each chosen square with a
        # letter, until "Enter the answer to the fill-in puzzle." comes up.
        mark "$gpid"
        press y
        see 333 164 120 || return 1
        spent "$gpid"
        fig[$label:sparkle]=$spent
        fig[$label:sparkle_s]=$spent_s
        if awk -v s="$spent_s" 'BEGIN { exit !(s < 1.5) }'; then
            echo "window_bench: no letter under the squares picked" >&2
            stop_game
            return 1
        fi
        xdotool type --delay 150 x
        press Return
        see 333 212 5 || return 1          # "Sorry.  You are incorrect."
        see 333 164 10 || return 1         # the picture puzzle's answer
        xdotool type --delay 150 x
        press Return
        see 333 212 5 || return 1
        see 335 24 15 || return 1          # the hall of fame: "Thanks for playing.  Press <ENTER> ..."
        idle_at end 8                      # its speech is long
        press Escape                       # the game ends
        sleep 1
        stop_game
    }

    labels=(after)
    # A game that strays (a key lost, a screen not recognised) is played again.
    play_through after "$game" || play_through after "$game" ||
        { echo "window_bench: this build's game did not reach every prompt" >&2; exit 1; }
    if [ -n "${BEFORE:-}" ]; then
        before_game=$(cd "$BEFORE" && pwd)/src/platform/sdl/quadrel
        if play_through before "$before_game" || play_through before "$before_game"; then
            labels+=(before)
        else
            echo "window_bench: the build before did not reach every prompt" >&2
        fi
    fi
    d=$(dosbox_poll)
fi

if [ "$what" = prompts ] || [ "$what" = all ]; then
    for p in "finished:Are you finished (Y/N)? (the set-up form)" \
        "offer:the picture puzzle's offer (Y/N)" \
        "answer:typing the picture puzzle's answer (its 30-second clock running)" \
        "begin:the bonus round's \"Press any key to begin.\"" \
        "bonus:the bonus board, waiting for squares to be picked" \
        "satisfied:the bonus board's \"Are you satisfied (Y/N)?\"" \
        "end:the hall of fame and its end prompt (Enter plays again)"; do
        key=${p%%:*}
        for l in "${labels[@]}"; do
            g=${fig[$l:$key]}
            echo "$l: idle at ${p#*:}: game $g; DOSBox polling $d %, ratio $(ratio "${g%% *}" "$d")"
        done
    done
fi

if [ "$what" = animations ] || [ "$what" = all ]; then
    for l in "${labels[@]}"; do
        echo "$l: the game screen coming up (its board sweep, the board dealt, the cursor started), first second: ${fig[$l:sweep]}, ${fig[$l:sweep_ms]} ms"
        echo "$l: the next board covered square by square (6 s of its 10.8 s): ${fig[$l:covering]}"
        echo "$l: the bonus board opened (a 2.6 s sparkle round per letter, about $(awk -v s="${fig[$l:sparkle_s]}" 'BEGIN { printf "%.0f", s / 2.7 }') here, in ${fig[$l:sparkle_s]} s): ${fig[$l:sparkle]}"
    done
fi
