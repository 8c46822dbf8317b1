#!/usr/bin/env bash
# Installs every Debian package the console, its tests and its tools need.
# Safe to run again: packages already present are skipped by apt.
set -euo pipefail

packages=(
    # the build
    build-essential cmake pkg-config ninja-build ccache
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-svg-dev qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev
    firebird-dev libfbclient2 firebird3.0-server-core
    libcurl4-openssl-dev libxlsxwriter-dev libxss-dev libxcb1-dev
    fonts-dejavu-core fonts-liberation2
    # the Debian package and its check: cpack's dpkg-shlibdeps (dpkg-dev) asks file(1) what each binary is;
    # desktop-file-validate, appstreamcli
    dpkg-dev file desktop-file-utils appstream
    # what the console, the tests and the benchmarks run: isql-fb, xvfb-run, ping, pdftotext/pdftoppm,
    # xlsx2csv, unzip; the Firebird server program that tests start on a private root and port
    firebird3.0-utils xvfb xauth iputils-ping poppler-utils xlsx2csv unzip firebird3.0-server
    # what the console needs at run time beyond its libraries: Qt's own texts (file and print dialogs, the
    # text fields' menus) in the language file's language, and xdg-open for help pages, attachments, reports
    qt6-translations-l10n xdg-utils
)

# tools/install-deps.sh --look adds what a developer needs to look at the console as a user would: a window
# manager with a tray, screenshots, keyboard input from a script, and the accessibility bus a screen reader
# listens to. Neither the build nor the tests need them.
if [ "${1:-}" = "--look" ]; then
    packages+=(icewm x11-apps x11-utils xdotool imagemagick at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    # Installing firebird3.0-server would start the system's own Firebird (port 3050 on every address):
    # services are kept from starting during the install by a policy-rc.d of our own, unless one is there.
    policy=/usr/sbin/policy-rc.d
    if [ ! -e "$policy" ]; then
        trap '$SUDO rm -f "$policy"' EXIT
        printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
        $SUDO chmod 755 "$policy"
    fi
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
    # nor does it start with the machine
    if [[ " ${missing[*]} " == *" firebird3.0-server "* ]]; then
        $SUDO update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
    fi
fi
