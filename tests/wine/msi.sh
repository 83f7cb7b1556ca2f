#!/usr/bin/env bash
# The MSI as IT tools run it, silently under Wine's msiexec in one prefix:
# a test build of an older version installs (files, Start menu shortcut,
# uninstall entry, a console tool reporting that version), the current
# version replaces it (major upgrade, the tool now reporting it), the
# older one is then refused, the uninstall entry shows the folder and (only
# the current package has it) the project's address, the same version run
# again repairs a deleted file, and removal leaves nothing behind, the
# shortcut's HKCU value included. (The entry's size is the installer's own,
# which Wine's msi writes as 0.)
#
#   msi.sh PREFIX win64|win32 CURRENT.msi VERSION OLDER.msi OLDER_VERSION DLL HOMEPAGE
set -euo pipefail
prefix=${1:?usage: msi.sh PREFIX ARCH CURRENT.msi VERSION OLDER.msi OLDER_VERSION DLL HOMEPAGE}
arch=$2 current=$3 version=$4 older=$5 older_version=$6 dll=$7 homepage=${8-}
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# The 32-bit package goes to the 32-bit Program Files.
if [[ $arch == win64 ]]; then program_files="Program Files (x86)"; else program_files="Program Files"; fi
folder="$prefix/drive_c/$program_files/Quorvel"
# The package is per machine (ALLUSERS=1): Windows puts the shortcut in every
# user's Start menu; Wine 8's msi puts it in the installing user's.
shortcuts=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvel Updater.lnk"
           "$prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvel Updater.lnk")
shortcut_present() { [[ -f ${shortcuts[0]} || -f ${shortcuts[1]} ]]; }
# The shortcut's component keys on a value of its own under HKCU.
shortcut_key='HKCU\Software\Quorvel\Updater'
shortcut_key_present() { wine reg query "$shortcut_key" /v StartMenuShortcut >/dev/null 2>&1; }
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
[[ $arch == win64 ]] && uninstall='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

msiexec() {  # msiexec ARGS... -> its exit status, whatever it is
    local status=0
    wine msiexec "$@" </dev/null >/dev/null 2>&1 || status=$?
    echo "$status"
}
# The DisplayVersion of every entry whose DisplayName is ours, one a line.
installed_versions() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { name = ""; version = "" }
        /DisplayName/ && /Quorvel Updater/ { name = 1 }
        /DisplayVersion/ { version = $NF }
        name && version { print version; name = ""; version = "" }' | sort
}
publisher_of_entry() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { p = "" } /Publisher/ { p = $0 } /DisplayName/ && /Quorvel Updater/ { ours = 1 } ours && p { sub(/.*REG_SZ[ \t]+/, "", p); print p; exit }'
}
# The uninstall entry of PACKAGE.msi, its ProductCode's key, as "NAME VALUE" lines.
entry_of() {
    local code
    code=$(msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
    wine reg query "$uninstall\\$code" 2>/dev/null | tr -d '\r' |
        awk '$2 ~ /^REG_/ { name = $1; $1 = ""; $2 = ""; sub(/^ +/, ""); print name, $0 }'
}
value_in() {  # ENTRY NAME -> the value, empty when it is empty or missing
    awk -v name="$2" '$1 == name { $1 = ""; sub(/^ /, ""); print; exit }' <<<"$1"
}
# The entry's folder and its links.
entry_shows() {  # what, PACKAGE.msi, the links expected
    local entry
    entry=$(entry_of "$2")
    expect "$1: InstallLocation" "$(value_in "$entry" InstallLocation)" "C:\\$program_files\\Quorvel\\"
    expect "$1: HelpLink" "$(value_in "$entry" HelpLink)" "$3"
    expect "$1: URLInfoAbout" "$(value_in "$entry" URLInfoAbout)" "$3"
}
expect() {  # what, actual, expected
    if [[ $2 == "$3" ]]; then pass "$1: $2"; else fail "$1: '$2', expected '$3'"; fi
}
files_present() {  # what
    local file missing=""
    for file in Quorvel.dll QuorvelUpdate.dll quorvel-updater.exe quorvel-update.exe LICENSE.txt mingw-w64-runtime.copyright.txt \
                libstdcxx-fast_float.notice.txt libstdcxx-ryu.notice.txt; do
        [[ -f $folder/$file ]] || missing+=" $file"
    done
    [[ -z $missing ]] && pass "$1: every file in $program_files\\Quorvel" || fail "$1: missing$missing"
    shortcut_present && pass "$1: the Start menu shortcut" || fail "$1: no Start menu shortcut"
    shortcut_key_present && pass "$1: the shortcut's value under HKCU" || fail "$1: no $shortcut_key value"
}
# The installed console tool's first line of --version, which needs its DLL beside it.
tool_reports() {
    wine "$folder/quorvel-update.exe" --version </dev/null 2>/dev/null | tr -d '\r' | head -1
}

# A clean slate: whatever an earlier run left.
msiexec /x "$current" /qn >/dev/null
msiexec /x "$older" /qn >/dev/null
all_users=$(msiinfo export "$current" Property | tr -d '\r' | awk '$1 == "ALLUSERS" {print $2}')
expect "the package installs per machine (ALLUSERS)" "$all_users" 1

expect "install $older_version" "$(msiexec /i "$older" /qn)" 0
files_present "after installing $older_version"
expect "the installed tool of $older_version" "$(tool_reports)" "quorvel-update $older_version"
expect "installed versions" "$(installed_versions | tr '\n' ' ')" "$older_version "
entry_shows "the entry of $older_version, built without an address" "$older" ""

expect "upgrade to $version" "$(msiexec /i "$current" /qn)" 0
files_present "after the upgrade"
expect "installed versions after the upgrade" "$(installed_versions | tr '\n' ' ')" "$version "
expect "publisher" "$(publisher_of_entry)" "Quorvel project"
entry_shows "the entry of $version" "$current" "$homepage"
cmp -s "$folder/Quorvel.dll" "$dll" && pass "the installed Quorvel.dll is the build's" ||
    fail "the installed Quorvel.dll differs from $dll"
expect "the upgrade replaced the tool, which runs beside its DLL" "$(tool_reports)" "quorvel-update $version"

# 1603, the installation failed (here on the downgrade message, before
# anything changed), as a Linux exit status: its low 8 bits.
expect "downgrade to $older_version refused" "$(msiexec /i "$older" /qn)" $((1603 & 255))
expect "installed versions after the refused downgrade" "$(installed_versions | tr '\n' ' ')" "$version "

rm -f "$folder/quorvel-update.exe"
expect "repair with the same version's package" \
    "$(msiexec /i "$current" REINSTALL=ALL REINSTALLMODE=amus /qn)" 0
[[ -f $folder/quorvel-update.exe ]] && pass "the repair put the deleted file back" ||
    fail "the repair did not put quorvel-update.exe back"

expect "removal" "$(msiexec /x "$current" /qn)" 0
[[ ! -e $folder ]] && pass "removal left no folder" || fail "removal left $(ls -A "$folder" | tr '\n' ' ')"
! shortcut_present && pass "removal left no shortcut" || fail "removal left the shortcut"
! shortcut_key_present && pass "removal left no value under HKCU" || fail "removal left $shortcut_key"
expect "installed versions after removal" "$(installed_versions | tr '\n' ' ')" ""

(( failures == 0 )) || { echo "msi.sh: $failures failure(s)"; exit 1; }
echo "msi.sh: every check passed"
