#!/usr/bin/env bash
# The signed release: a throwaway self-signed code-signing certificate, the SDK made and signed
# with it by tools/make-sdk.sh, the signatures verified, the signed DLL checked as a file again,
# and the signed DLL and checker asked under Wine by the checker's tests and by the NSIS example
# built around the signed DLL. Before that, every bad signing input must stop the SDK with one
# line and leave dist/ untouched.
# Usage: check-signed-release.sh CMAKE BUILD_DIR SOURCE_DIR OBJDUMP MAX_BYTES MAKENSIS
#            RUN_IN_PREFIX PRISTINE WINE_TESTS_EXE NSIS_TESTS_EXE INCLUDE_TESTS_EXE
set -u
cmake=$1 build=$2 source=$3 objdump=$4 max_bytes=$5 makensis=$6 run_in_prefix=$7 pristine=$8
wine_tests=$9 nsis_tests=${10} include_tests=${11}
source "$(dirname "$0")/checks.sh"

command -v openssl >/dev/null && command -v osslsigncode >/dev/null \
    || { echo "FAIL: openssl or osslsigncode is not installed (./ostrell install-deps installs them)"; exit 1; }
make_work signed

# The certificate lives only in this folder and only for this run.
password="pw-$RANDOM$RANDOM"
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ostrell test signing" \
        -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
        -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1 \
   || ! openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/sign.p12" \
        -passout "pass:$password" >>"$work/openssl.log" 2>&1; then
    cat "$work/openssl.log"
    echo "FAIL: openssl made no certificate"
    exit 1
fi
pass "a self-signed code-signing certificate"

# make_sdk DIST [VAR=value...]: the SDK into DIST with the signing settings given, none else.
make_sdk() {
    local dist=$1
    shift
    env -u OSTRELL_SIGN_PKCS12 -u OSTRELL_SIGN_PASSWORD -u OSTRELL_SIGN_TIMESTAMP_URL \
        -u OSTRELL_SIGN_CAFILE -u OSSLSIGNCODE "$@" \
        bash "$source/tools/make-sdk.sh" "$cmake" "$build" "$dist"
}

# Bad inputs: status, one line naming the problem, nothing in dist/.
mkdir "$work/a-folder"
bad_inputs=(
    "no such PKCS#12 file|cannot read the PKCS#12 file|OSTRELL_SIGN_PKCS12=$work/none.p12"
    "a folder for the PKCS#12 file|cannot read the PKCS#12 file|OSTRELL_SIGN_PKCS12=$work/a-folder"
    "a wrong password|does not open with OSTRELL_SIGN_PASSWORD|OSTRELL_SIGN_PKCS12=$work/sign.p12 OSTRELL_SIGN_PASSWORD=wrong"
    "no password|does not open with OSTRELL_SIGN_PASSWORD|OSTRELL_SIGN_PKCS12=$work/sign.p12"
    "a certificate, not a PKCS#12 file|is not a PKCS#12 file|OSTRELL_SIGN_PKCS12=$work/cert.pem OSTRELL_SIGN_PASSWORD=$password"
    "no osslsigncode|osslsigncode is not installed|OSTRELL_SIGN_PKCS12=$work/sign.p12 OSTRELL_SIGN_PASSWORD=$password OSSLSIGNCODE=$work/no-such/osslsigncode"
    "a time-stamp server that does not answer|no time stamp from|OSTRELL_SIGN_PKCS12=$work/sign.p12 OSTRELL_SIGN_PASSWORD=$password OSTRELL_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/"
)
for row in "${bad_inputs[@]}"; do
    IFS='|' read -r name expected settings <<<"$row"
    dist=$work/dist-bad
    rm -rf "$dist"
    # shellcheck disable=SC2086 # the settings are words on purpose
    make_sdk "$dist" $settings >"$work/out" 2>"$work/err"
    status=$?
    lines=$(grep -c . "$work/err")
    if [ "$status" -ne 0 ] && [ "$lines" -eq 1 ] && grep -q "$expected" "$work/err" \
       && ! [ -e "$dist" ] && ! [ -s "$work/out" ]; then
        pass "$name: stops with \"$(cat "$work/err")\""
    else
        fail "$name: status $status, $lines line(s) on stderr (expected one with \"$expected\"): $(cat "$work/err"); dist/: $(ls -A "$dist" 2>/dev/null | tr '\n' ' ')"
    fi
done

# The signed release.
dist=$work/dist
if ! make_sdk "$dist" OSTRELL_SIGN_PKCS12="$work/sign.p12" OSTRELL_SIGN_PASSWORD="$password" \
        OSTRELL_SIGN_CAFILE="$work/cert.pem" >"$work/out" 2>"$work/err"; then
    cat "$work/out" "$work/err"
    echo "FAIL: the signed SDK was not made"
    exit 1
fi
sdk=$(ls -d "$dist"/Ostrell-*-win32 | head -n 1)
pass "the SDK made and signed in $(basename "$sdk")"
[ -f "$sdk.zip" ] && [ -f "$dist/SHA256SUMS" ] && (cd "$dist" && sha256sum --quiet -c SHA256SUMS) \
    && pass "the zip and SHA256SUMS are there and the sums match" || fail "zip or SHA256SUMS missing or wrong"

