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
