#!/usr/bin/env bash
# Installs what is missing, builds, creates the embedded demo database in the program folder
# (build/program/mainbase.fdb) on the first run, and starts the console on it.
# Sign in as "Администратор" with login admin and password admin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
program=$PWD/build/program
export FIREBIRD=$PWD/build/fbroot

if [ ! -f "$program/mainbase.fdb" ]; then
    "$program/bwdb" create "$program/mainbase.fdb" --demo
fi
# The database is on this computer: the program folder is the database location. The settings are
# repaired on every start, so a settings.ini left by another start never keeps the demo from its database.
bash tools/dev/demo-settings.sh "$program"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the console runs on Qt's offscreen platform (use xvfb-run to see it)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
# The console reads its installed version from ver_bw.ini in the current directory.
cd "$program"
exec "$program/brindlewick"
