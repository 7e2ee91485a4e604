#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real mail program with its signature set to the pick: mutt and NeoMutt,
# each driven on a pseudo-terminal (tmux) as a user would drive it (their
# batch mode adds no signature), sending through a sendmail of the test's own
# that writes the message to a file. The message must end with the signature
# dashes and one tagline of the Windows-1252 file, in UTF-8.
#
#   mail_signature_test.sh QUIPMILL_BINARY
set -euo pipefail
BINARY="$1"
SKIP=77
command -v tmux >/dev/null || { echo "SKIP: needs tmux (apt-get install tmux)"; exit $SKIP; }
programs=()
for p in mutt neomutt; do command -v "$p" >/dev/null && programs+=("$p"); done
[ ${#programs[@]} -gt 0 ] || { echo "SKIP: needs mutt or neomutt (apt-get install mutt neomutt)"; exit $SKIP; }

T="$(mktemp -d)"
SOCKET="quipmill-mail-$$"
cleanup() { tmux -L "$SOCKET" kill-server 2>/dev/null || true; rm -rf "$T"; }
trap cleanup EXIT

# A portable program folder: the settings (Windows-1252, the default) beside it.
mkdir -p "$T/program" "$T/home"
cp "$BINARY" "$T/program/quipmill"
printf '[Preferences]\r\nCodePage=Windows-1252\r\n' > "$T/program/QUIPMILL.INI"
# Every tagline needs converting; the empty and blank lines are never picked.
printf 'Caf\xe9 au lait \x96 \xbd price\r\n\r\nNa\xefve \x80uro\r\n  \r\n\x93Quoted\x94 words\r\n' > "$T/tags.tag"
expected="$(iconv -f WINDOWS-1252 -t UTF-8 "$T/tags.tag" | tr -d '\r' | grep -v '^ *$')"

printf '#!/bin/sh\ncat > "%s/sent.txt.part" && mv "%s/sent.txt.part" "%s/sent.txt"\n' "$T" "$T" "$T" > "$T/sendmail"
chmod +x "$T/sendmail"
: > "$T/mbox"
cat > "$T/muttrc" <<MUTTRC
set sendmail="$T/sendmail"
set signature="$T/program/quipmill --pick --cycle $T/tags.tag|"
set editor="true"
set abort_unmodified=no
set send_charset="utf-8"
set record=""
set copy=no
set from="me@example.com"
set use_from=yes
set realname="Me"
set hostname="example.com"
set spoolfile="$T/mbox"
set folder="$T"
set postpone=no
MUTTRC

failures=0
seen=()
for program in "${programs[@]}"; do
    for round in 1 2 3; do
        rm -f "$T/sent.txt"
        tmux -L "$SOCKET" new-session -d -x 120 -y 30 \
            "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 HOME=$T/home TERM=screen $program -n -F $T/muttrc -s Test someone@example.com"
        # Answer the prompts as a user would: Enter for the To and Subject
        # lines mutt offers, y on the compose screen, each key once the screen
        # has changed since the last one (a busy machine may be slow to draw).
        # At most two minutes in all.
        answered=""
        deadline=$((SECONDS + 120))
        while [ ! -f "$T/sent.txt" ] && [ "$SECONDS" -lt "$deadline" ]; do
            screen="$(tmux -L "$SOCKET" capture-pane -p 2>/dev/null || true)"
            last="$(grep -v '^ *$' <<<"$screen" | tail -n 1 || true)"
            if [ "$screen" != "$answered" ]; then
                if grep -q 'y:Send' <<<"$screen"; then
                    tmux -L "$SOCKET" send-keys y
                    answered="$screen"
                elif [[ "$last" == To:* || "$last" == Subject:* ]]; then
                    tmux -L "$SOCKET" send-keys Enter
                    answered="$screen"
                fi
            fi
            sleep 0.1
        done
        tmux -L "$SOCKET" kill-server 2>/dev/null || true
        if [ ! -f "$T/sent.txt" ]; then
            echo "FAIL: $program sent nothing; its screen was:"; printf '%s\n' "$screen"
            failures=$((failures + 1)); continue
        fi
        message="$(cat "$T/sent.txt")"
        body_end="$(tail -n 2 <<<"$message")"
        tagline="$(tail -n 1 <<<"$body_end")"
        if [ "$(head -n 1 <<<"$body_end")" != "-- " ] ||
           ! grep -qxF -- "$tagline" <<<"$expected" ||
           ! grep -qi '^Content-Type: text/plain; charset=utf-8' <<<"$message"; then
            echo "FAIL: $program's message does not end with a tagline in UTF-8:"
            printf '%s\n' "$message"
            failures=$((failures + 1)); continue
        fi
        echo "ok: $program, round $round: $tagline"
        seen+=("$program:$tagline")
    done
done
# With --cycle, the three messages of one program carry the three taglines.
for program in "${programs[@]}"; do
    distinct="$(printf '%s\n' "${seen[@]}" | { grep "^$program:" || true; } | sort -u | wc -l)"
    if [ "$distinct" -ne 3 ]; then
        echo "FAIL: $program's three messages carry $distinct different taglines, not 3"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
