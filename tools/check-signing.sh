#!/usr/bin/env bash
# Signs the Windows release with throwaway keys and checks every signature:
#   - a throwaway CA (openssl) issues a code-signing certificate for a PEM key,
#     and one for a key generated inside a SoftHSM2 token (PKCS#11), which
#     never leaves it; a local RFC 3161 authority (openssl ts behind a small
#     HTTP server) time-stamps the PEM run; a throwaway OpenPGP key signs
#     SHA256SUMS-win32;
#   - for each key, the windows build is configured with the cache variables
#     of cmake/Signing.cmake and cpack makes the release into a folder of its
#     own; osslsigncode verify -CAfile accepts Quorvel.dll and both programs
#     of the zip, the same files inside the MSI, and the MSI; a changed byte
#     fails it; gpgv accepts SHA256SUMS-win32.asc and refuses a changed one;
#     the signed DLL still passes tools/check-dll.sh;
#   - the Wine suite's module group runs on the DLL signed on the token.
# The build is configured back without the keys at the end, whatever happens.
#
# Usage: tools/check-signing.sh   (after tools/check-install.sh windows and
# ctest --preset windows, whose Wine prefix and simulator it uses)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
work=$PWD/$build/signing-check
fail() {
    echo "check-signing: $*" >&2
    exit 1
}
step() {
    echo "check-signing: $*"
}
[[ -f $build/CMakeCache.txt ]] || fail "build the windows preset first"
version=$(sed -nE 's/^CMAKE_PROJECT_VERSION:STATIC=(.+)$/\1/p' "$build/CMakeCache.txt")
simulator=$build/tests/wine/simulator-build/qv-wine-sim
[[ -x $simulator ]] || fail "no $simulator: build the windows preset first"
rm -rf "$work"
mkdir -p "$work"

tsa_pid=""
unconfigure() {
    [[ -n $tsa_pid ]] && kill "$tsa_pid" 2>/dev/null
    # gpg started an agent for the throwaway keyring.
    [[ -n ${GNUPGHOME:-} ]] && gpgconf --homedir "$GNUPGHOME" --kill gpg-agent 2>/dev/null
    cmake -S . -B "$build" -U 'QUORVEL_SIGN_*' -U QUORVEL_CHECKSUMS_GPG_KEY >"$work/unconfigure.log" 2>&1 ||
        { cat "$work/unconfigure.log" >&2; echo "check-signing: could not configure $build back" >&2; }
}
trap unconfigure EXIT

# ---- The throwaway CA, its code-signing certificates and its time-stamp authority.
pki=$work/pki
mkdir -p "$pki"
cat >"$pki/openssl.cnf" <<EOF
[req]
distinguished_name = name
prompt = no
[name]
CN = Quorvel throwaway CA
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codesigning]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[timestamping]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = authority
[authority]
serial = $pki/tsa.serial
signer_cert = $pki/tsa.pem
signer_key = $pki/tsa.key
certs = $pki/ca.pem
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
signer_digest = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
openssl_quiet() { openssl "$@" >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; fail "openssl $1 failed"; }; }
issue() {  # NAME CSR EXTENSIONS
    openssl_quiet x509 -req -in "$2" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
        -days 30 -out "$pki/$1.pem" -extfile "$pki/openssl.cnf" -extensions "$3"
}
openssl_quiet req -x509 -new -newkey rsa:3072 -nodes -keyout "$pki/ca.key" -out "$pki/ca.pem" -days 30 \
    -config "$pki/openssl.cnf" -extensions ca
for name in signer tsa; do
    openssl_quiet req -new -newkey rsa:3072 -nodes -keyout "$pki/$name.key" -out "$pki/$name.csr" \
        -subj "/CN=Quorvel throwaway $name"
done
issue signer "$pki/signer.csr" codesigning
issue tsa "$pki/tsa.csr" timestamping
echo 01 >"$pki/tsa.serial"

# The token: the key is generated inside it; the certificate request is
# signed through the PKCS#11 engine.
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" >"$SOFTHSM2_CONF"
module=/usr/lib/softhsm/libsofthsm2.so
[[ -f $module ]] || fail "no $module: install softhsm2 (tools/install-deps.sh)"
pin=246810
echo "$pin" >"$work/pin"
softhsm2-util --init-token --free --label quorvel-release --so-pin 13579135 --pin "$pin" >>"$work/token.log" 2>&1 ||
    { cat "$work/token.log" >&2; fail "softhsm2-util could not make the token"; }
