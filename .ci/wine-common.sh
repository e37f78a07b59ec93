# Shared by .ci/mingw and .ci/wine-installer (sourced): packages, and Wine prefixes of our own.
# Debian's wine64 runs 64-bit Windows programs without i386 multiarch.

ci_sudo=""
[ "$(id -u)" -ne 0 ] && ci_sudo=sudo

# Installs the packages that are missing; nothing when all are there. Waits for a dpkg lock
# that another job holds instead of failing on it.
apt_install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    $ci_sudo "${apt[@]}" update -qq
    $ci_sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

wine_packages=(wine wine64)

# No display: the programs run here are silent and open no window, and none of Wine's own
# dialogs (the Mono and Gecko offers) may wait for a click. Mono and Gecko are not wanted.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

# wine_prefix DIR: a fresh 64-bit prefix in DIR, made and ready.
wine_prefix() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || { echo "wineboot failed in $WINEPREFIX" >&2; return 1; }
    wineserver -w
}

# Runs a Windows program (or a command of Wine's) in the prefix and waits until every process
# it started has ended, so that nothing still runs or holds the registry when we look.
# Wine's own complaints (no wine32, no display for the hidden window of a silent installer) go
# to a log that is shown when the program fails.
wine_run() {
    local rc=0 log
    log=$(mktemp)
    wine "$@" 2>"$log" || rc=$?
    wineserver -w
    [ $rc -eq 0 ] || cat "$log" >&2
    rm -f "$log"
    return $rc
}

# The prefix's registry as text (HKLM or HKCU), for comparisons.
wine_reg_export() {
    local out=$2
    rm -f "$out"
    wine reg export "$1" "$(winepath -w "$out")" /y >/dev/null 2>&1
    wineserver -w
    # reg export writes UTF-16 with CR LF.
    iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' >"$out.txt"
    mv "$out.txt" "$out"
}

wine_end() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
}
