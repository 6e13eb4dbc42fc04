#!/bin/bash
# The window backend as a player meets it, under Xvfb (software OpenGL),
# against DOSBox running a DOS program that polls the keyboard as the game's
# prompts did (INT 21h function 0Bh in a loop). Prints one line per figure.
#
#   bench/window_bench.sh [BUILD_DIR] [idle|installer|title|cursor|question|startup|all]
#
# BUILD_DIR defaults to build-bench (a Release build with the game's data in
# BUILD_DIR/game, and the installer for "installer"). Needs xvfb, xdotool and dosbox (apt-get install xvfb
# xdotool dosbox). CPU is the whole process, all threads: utime + stime from
# /proc/PID/stat over the measured span.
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

if [ "$what" = cursor ] || [ "$what" = question ] || [ "$what" = all ]; then
    # A fixed seed, so the stopped cursor's square is the same in every run.
    start_game --seed 7
    sleep 2
    press space       # the title cut short
    sleep 5
    # One round, one question, one player "Al"; Enter, then Y confirms. The
    # game screen, the board sweep, then the jumping cursor.
    rm -f "$gamedir/playcfg.dat.bench"
    [ -f "$gamedir/playcfg.dat" ] && mv "$gamedir/playcfg.dat" "$gamedir/playcfg.dat.bench"
    xdotool type --delay 150 1
    xdotool key Down
    xdotool type 1
    xdotool key Down
    xdotool type Al
    sleep 0.5
    press Return
    sleep 1.5
    press y
    sleep 8
    [ -n "${SHOT:-}" ] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$SHOT"
    g=$(cpu "$gpid" "$span")
    stop_game
    rm -f "$gamedir/playcfg.dat"
    [ -f "$gamedir/playcfg.dat.bench" ] && mv "$gamedir/playcfg.dat.bench" "$gamedir/playcfg.dat"
    echo "the jumping cursor: game $g % of a core"
    if [ "$what" = question ] || [ "$what" = all ]; then
        # Stop the cursor: the square's question waits for Y or N against
        # its 20-second clock (redrawn and blipped every second).
        start_game --seed 7
        sleep 2
        press space
        sleep 5
        rm -f "$gamedir/playcfg.dat.bench"
        [ -f "$gamedir/playcfg.dat" ] && mv "$gamedir/playcfg.dat" "$gamedir/playcfg.dat.bench"
        xdotool type --delay 150 1
        xdotool key Down
        xdotool type 1
        xdotool key Down
        xdotool type Al
        sleep 0.5
        press Return
        sleep 1.5
        press y
        sleep 8
        press space
        sleep 4
        [ -n "${QSHOT:-}" ] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$QSHOT"
        declare -A before
        for t in /proc/$gpid/task/*; do before[$t]=$(awk '{print $14 + $15}' "$t/stat"); done
        g=$(cpu "$gpid" "$span")
        threads=""
        for t in /proc/$gpid/task/*; do
            [ -n "${before[$t]:-}" ] || continue
            used=$(($(awk '{print $14 + $15}' "$t/stat") - ${before[$t]}))
            threads+=" $(cat "$t/comm"):$(awk -v u="$used" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.2f", 100 * u / hz / s }')"
        done
        stop_game
        rm -f "$gamedir/playcfg.dat"
        [ -f "$gamedir/playcfg.dat.bench" ] && mv "$gamedir/playcfg.dat.bench" "$gamedir/playcfg.dat"
        echo "idle at a question (its clock running): game $g % of a core (threads:$threads)"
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