pkcs11-tool --module "$module" --token-label quorvel-release --login --pin "$pin" \
    --keypairgen --key-type rsa:3072 --id 01 --label authenticode >>"$work/token.log" 2>&1 ||
    { cat "$work/token.log" >&2; fail "pkcs11-tool could not generate the key in the token"; }
key_uri="pkcs11:token=quorvel-release;object=authenticode;type=private"
openssl_quiet req -new -engine pkcs11 -keyform engine -key "$key_uri;pin-value=$pin" \
    -subj "/CN=Quorvel throwaway token signer" -out "$pki/token.csr"
issue token "$pki/token.csr" codesigning
step "a throwaway CA, a PEM code-signing key, a key generated in a SoftHSM2 token and a time-stamp authority"

# ---- The time-stamp authority, on a free port of this machine.
cat >"$work/tsa.py" <<'EOF'
import http.server, os, subprocess, sys, tempfile
class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "query"), "wb") as out:
                out.write(query)
            subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile",
                            os.path.join(folder, "query"), "-out", os.path.join(folder, "reply")],
                           check=True, capture_output=True)
            with open(os.path.join(folder, "reply"), "rb") as reply:
                answer = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 "$work/tsa.py" "$pki/openssl.cnf" >"$work/tsa.port" 2>"$work/tsa.log" &
tsa_pid=$!
for _ in $(seq 50); do [[ -s $work/tsa.port ]] && break; sleep 0.1; done
[[ -s $work/tsa.port ]] || fail "the time-stamp authority did not start: $(cat "$work/tsa.log")"
tsa_url=http://127.0.0.1:$(cat "$work/tsa.port")/

# ---- The throwaway OpenPGP key, and the keyring gpgv reads.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-generate-key "Quorvel throwaway release key <release@quorvel.invalid>" \
    ed25519 sign 1d >"$work/gpg.log" 2>&1 || { cat "$work/gpg.log" >&2; fail "gpg could not make a key"; }
gpg_key=$(gpg --batch --with-colons --list-keys release@quorvel.invalid 2>>"$work/gpg.log" |
          awk -F: '$1 == "fpr" {print $10; exit}')
gpg --batch --export "$gpg_key" >"$work/release-key.gpg"

# ---- A release signed with each key.
verify() {  # FILE [osslsigncode options]: prints the signer
    local file=$1 report
    shift
    report=$(osslsigncode verify -CAfile "$pki/ca.pem" "$@" -in "$file" 2>&1) ||
        { echo "$report" >&2; fail "osslsigncode does not accept $file"; }
    sed -nE 's/^\s*Subject: \/CN=(.+)$/\1/p' <<<"$report" | head -n 1
}
refused() {  # FILE: a copy with one byte changed in its middle fails verification
    local copy size
    copy=$work/changed-$(basename "$1")
    cp "$1" "$copy"
    size=$(stat -c %s "$copy")
    printf '\x5a' | dd of="$copy" bs=1 seek=$((size / 2)) conv=notrunc status=none
    cmp -s "$1" "$copy" && printf '\xa5' | dd of="$copy" bs=1 seek=$((size / 2)) conv=notrunc status=none
    ! osslsigncode verify -CAfile "$pki/ca.pem" -in "$copy" >"$copy.log" 2>&1 ||
        fail "osslsigncode accepts $1 with a changed byte"
}
release() {  # NAME, then the cache variables
    local name=$1 out=$work/$1
    shift
    mkdir -p "$out"
    cmake -S . -B "$build" "$@" -DQUORVEL_CHECKSUMS_GPG_KEY="$gpg_key" >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log" >&2; fail "$name: configuring with the keys failed"; }
    cpack --config "$build/CPackConfig.cmake" -B "$out/packages" >"$out/cpack.log" 2>&1 ||
        { cat "$out/cpack.log" >&2; fail "$name: cpack failed"; }
    local zip=$out/packages/quorvel-$version-win32.zip msi=$out/packages/quorvel-$version-win32.msi
    mkdir -p "$out/zip" "$out/msi"
    (cd "$out/zip" && unzip -q "$zip")
    msiextract -C "$out/msi" "$msi" >/dev/null
    local file signer
    for file in Quorvel.dll quorvel-update.exe quorvel-updater.exe; do
        signer=$(verify "$out/zip/quorvel-$version-win32/bin/$file" "${verify_options[@]}")
        [[ $signer == "$expected_signer" ]] || fail "$name: $file is signed by '$signer', not '$expected_signer'"
        installed=$(find "$out/msi" -name "$file")
        cmp -s "$installed" "$out/zip/quorvel-$version-win32/bin/$file" ||
            fail "$name: the MSI's $file is not the zip's signed one"
    done
    signer=$(verify "$msi" "${verify_options[@]}")
    [[ $signer == "$expected_signer" ]] || fail "$name: the MSI is signed by '$signer'"
    refused "$out/zip/quorvel-$version-win32/bin/Quorvel.dll"
    refused "$msi"
    local sums=$out/packages/SHA256SUMS-win32
    (cd "$out/packages" && sha256sum --quiet -c "$sums") || fail "$name: $sums does not match"
    gpgv --keyring "$work/release-key.gpg" "$sums.asc" "$sums" \
        >"$out/gpgv.log" 2>&1 || { cat "$out/gpgv.log" >&2; fail "$name: gpgv refuses $sums.asc"; }
    # The first digit of the first sum, another one.
    awk 'NR == 1 { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } 1' \
        "$sums" >"$out/SHA256SUMS.changed"
    ! gpgv --keyring "$work/release-key.gpg" "$sums.asc" "$out/SHA256SUMS.changed" \
        >>"$out/gpgv.log" 2>&1 || fail "$name: gpgv accepts a changed SHA256SUMS-win32"
    tools/check-dll.sh "$out/zip/quorvel-$version-win32/bin/Quorvel.dll" "$build/generated/sample-firmware.s19" \
        >"$out/check-dll.log" 2>&1 || { cat "$out/check-dll.log" >&2; fail "$name: the signed DLL fails check-dll.sh"; }
    step "$name: Quorvel.dll, quorvel-update.exe and quorvel-updater.exe in the zip and the MSI, and the MSI, signed by '$signer' and verified; a changed byte is refused; SHA256SUMS-win32.asc verified by gpgv, a changed SHA256SUMS-win32 refused; the signed DLL passes check-dll.sh"
}

