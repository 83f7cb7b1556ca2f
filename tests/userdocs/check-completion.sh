#!/usr/bin/env bash
# The bash completion in a bash session of its own, as bash-completion loads
# it: commands, each command's options (every one its help names), the
# fault names the tool lists, and image files.
# Usage: check-completion.sh COMPLETION TOOL
set -euo pipefail
completion=$(realpath "$1")
tool=$(realpath "$2")
fail() {
    echo "check-completion: $*" >&2
    exit 1
}
loader=/usr/share/bash-completion/bash_completion
[[ -f $loader ]] || fail "no $loader (the package bash-completion)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
touch "$work/new.s19" "$work/old.s19" "$work/notes.txt"

# What completing LINE offers, the words sorted, one line.
offered() {
    (cd "$work" && bash --norc --noprofile -c '
        source "$1"
        source "$2"
        complete -p quorvel-update >/dev/null || exit 3
        read -ra COMP_WORDS <<<"$4"
        [[ $4 == *" " ]] && COMP_WORDS+=("")
        COMP_WORDS[0]=$3
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$3 ${4#* }"
        COMP_POINT=${#COMP_LINE}
        _quorvel_update
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "
    ' _ "$loader" "$completion" "$tool" "$1") || fail "completing '$1' failed"
}

expect() {
    local line=$1 want=$2 got
    got=$(offered "$line")
    [[ " $got" == *" $want "* ]] || fail "completing '$line' offers '$got', without '$want'"
}
refuse() {
    local line=$1 unwanted=$2 got
    got=$(offered "$line")
    [[ " $got" != *" $unwanted "* ]] || fail "completing '$line' offers '$unwanted': '$got'"
}

[[ $(offered "quorvel-update ") == "check export flash help info " ]] ||
    fail "the commands offered are '$(offered "quorvel-update ")'"
[[ $(offered "quorvel-update fl") == "flash " ]] || fail "'fl' completes to '$(offered "quorvel-update fl")'"
expect "quorvel-update --" --version
expect "quorvel-update help " flash

# Every option each command's help names, and none of another command's.
for command in info flash check export; do
    for option in $("$tool" help "$command" | grep -oE '^  (-[a-z], )?--[a-z-]+' | tr ',' ' '); do
        expect "quorvel-update $command -" "$option"
    done
done
refuse "quorvel-update export --" --dry-run
refuse "quorvel-update check --" --sim
refuse "quorvel-update info --" --force

for fault in list $("$tool" --sim-fault list | awk '/^  [^ ]/ { print $1 }'); do
    expect "quorvel-update flash --sim-fault " "$fault"
done
[[ $(offered "quorvel-update flash --sim-fault st") == "stall " ]] ||
    fail "'--sim-fault st' completes to '$(offered "quorvel-update flash --sim-fault st")'"

# Images for flash and check (and folders to reach them); any file for export.
for command in flash check; do
    expect "quorvel-update $command " new.s19
    expect "quorvel-update $command --json " old.s19
    expect "quorvel-update $command " folder
    refuse "quorvel-update $command " notes.txt
done
expect "quorvel-update export " notes.txt
expect "quorvel-update flash --sim-state " notes.txt
echo "check-completion: commands, options, faults and image files complete"
