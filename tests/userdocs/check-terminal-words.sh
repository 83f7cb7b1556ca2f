#!/usr/bin/env bash
# The tool on an 80-column pty (script, stty cols 80): its help and its
# messages on standard error in lines of 80 columns at most, no word split,
# no Markdown backticks; the same runs with standard error not a terminal
# give each message as one line, with the same words. The runs that need a
# mouse use the simulated one: no test but those of the usb label reaches USB.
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

runs=(
    "--help" "help info" "help flash" "help check" "help export" "--sim-fault list"
    "info --sim --sim-fault no-version" "flash $work/folder" "flash /nonexistent/image.s19" "check $work/folder"
    "flash --sim --sim-fault stall" "flash --sim --sim-fault refuse-init" "flash --sim --quiet --sim-fault vanish"
    "flash --sim --sim-fault gremlins" "export $work/no/such/folder/x.s19"
)
for run in "${runs[@]}"; do
    # shellcheck disable=SC2086 # a run is its words
    (cd "$work" && env -u COLUMNS "$tool" $run >"$work/plain.out" 2>"$work/plain.err") || true
    # The pty joins both streams and ends lines with CR LF; the bar redraws
    # itself after CRs of its own, and is no message.
    script -qec "stty cols 80; cd '$work' && env -u COLUMNS '$tool' $run" /dev/null |
        tr -d '\r' >"$work/pty" || true
    while IFS= read -r line; do
        [[ ${#line} -le 80 ]] || fail "'$run': a line of ${#line} columns on the pty: $line"
    done <"$work/pty"
    ! grep -q '`' "$work/pty" || fail "'$run': backticks on the pty: $(grep '`' "$work/pty")"
    # Off the terminal, one line a message: every line of stderr starts a
    # message (its prefix), a step, or is a line of the list of faults.
    if grep -vE '^(quorvel-update: |step [0-9]|progress: |  +[a-z(]|'"'"'quorvel-update help'"'"' |$)' "$work/plain.err" | grep -q .; then
        fail "'$run': off a terminal a message took more than one line: $(cat "$work/plain.err")"
    fi
    # The same words in the same order: wrapping changed only the spaces.
    words() { grep -vE '^(progress: |\[)' "$@" | tr -s ' \n' '\n\n' | grep -v '^$' | grep -vE '^\[' || true; }
    diff <(cat "$work/plain.out" "$work/plain.err" | words) <(words "$work/pty" | grep -vE '^(\[|[0-9]+%$)') \
        >"$work/diff" || true
    if grep -q '^[<>]' "$work/diff"; then
        # Streams interleave differently on the pty; compare them as sets.
        if [[ $(cat "$work/plain.out" "$work/plain.err" | words | LC_ALL=C sort) != $(words "$work/pty" | LC_ALL=C sort) ]]; then
            diff <(cat "$work/plain.out" "$work/plain.err" | words | LC_ALL=C sort) <(words "$work/pty" | LC_ALL=C sort) >&2 || true
            fail "'$run': the pty's words differ from the plain run's (a word split?)"
        fi
    fi
done
echo "check-terminal-words: ${#runs[@]} runs fit 80 columns on a pty, no word split"
