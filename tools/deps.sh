# Sourced by ./play and ./test: makes sure the Debian packages the build needs
# are there. As root it installs what is missing; otherwise it prints the
# apt-get line and stops.
QUADREL_PACKAGES="cmake g++ make pkg-config libsdl2-dev libespeak-ng-dev espeak-ng-data libpng-dev libgtest-dev"

ensure_packages() {
    local missing=() p
    for p in $QUADREL_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${missing[@]}"
    else
        echo "These packages are missing. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
}

# The web build (./play web) and its browser tests (./test): Debian's
# emscripten, node, npm and Chromium, without their recommended packages (they
# would bring a whole desktop). npm comes with NodeSource's nodejs and as its
# own package with Debian's, so it is looked for as a command.
ensure_web_packages() {
    local missing=() p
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
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "These packages are missing. Install them with:"
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
        exit 1
    fi
}
