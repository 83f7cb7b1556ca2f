#!/usr/bin/env bash
# Installs the Debian packages that building and testing need and this
# machine lacks. Usage: tools/install-deps.sh [native|all]
#   native: the Linux build, its tests and benchmarks
#   all:    also the fwupd plugin, the Windows cross build, Wine and the hosts that
#           tools/check-install.sh runs (Python, Mono) (the default)
set -euo pipefail

scope=${1:-all}
packages=(cmake make g++ locales libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev clang libclang-rt-dev valgrind)
# The presets' generator; the pkg-config consumer of the install tree.
packages+=(ninja-build pkg-config)
# The USB backend and its tests on a fake bus.
packages+=(libusb-1.0-0-dev umockdev libumockdev-dev)
# The check that the simulation tests never reach USB.
packages+=(strace)
# The manual page and the bash completion, and their tests; the Debian
# package: dpkg-shlibdeps, file for CPack, lintian; script for the pty checks.
packages+=(groff-base man-db bsdextrautils bash-completion dpkg-dev file lintian bsdutils)
# hardening-check for the packaged binaries; Python for the packages' own
# archive writers (cmake/ReproducibleArchive.py, cmake/MsiSummary.py);
# diffoscope's account of a package that is not reproducible.
packages+=(devscripts python3 diffoscope-minimal)
# mandoc -Tlint for the packaged manual page.
packages+=(mandoc)
# msgfmt --check on the window's gettext catalogues.
packages+=(gettext)
# The update library's Python package: its wheel, built offline by Debian's
# interpreter, and its tests.
packages+=(python3-build python3-setuptools python3-wheel python3-pytest)
# The update library's C# assembly (mcs), its tests under Mono (NUnit 2.6's
# console runner) and its NuGet package (Debian's nuget packs offline).
packages+=(mono-mcs mono-runtime nunit-console libnunit-cil-dev nuget)
if [[ $scope == all ]]; then
    # The fwupd plugin and its tests: Debian's fwupd (fwupdtool, its daemon, its
    # plugin library), meson and what it asks for to set up fwupd's source for
    # the plugin's headers (tools/fwupd-source.sh; python3-jinja2 makes them).
    packages+=(fwupd meson libglib2.0-dev libxmlb-dev libzstd-dev libjcat-dev libjson-glib-dev libsqlite3-dev)
    packages+=(libcurl4-gnutls-dev zlib1g-dev liblzma-dev python3-jinja2)
    # fwupd's daemon in the tests: a bus of its own (dbus-daemon), a throwaway
    # release key (gpg).
    packages+=(dbus-daemon gpg)
    # The plugin's package installed into a clean Debian root.
    packages+=(debootstrap)
    # The Windows cross build and Wine.
    packages+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine64 wine32:i386)
    # The Python and C# hosts of docs/hosts.md, which tools/check-install.sh
    # runs against the install trees.
    packages+=(python3 mono-mcs mono-runtime)
    # Quorvel.lib (llvm-dlltool) and the MSVC-ABI consumer host (clang, lld-link).
    packages+=(lld llvm)
    # The updater's window under Wine on a display of its own, its screenshots;
    # the MSI (wixl) and its checks (msiinfo).
    packages+=(xvfb imagemagick wixl msitools)
    # CJK text in the window's screenshots.
    packages+=(fonts-noto-cjk)
    # Signing a release and its checks: Authenticode (osslsigncode), a key on
    # a PKCS#11 token (SoftHSM2, OpenSC's pkcs11-tool, OpenSSL's pkcs11
    # engine), SHA256SUMS's OpenPGP signature (gpg, gpgv).
    packages+=(osslsigncode softhsm2 opensc libengine-pkcs11-openssl gpg gpgv)
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

# The glibc locales of the window's languages under Wine, which takes a
# program's UI language from LC_ALL but converts its command line by the
# C library's locale, ASCII when that locale is missing.
locales=()
if [[ $scope == all ]]; then
    for name in en_US de_AT fr_FR es_ES ja_JP zh_CN; do
        locale -a 2>/dev/null | grep -qix "$name.utf-\?8" || locales+=("$name")
    done
fi
[[ ${#missing[@]} -eq 0 && ${#locales[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root to install: ${missing[*]} ${locales[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "install-deps: installing ${missing[*]}" >&2
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for name in "${locales[@]}"; do
    echo "install-deps: making the locale $name.UTF-8" >&2
    "${sudo[@]}" localedef -i "$name" -f UTF-8 "$name.UTF-8"
done
