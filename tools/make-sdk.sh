#!/usr/bin/env bash
# Makes the SDK that installer authors get, from a configured Windows build folder: builds what
# the SDK holds, lays it out with `cmake --install`, signs the DLLs and the checker when asked to,
# writes SHA256SUMS into the folder (every file's but its own) and beside it (the zip's and every
# file's), and zips the folder. Everything is made in a staging folder first and moved
# into DIST only once it is whole, so a failure leaves DIST as it was.
#
#   make-sdk.sh CMAKE BUILD_DIR DIST_DIR
#
# Environment:
#   SOURCE_DATE_EPOCH           the time written into the files and the zip (default: the time
#                               of the commit being built, or 0 outside git)
#   OSTRELL_SIGN_PKCS12         a PKCS#12 file (certificate and key): sign with Authenticode,
#                               SHA-256, using osslsigncode
#   OSTRELL_SIGN_PASSWORD       its password (default: none)
#   OSTRELL_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (default: no time stamp)
#   OSTRELL_SIGN_CAFILE         certificates to verify the signatures against (default: the
#                               system's list, which a self-signed certificate is not on)
#   OSSLSIGNCODE                the osslsigncode program (default: the one on PATH)
#
# A problem with the signing inputs stops it with one line naming the problem and status 1.
set -uo pipefail
cmake=$1 build=$2 dist=$3
osslsigncode=${OSSLSIGNCODE:-osslsigncode}

die() {
    echo "ostrell sdk: $*" >&2
    exit 1
}

# The signing inputs are looked at before anything is built.
signing=0
if [ -n "${OSTRELL_SIGN_PKCS12:-}" ]; then
    signing=1
    command -v "$osslsigncode" >/dev/null 2>&1 \
        || die "cannot sign: $osslsigncode is not installed (Debian's package osslsigncode)"
    [ -f "$OSTRELL_SIGN_PKCS12" ] && [ -r "$OSTRELL_SIGN_PKCS12" ] \
        || die "cannot sign: cannot read the PKCS#12 file $OSTRELL_SIGN_PKCS12"
    if [ -n "${OSTRELL_SIGN_CAFILE:-}" ] && ! [ -r "$OSTRELL_SIGN_CAFILE" ]; then
        die "cannot verify: cannot read the certificates file $OSTRELL_SIGN_CAFILE"
    fi
fi

# What the build says of itself (sdk-build.txt, which configuring it writes): the source tree,
# the package's name, its own 64-bit build's folder, and the script that gives the commit's time.
[ -f "$build/sdk-build.txt" ] || die "$build is not a configured Windows build folder"
source_dir='' package='' x64_build='' commit_time_script=''
while IFS='=' read -r key value; do
    case $key in
        source_dir) source_dir=$value ;;
        package) package=$value ;;
        x64_build) x64_build=$value ;;
        commit_time_script) commit_time_script=$value ;;
    esac
done <"$build/sdk-build.txt"
[ -n "$source_dir" ] && [ -n "$package" ] && [ -n "$commit_time_script" ] \
    || die "$build is not a configured Windows build folder"
SOURCE_DATE_EPOCH=$("$cmake" -DOSTRELL_SOURCE_DIR="$source_dir" -P "$commit_time_script") \
    && [ -n "$SOURCE_DATE_EPOCH" ] || die "cannot tell the commit's time"
export SOURCE_DATE_EPOCH

staging=$(mktemp -d "$build/sdk-staging.XXXXXX") || die "cannot make a staging folder in $build"
trap 'rm -rf "$staging"' EXIT
log=$staging/log

# Runs a step with its output in the log; on failure, the log's end and one line.
step() {
    local what=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        die "$what failed"
    fi
}

# The 64-bit module and checker come from the build's own 64-bit build (ostrell_x64), which a
# build configured without the x86-64 compiler has not.
[ -n "$x64_build" ] \
    || die "$build makes no 64-bit module: install x86_64-w64-mingw32-g++ (Debian: g++-mingw-w64-x86-64) and configure it again"
step "building the DLLs and the checkers" \
    "$cmake" --build "$build" --target ostrellapi ostrellmsi ostrell-check \
        ostrellapi_msvc_import_library ostrell_x64
step "cmake --install" "$cmake" --install "$build" --prefix "$staging/$package"

