#!/usr/bin/env bash
# The manual page against the tool: the page renders without a warning, and
# every command, option, fault and exit status that the tool's help names is
# in the page, and every option of the page is in the help.
# Usage: check-man-page.sh TOOL PAGE.1.gz
set -euo pipefail
tool=$1
page=$2
fail() {
    echo "check-man-page: $*" >&2
    exit 1
}

warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "groff warns: $warnings"
# Wide, so that no word is broken at a line's end.
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -bx)
[[ -n $text ]] || fail "man -l $page shows nothing"

# One section of the rendered page, by its heading.
section() {
    awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on' <<<"$text"
}

help=$("$tool" --help)
for command in info flash check export; do
    help+=$'\n'$("$tool" help "$command")
done
help_options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' <<<"$help" | tr ',' '\n' | tr -d ' ' | LC_ALL=C sort -u)
page_options=$(section OPTIONS | grep -oE '^       (-[a-z], )?--[a-z-]+' | tr ',' '\n' | tr -d ' ' | LC_ALL=C sort -u)
[[ -n $help_options && -n $page_options ]] || fail "found no options (help: '$help_options', page: '$page_options')"
if [[ $help_options != "$page_options" ]]; then
    diff <(echo "$help_options") <(echo "$page_options") >&2 || true
    fail "the options of --help (<) and of the page's OPTIONS (>) differ"
fi

help_commands=$(awk '/^commands:/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }' <<<"$help" | LC_ALL=C sort -u)
page_commands=$(section COMMANDS | grep -oE '^       [a-z]+' | tr -d ' ' | LC_ALL=C sort -u)
[[ $help_commands == "$page_commands" ]] || fail "commands: help has '$help_commands', the page '$page_commands'"

for fault in $("$tool" --sim-fault list | awk '/^  [^ ]/ { print $1 }'); do
    grep -qE "^ +$fault( |$)" <<<"$(section OPTIONS)" || fail "the page does not describe the fault $fault"
done

statuses=$(sed -n '/^exit status:/,/^$/p' <<<"$("$tool" --help)" | grep -oE '(^|[ :,])[0-9]+ ' | tr -dc '0-9\n ' | tr ' ' '\n' | grep . | LC_ALL=C sort -u)
page_statuses=$(section 'EXIT STATUS' | grep -oE '^       [0-9]+( |$)' | tr -d ' ' | LC_ALL=C sort -u)
[[ -n $statuses && $statuses == "$page_statuses" ]] || fail "exit statuses: help has '$statuses', the page '$page_statuses'"

for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' ENVIRONMENT FILES EXAMPLES 'SEE ALSO'; do
    grep -qx "$heading" <<<"$text" || fail "the page has no section $heading"
done
grep -q '/usr/lib/udev/rules.d/70-quorvel.rules' <<<"$text" || fail "FILES does not name the udev rule"
grep -q -- '--json' <<<"$(section EXAMPLES)" || fail "EXAMPLES shows no --json"
echo "check-man-page: $(wc -l <<<"$help_options") options, $(wc -w <<<"$help_commands") commands and the exit statuses agree with --help"
