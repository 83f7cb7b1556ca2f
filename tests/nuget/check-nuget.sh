#!/usr/bin/env bash
# The NuGet package as a consumer takes it: nuget installs it from a folder,
# its files are where .NET and Mono look (lib/net45, runtimes/RID/native),
# the Windows DLLs are 32-bit, the Linux libraries stripped and carrying no
# path but their own folder, and a program compiled against the assembly
# runs a whole update under Mono through the package's Linux libraries alone
# (its dllmap) against the simulated mouse.
#   check-nuget.sh PACKAGE WORK HOST-SOURCE
set -euo pipefail
package=$1 work=$2 source=$3
fail() {
    echo "check-nuget: $*" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work/feed"
cp "$package" "$work/feed/"
name=$(basename "$package" .nupkg)
id=${name%%.[0-9]*}
version=${name#"$id".}
(cd "$work" && nuget install "$id" -Version "$version" -Source "$work/feed" -OutputDirectory packages \
    -NonInteractive >install.log 2>&1) || { cat "$work/install.log" >&2; fail "nuget install failed"; }
root=$work/packages/$id.$version
for file in lib/net45/Quorvel.Managed.dll lib/net45/Quorvel.Managed.dll.config \
            runtimes/win-x86/native/Quorvel.dll runtimes/win-x86/native/QuorvelUpdate.dll \
            runtimes/linux-x64/native/libquorvel.so.1 runtimes/linux-x64/native/libquorvel-update.so.1; do
    [[ -f $root/$file ]] || fail "the package holds no $file"
done
for dll in "$root"/runtimes/win-x86/native/*.dll; do
    [[ $(file -b "$dll") == "PE32 executable (DLL)"*"Intel 80386"* ]] || fail "$(basename "$dll") is not a 32-bit DLL: $(file -b "$dll")"
done
for library in "$root"/runtimes/linux-x64/native/*.so.1; do
    [[ $(file -b "$library") == *"x86-64"*", stripped"* ]] || fail "$(basename "$library") is not a stripped x86-64 library"
    runpath=$(readelf -d "$library" | sed -nE 's/.*R(UN)?PATH.*\[(.*)\]/\2/p')
    [[ -z $runpath || $runpath == '$ORIGIN' ]] || fail "$(basename "$library") carries the path '$runpath'"
done
echo "check-nuget: $id $version: lib/net45, runtimes/win-x86/native (32-bit DLLs), runtimes/linux-x64/native (stripped)"

mcs -nologo -out:"$work/update.exe" -r:"$root/lib/net45/Quorvel.Managed.dll" "$source"
# The assembly from the package's own folder, so that its dllmap's relative
# paths lead into runtimes/; no library path of the system's.
said=$(env -u LD_LIBRARY_PATH MONO_PATH="$root/lib/net45" QUORVEL_BUS=sim QUORVEL_SIM_CLOCK=virtual \
       mono "$work/update.exe" 2>/dev/null) || fail "the program on the package's assembly failed: $said"
[[ $said == "firmware updated: version 1.05 -> "* ]] || fail "the program did not update the simulated mouse: $said"
echo "check-nuget: under Mono, through the package's Linux libraries: $said"
