#!/usr/bin/env bash
# Makes the settings of a program folder open the demo database on this computer: the embedded
# mainbase.fdb in the program folder. Run by run-demo.sh before every start.
#   tools/dev/demo-settings.sh PROGRAM_DIR
# settings.ini always gets RB1=0 and RB2=-1 (database on this computer). A missing file is written with
# the demo values; an existing one keeps every other line as it is and gets the demo values of the keys
# it lacks. A file without RB2 was not written for the demo (a console started without first.ini leaves
# only INT and INT2 in it): its new-request interval becomes the demo's 20 s as well. first.ini is
# written as "0" (no first-run window) when it is missing.
set -euo pipefail
program=${1:?usage: demo-settings.sh PROGRAM_DIR}
ini=$program/settings.ini

if [ ! -s "$ini" ]; then
    printf '[Settings]\r\nRB1=0\r\nRB2=-1\r\nED3=127.0.0.1\r\nED4=127.0.0.1\r\nINT2=20\r\nCOM=russian.ini\r\n' > "$ini"
else
    tmp=$(mktemp "$ini.XXXXXX")
    LC_ALL=C awk '
        BEGIN {
            order = "RB1 RB2 ED3 ED4 INT2 COM"
            forced["RB1"] = "0"; forced["RB2"] = "-1"
            demo["ED3"] = "127.0.0.1"; demo["ED4"] = "127.0.0.1"; demo["INT2"] = "20"; demo["COM"] = "russian.ini"
        }
        { sub(/\r$/, "") }
        /^[ \t]*\[/ {
            if (inSettings) flush()
            name = $0; gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
            inSettings = (toupper(name) == "SETTINGS")
            if (inSettings) seenSection = 1
            lines[++n] = $0; next
        }
        inSettings && /=/ {
            key = $0; sub(/=.*/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key); ukey = toupper(key)
            for (k in forced) if (ukey == k) { lines[++n] = k "=" forced[k]; have[k] = 1; next }
            for (k in demo) if (ukey == k) { have[k] = 1; if (k == "INT2") int2Line = n + 1 }
            lines[++n] = $0; next
        }
        { lines[++n] = $0 }
        function flush(   i, m, keys) {
            # The missing keys go to the end of the section, before its trailing blank lines.
            m = n; while (m > 0 && lines[m] == "") m--
            tail = n - m; n = m
            split(order, keys, " ")
            for (i = 1; i <= 6; i++) {
                k = keys[i]
                if (have[k]) continue
                lines[++n] = k "=" ((k in forced) ? forced[k] : demo[k])
            }
            for (i = 0; i < tail; i++) lines[++n] = ""
            inSettings = 0; flushed = 1
        }
        END {
            if (inSettings) flush()
            if (!seenSection) { lines[++n] = "[Settings]"; inSettings = 1; flush() }
            # Not written for the demo: the demo interval as well.
            if (!wasDemo && int2Line) lines[int2Line] = "INT2=20"
            for (i = 1; i <= n; i++) printf "%s\r\n", lines[i]
        }
    ' wasDemo="$(LC_ALL=C grep -aiqE '^[[:space:]]*RB2[[:space:]]*=' "$ini" && echo 1 || echo 0)" "$ini" > "$tmp"
    mv "$tmp" "$ini"
fi
[ -f "$program/first.ini" ] || printf '0\r\n' > "$program/first.ini"