# osslsigncode sign ARGUMENTS..., the password through a pipe, never on a command line that
# others can read; osslsigncode reads no empty password from a file, so none is given then.
osslsigncode_sign() {
    if [ -n "${OSTRELL_SIGN_PASSWORD:-}" ]; then
        "$osslsigncode" sign "$@" -readpass <(printf '%s' "$OSTRELL_SIGN_PASSWORD")
    else
        "$osslsigncode" sign "$@"
    fi
}

# Signs one file in place, through a copy, and verifies the signature.
sign() {
    local file=$1 signed=$1.signed
    local arguments=(-pkcs12 "$OSTRELL_SIGN_PKCS12" -h sha256 -n "Ostrell compatibility check"
                     -in "$file" -out "$signed")
    [ -z "${OSTRELL_SIGN_TIMESTAMP_URL:-}" ] || arguments+=(-ts "$OSTRELL_SIGN_TIMESTAMP_URL")
    if ! osslsigncode_sign "${arguments[@]}" </dev/null >"$log" 2>&1; then
        if grep -q 'Failed to extract PKCS#12' "$log"; then
            die "cannot sign: $OSTRELL_SIGN_PKCS12 is not a PKCS#12 file"
        elif grep -q 'Failed to parse PKCS#12\|Wrong password' "$log"; then
            die "cannot sign: $OSTRELL_SIGN_PKCS12 does not open with OSTRELL_SIGN_PASSWORD (a wrong password?)"
        elif [ -n "${OSTRELL_SIGN_TIMESTAMP_URL:-}" ] && grep -qi 'timestamp\|curl\|connect' "$log"; then
            die "cannot sign: no time stamp from $OSTRELL_SIGN_TIMESTAMP_URL"
        fi
        die "cannot sign $(basename "$file"): $(grep -v '^\s*$' "$log" | tail -n 1)"
    fi
    local verify=("$osslsigncode" verify -in "$signed")
    [ -z "${OSTRELL_SIGN_CAFILE:-}" ] || verify+=(-CAfile "$OSTRELL_SIGN_CAFILE")
    "${verify[@]}" >"$log" 2>&1 \
        || die "the signature of $(basename "$file") does not verify: $(grep -i 'error' "$log" | head -n 1)"
    # Over the file, not in its place, so it keeps the mode that the install gave it.
    cat "$signed" >"$file" && rm -f "$signed" || die "cannot replace $(basename "$file")"
}

if [ "$signing" -eq 1 ]; then
    sign "$staging/$package/bin/ostrellapi.dll"
    sign "$staging/$package/bin/ostrellmsi.dll"
    sign "$staging/$package/bin/ostrell-check.exe"
    sign "$staging/$package/bin/x64/ostrellapi.dll"
    sign "$staging/$package/bin/x64/ostrell-check.exe"
fi

# SHA256SUMS inside the SDK too, so it travels with the zip: every other file's SHA-256, by its
# path in the SDK's folder (`sha256sum -c SHA256SUMS` there checks them), after the signing.
(
    cd "$staging/$package" || exit 1
    mapfile -t sdk_files < <(find . -type f ! -path ./SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
    LC_ALL=C sha256sum "${sdk_files[@]}" >SHA256SUMS
) || die "sha256sum failed in $package"

# The zip: its entries in one order, each with the same time and none of the builder's own
# (user and group ids, access times: -X leaves those out), so the same files give the same bytes.
# Zip keeps local times, so the zone is fixed too.
(
    cd "$staging" || exit 1
    find "$package" -type f | LC_ALL=C sort >files
    xargs -d '\n' touch -h -d "@$SOURCE_DATE_EPOCH" <files || exit 1
    TZ=UTC zip -q -X -D "$package.zip" -@ <files
) >"$log" 2>&1 || die "zipping $package failed: $(tail -n 1 "$log")"
(
    cd "$staging" || exit 1
    mapfile -t files <files
    LC_ALL=C sha256sum "$package.zip" "${files[@]}" >SHA256SUMS
) || die "sha256sum failed"

mkdir -p "$dist" || die "cannot make $dist"
rm -rf "${dist:?}/$package" "$dist/$package.zip" "$dist/SHA256SUMS"
mv "$staging/$package" "$staging/$package.zip" "$staging/SHA256SUMS" "$dist/" \
    || die "cannot move the SDK into $dist"
echo "$dist/$package"
echo "$dist/$package.zip"
echo "$dist/SHA256SUMS"