for file in "$sdk/bin/ostrellapi.dll" "$sdk/bin/ostrellmsi.dll" "$sdk/bin/ostrell-check.exe" \
            "$sdk/bin/x64/ostrellapi.dll" "$sdk/bin/x64/ostrell-check.exe"; do
    if osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify" 2>&1 \
       && grep -q 'Message digest algorithm  *: SHA256' "$work/verify"; then
        pass "${file#"$sdk/"} carries a SHA-256 Authenticode signature that verifies"
    else
        fail "${file#"$sdk/"}: $(grep -i 'error\|fail' "$work/verify" | head -n 3)"
    fi
done
unzip -q -d "$work/unzipped" "$sdk.zip" \
    && cmp -s "$work/unzipped/$(basename "$sdk")/bin/ostrellapi.dll" "$sdk/bin/ostrellapi.dll" \
    && pass "the zip holds the signed DLL" || fail "the zip does not hold the signed DLL"

# The signed DLL as a file: the same checks as the built one; the size limit applies to the
# module without the signature's certificate table.
bash "$source/tests/pe/check-dll.sh" "$objdump" "$sdk/bin/ostrellapi.dll" "$max_bytes" >"$work/pe" 2>&1 \
    && pass "the signed DLL passes the PE checks: $(grep 'bytes' "$work/pe" | sed 's/^ok: *//')" \
    || { cat "$work/pe"; fail "the signed DLL fails the PE checks"; }
bash "$source/tests/pe/check-instructions.sh" "$objdump" "$sdk/bin/ostrellapi.dll" \
        "$sdk/bin/ostrellmsi.dll" "$sdk/bin/ostrell-check.exe" >"$work/insn" 2>&1 \
    && pass "the signed files hold only 386/387 instructions" || { cat "$work/insn"; fail "instruction check"; }
# The signed 64-bit pair, with the 64-bit objdump beside the 32-bit one.
objdump64=${objdump/i686-w64-mingw32/x86_64-w64-mingw32}
OSTRELL_ARCH=x64 bash "$source/tests/pe/check-dll.sh" "$objdump64" "$sdk/bin/x64/ostrellapi.dll" \
        "$max_bytes" >"$work/pe64" 2>&1 \
    && pass "the signed 64-bit DLL passes the PE checks: $(grep 'bytes' "$work/pe64" | sed 's/^ok: *//')" \
    || { cat "$work/pe64"; fail "the signed 64-bit DLL fails the PE checks"; }
OSTRELL_ARCH=x64 bash "$source/tests/pe/check-instructions.sh" "$objdump64" \
        "$sdk/bin/x64/ostrellapi.dll" "$sdk/bin/x64/ostrell-check.exe" >"$work/insn64" 2>&1 \
    && pass "the signed 64-bit files hold only x86-64 baseline instructions" \
    || { cat "$work/insn64"; fail "instruction check of the 64-bit files"; }
# The signed checkers as images (the DLLs' are part of the PE checks above).
bash "$source/tests/pe/check-image.sh" "$objdump" "$sdk/bin/ostrell-check.exe" >"$work/image" 2>&1 \
    && OSTRELL_ARCH=x64 bash "$source/tests/pe/check-image.sh" "$objdump64" \
        "$sdk/bin/x64/ostrell-check.exe" >>"$work/image" 2>&1 \
    && pass "the signed checkers keep their relocations, and the 64-bit one its function table" \
    || { cat "$work/image"; fail "the image checks of the signed checkers"; }

# Under Wine: the checker's own tests with the signed pair, and the NSIS example built around
# the signed DLL on every machine state of its tests.
if bash "$run_in_prefix" "$pristine" "$wine_tests" checker "$sdk/bin/ostrellapi.dll" \
        "$sdk/bin/ostrell-check.exe" >"$work/wine" 2>&1; then
    pass "the signed checker and DLL answer as the unsigned ones under Wine"
else
    cat "$work/wine"
    fail "the signed checker and DLL under Wine"
fi
example=$work/ostrell-example-signed.exe
refusing=$work/ostrell-example-refusing-signed.exe
if "$makensis" -V2 -WX -DOSTRELL_DLL="$sdk/bin/ostrellapi.dll" -DOSTRELL_OUTFILE="$example" \
        "$source/examples/nsis/ostrell-example.nsi" >"$work/makensis" 2>&1 &&
   "$makensis" -V2 -WX -DOSTRELL_DLL="$sdk/bin/ostrellapi.dll" -DOSTRELL_OUTFILE="$refusing" \
        -DOSTRELL_REFUSE_OLD_FIREFOX "$source/examples/nsis/ostrell-example.nsi" \
        >>"$work/makensis" 2>&1; then
    if bash "$run_in_prefix" "$pristine" "$nsis_tests" "$example" "$include_tests" "$refusing" \
            >"$work/nsis" 2>&1; then
        pass "the NSIS example with the signed DLL decides right on every machine state"
    else
        cat "$work/nsis"
        fail "the NSIS example with the signed DLL"
    fi
else
    cat "$work/makensis"
    fail "makensis could not build the example with the signed DLL"
fi

finish
