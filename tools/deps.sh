# Sourced by ./play and ./test: makes sure the Debian packages the build needs
# are there. As root it installs what is missing; otherwise it prints the
# apt-get line and stops.
QUADREL_PACKAGES="cmake g++ make pkg-config libsdl2-dev libespeak-ng-dev espeak-ng-data libpng-dev libzip-dev libgtest-dev nlohmann-json3-dev"

# install_missing [APT OPTIONS --] PACKAGE...: the packages not installed yet
# (npm counts when the command is there: it comes with NodeSource's nodejs
# and as its own package with Debian's).
install_missing() {
    local options=() missing=() p
    if [[ " $* " == *" -- "* ]]; then
        while [ "$1" != -- ]; do options+=("$1"); shift; done
        shift
    fi
    for p in "$@"; do
        if [ "$p" = npm ]; then
            command -v npm >/dev/null 2>&1 || missing+=(npm)
            continue
        fi
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${options[@]}" "${missing[@]}"
    else
        echo "These packages are missing. Install them with:"
        echo "  sudo apt-get install -y ${options[*]:+${options[*]} }${missing[*]}"
        exit 1
    fi
}

ensure_packages() {
    # shellcheck disable=SC2086
    install_missing $QUADREL_PACKAGES "$@"
}

# The browsers the page's tests play in: Chromium, and Firefox ESR as the
# second engine (driven over WebDriver BiDi).
QUADREL_WEB_BROWSERS="chromium firefox-esr"

# The web build (./play web) and its browser tests (./test): Debian's
# emscripten, node, npm and the browsers, without their recommended packages
# (they would bring a whole desktop).
ensure_web_packages() {
    install_missing --no-install-recommends -- "$@"
}
