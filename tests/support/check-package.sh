#!/usr/bin/env bash
# Builds the Debian package in the build folder given, installs it into a scratch root with dpkg and
# checks what a desktop expects of it: the program folder, the launcher, the icons, the metainfo.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
cd "$build"
rm -f brindlewick_*.deb
if ! cpack -G DEB > cpack.log 2>&1; then
    cat cpack.log >&2
    exit 1
fi
deb=$(ls brindlewick_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" > dpkg.log 2>&1 || { cat dpkg.log >&2; exit 1; }

fail=0
need() {
    if [ ! -e "$root/$1" ]; then
        echo "missing from the package: /$1" >&2
        fail=1
    fi
}
for f in opt/brindlewick/brindlewick opt/brindlewick/bwdb opt/brindlewick/first.ini \
         opt/brindlewick/lang/russian.ini opt/brindlewick/lang/english.ini opt/brindlewick/sounds/1.wav \
         opt/brindlewick/help/index.html opt/brindlewick/help/index.en.html usr/share/applications/brindlewick.desktop \
         usr/share/metainfo/org.brindlewick.HelpDesk.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/brindlewick.svg; do
    need "$f"
done
for size in 16 24 32 48 64 128 256; do
    need "usr/share/icons/hicolor/${size}x${size}/apps/brindlewick.png"
done
[ "$fail" = 0 ] || exit 1

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libfbclient2 libcurl firebird3.0-server-core qt6-qpa-plugins qt6-translations-l10n xdg-utils; do
    case "$depends" in
        *"$dep"*) ;;
        *) echo "the package does not depend on $dep: $depends" >&2; exit 1 ;;
    esac
done
grep -q '^Exec=/opt/brindlewick/brindlewick$' "$root/usr/share/applications/brindlewick.desktop"
desktop-file-validate "$root/usr/share/applications/brindlewick.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.brindlewick.HelpDesk.metainfo.xml" > /dev/null
"$root/opt/brindlewick/brindlewick" --version | grep -q '^Brindlewick Help Desk '
echo "1 passed, 0 failed"
