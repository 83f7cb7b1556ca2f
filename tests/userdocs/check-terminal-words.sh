#!/usr/bin/env bash
# The tool on a pty (script, stty cols) of 80 and of 40 columns: its messages
# on standard error in lines no wider, but for a token or a command to copy
# that stands alone on its line, every command on a line of its own, no word
# split, no Markdown backticks; its help and lists on standard output in 80
# columns; the same runs with standard error not a terminal give each message
# as one line, with the same words. The runs that need a mouse use the
# simulated one: no test but those of the usb label reaches USB.
# Usage: check-terminal-words.sh TOOL
set -euo pipefail
tool=$(realpath "$1")
fail() {
    echo "check-terminal-words: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
long=$work/a-folder-whose-name-is-longer-than-forty-columns-of-a-terminal

widths=(80 40)
runs=(
    "--help" "help info" "help flash" "help check" "help export" "--sim-fault list"
    "info --sim --sim-fault no-version" "flash $work/folder" "flash /nonexistent/image.s19" "check $work/folder"
    "flash --sim --sim-fault stall" "flash --sim --sim-fault refuse-init" "flash --sim --quiet --sim-fault vanish"
    "flash --sim --sim-fault gremlins" "export $work/no/such/folder/x.s19" "flash --sim -v --sim-fault drop-reply"
    "check $long/image.s19" "check --sim-fault stall"
)

# The words of messages, whatever the spaces and line breaks between them,
# with the quotes around commands dropped (and the mark after one, whose
# place a line break takes on a terminal); the bar and the plain progress
# lines, which only one of the two shows, left out.
words() {
    grep -vE '^(progress: |\[)' "$@" | tr -s ' \n' '\n\n' | grep -v '^$' | sed -E "s/^'//; s/'[,;:.]?$//" || true
}

for run in "${runs[@]}"; do
    # The runs of one set side by side: the simulated mouse waits in real time.
    # shellcheck disable=SC2086 # a run is its words
    (cd "$work" && env -u COLUMNS "$tool" $run >"$work/plain.out" 2>"$work/plain.err") &
    for width in "${widths[@]}"; do
        # Standard output to a file, standard error on the pty, which ends
        # lines with CR LF; the bar redraws itself after CRs of its own.
        (script -qec "stty cols $width; cd '$work' && env -u COLUMNS '$tool' $run >'$work/pty$width.out'" /dev/null |
            tr -d '\r' >"$work/pty$width.err") &
    done
    wait

    # Off a terminal, one line a message: every line of stderr starts a
    # message (its prefix), a step, or is a line of a table (the faults).
    if grep -vE '^(quorvel-update: |step [0-9]: |progress: |  +[a-z][a-z-]*  +[^ ]|$)' "$work/plain.err" | grep -q .; then
        fail "'$run': off a terminal a message took more than one line: $(cat "$work/plain.err")"
    fi
    # The commands to copy that the messages quote.
    commands=$(grep -oE "(^| )'[^']* [^']*'" "$work/plain.err" | sed -E "s/^ //; s/^'//; s/'$//" || true)
    while IFS= read -r line; do
        [[ ${#line} -le 80 ]] || fail "'$run': a line of ${#line} columns on standard output: $line"
    done <"$work/plain.out"

    for width in "${widths[@]}"; do
        pty=$work/pty$width.err
        while IFS= read -r line; do
            alone=$(sed -E 's/^ +//' <<<"$line")
            if ((${#line} > width)) && [[ $line != \[* && $alone == *" "* ]] && ! grep -qxF -- "$alone" <<<"$commands"; then
                fail "'$run': a line of ${#line} columns on a pty of $width: $line"
            fi
        done <"$pty"
        while IFS= read -r command; do
            [[ -z $command ]] || sed -E 's/^ +//' "$pty" | grep -qxF -- "$command" ||
                fail "'$run': on a pty of $width the command '$command' is not alone on a line: $(cat "$pty")"
        done <<<"$commands"
        ! grep -q '`' "$pty" || fail "'$run': backticks on the pty: $(grep '`' "$pty")"
        cmp -s "$work/plain.out" "$work/pty$width.out" || fail "'$run': standard output depends on the terminal"
        # The same words in the same order: wrapping changed only the spaces.
        diff <(words "$work/plain.err") <(words "$pty") >&2 ||
            fail "'$run': the words on a pty of $width differ from the plain run's (a word split?)"
    done
done
echo "check-terminal-words: ${#runs[@]} runs fit ${widths[*]} columns on a pty, no word split"