expected_signer="Quorvel throwaway signer"
verify_options=(-TSA-CAfile "$pki/ca.pem")
release pem -DQUORVEL_SIGN_CERT="$pki/signer.pem" -DQUORVEL_SIGN_KEY="$pki/signer.key" \
    -UQUORVEL_SIGN_PKCS11_MODULE -UQUORVEL_SIGN_PASSWORD_FILE -DQUORVEL_SIGN_TIMESTAMP_URL="$tsa_url"
osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" -in "$work/pem/zip/quorvel-$version-win32/bin/Quorvel.dll" |
    grep -q 'Timestamp Server Signature verification: ok' || fail "pem: the signature has no verified time stamp"
step "pem: the signatures carry a time stamp of the local authority at $tsa_url"

expected_signer="Quorvel throwaway token signer"
verify_options=()
release token -DQUORVEL_SIGN_CERT="$pki/token.pem" -DQUORVEL_SIGN_KEY="$key_uri" \
    -DQUORVEL_SIGN_PKCS11_MODULE="$module" -DQUORVEL_SIGN_PASSWORD_FILE="$work/pin" -UQUORVEL_SIGN_TIMESTAMP_URL

# ---- The Wine module group on the DLL signed on the token.
prefix=$PWD/$build/tests/wine/prefix-win32
bash tests/wine/prefix.sh up "$prefix" win32 "$build/tests/wine/devices.reg" >"$work/prefix.log" 2>&1 ||
    { cat "$work/prefix.log" >&2; fail "the Wine prefix $prefix did not come up"; }
status=0
"$simulator" group module --prefix "$prefix" --arch win32 \
    --host "$build/tests/wine/bin/qv_wine_host.exe" --newdev "$build/tests/wine/newdev/newdev.dll" \
    --tool "$build/quorvel-update.exe" \
    --updater "$build/quorvel-updater.exe" --driver "$build/tests/wine/bin/qv_wine_window_driver.exe" \
    --dll "$work/token/zip/quorvel-$version-win32/bin/Quorvel.dll" --image "$build/generated/sample-firmware.s19" \
    --runs "$work/wine-runs" --hwid "$(sed -nE 's/^QUORVEL_UPDATE_MODE_HARDWARE_ID:STRING=(.+)$/\1/p' "$build/CMakeCache.txt")" \
    --project-version "$version" >"$work/wine-module.log" 2>&1 || status=$?
bash tests/wine/prefix.sh down "$prefix" >>"$work/prefix.log" 2>&1 || true
((status == 0)) || { cat "$work/wine-module.log" >&2; fail "the Wine module group fails on the signed DLL"; }
step "the Wine module group passes on the DLL signed on the token: $(grep -cE '^(ok|PASS)' "$work/wine-module.log" || true) scenario lines, $(tail -n 1 "$work/wine-module.log")"
