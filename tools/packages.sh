# shellcheck shell=bash
# What `./ostrell` installs, and how: Debian's packages through apt (through sudo when not root)
# and the Inno Setup compilers through npm. Sourced by ./ostrell, whose `step` it uses; it
# defines install_build_deps, install_deps and install_packages.

# What each command needs from Debian, each package listed once. `run` and `sdk` install only
# BUILD_PACKAGES: the cross compilers (32- and 64-bit), CMake, llvm-dlltool for the import
# libraries, Wine to ask the DLL, zip for the SDK. Everything else (`test`, `bench`, `fuzz`,
# `coverage`) also installs TEST_PACKAGES: the host compiler and its test libraries, wine64 for
# the 64-bit prefixes in which the 32-bit module runs under WoW64, the installers' toolkits
# (NSIS, wixl, Xvfb for Inno Setup's windows), the signing tools and unzip for the SDK checks,
# clang and its run-time for the fuzz build and the sanitizers, clang-format for the check that
# the tree is formatted, locales for the Japanese locale under which Wine gives the Wine tests
# code page 932 (made by make_test_locale). A name with {clang} in it is completed with the major
# version of the release's own clang (14 on Debian 12, 19 on Debian 13).
readonly BUILD_PACKAGES=(cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 llvm wine wine32:i386
                         zip)
readonly TEST_PACKAGES=(g++ libgtest-dev wine64 nsis clang 'libclang-rt-{clang}-dev' gcovr
                        libbenchmark-dev osslsigncode openssl unzip xvfb xauth wixl clang-format
                        locales)
# The Unix locale of the Wine tests that run under code page 932: Wine takes its ANSI code page
# from it, and falls back to 1252 without a word when the locale is not generated.
readonly TEST_LOCALE=ja_JP.UTF-8
# The Inno Setup compilers the tests use, fetched with npm into the build tree (not from apt) by
# tests/inno/fetch-inno-setup.sh, which the Windows build runs too (tests/inno/CMakeLists.txt
# names the same folder).
readonly INNO_SETUP_CACHE=build/inno-setup

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "ostrell: need root or sudo to install Debian's packages: $*" >&2
        exit 1
    fi
}

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The major version of the release's clang: that of the installed one, or else of the one apt
# would install; nothing when neither is known (apt's lists not read yet).
# Every line is read, so that no writer in the pipe meets a closed end (which pipefail and -e
# would take for a failure).
clang_major() {
    { dpkg-query -W -f='${Depends}\n' clang 2>/dev/null; apt-cache depends clang 2>/dev/null; } |
        awk '!found && match($0, /(^|[ ,])clang-[0-9]+/) {
                 found = substr($0, RSTART, RLENGTH); sub(/.*clang-/, "", found); print found
             }' || true
}

# resolve_names NAME...: each name with {clang} completed; a name that can't be completed yet
# is printed as it is.
resolve_names() {
    local major name
    major=$(clang_major)
    for name in "$@"; do
        if [ -n "$major" ]; then echo "${name//\{clang\}/$major}"; else echo "$name"; fi
    done
}

# missing_packages NAME...: the ones of these that are not installed.
missing_packages() {
    local package
    while read -r package; do
        is_installed "$package" || echo "$package"
    done < <(resolve_names "$@")
}

# The release, as /etc/os-release names it ("Debian GNU/Linux 13 (trixie)").
release_name() {
    (. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-this release}") || echo "this release"
}

apt_update() {
    # 32-bit Wine lives in the i386 architecture.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update
}

apt_install() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# install_packages NAME...: installs those that are missing. A name the release has no package
# of stops it with one line that names both, before apt is asked to install anything.
install_packages() {
    local missing package policy absent=()
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    # sudo may ask for a password: that happens before the output goes to the log.
    [ "$(id -u)" -eq 0 ] || as_root true
    step "reading apt's package lists" apt-update apt_update
    mapfile -t missing < <(missing_packages "$@")
    for package in "${missing[@]}"; do
        # Read whole before it is searched: grep -q would end the pipe early, and pipefail
        # would take apt-cache's broken pipe for a missing package.
        policy=$(apt-cache policy "$package" 2>/dev/null)
        [[ $policy =~ Candidate:\ [^\(] ]] || absent+=("$package")
    done
    if [ ${#absent[@]} -ne 0 ]; then
        echo "ostrell: $(release_name) has no package ${absent[*]}; nothing was installed" >&2
        exit 1
    fi
    step "installing ${#missing[@]} Debian packages (${missing[*]})" install \
        apt_install "${missing[@]}"
}

# What `run` and `sdk` need.
install_build_deps() {
    install_packages "${BUILD_PACKAGES[@]}"
}

# Whether `locale -a` lists TEST_LOCALE, which it spells ja_JP.utf8. Read whole before it is
# searched, as apt-cache's policy is.
has_test_locale() {
    local locales
    locales=$(locale -a 2>/dev/null) || return 1
    grep -qix "${TEST_LOCALE/UTF-8/utf8}" <<<"$locales"
}

# TEST_LOCALE uncommented in /etc/locale.gen (added when the file has no line for it) and
# generated with the others listed there.
make_test_locale() {
    local line="$TEST_LOCALE UTF-8"
    if grep -q "^# *$line\$" /etc/locale.gen 2>/dev/null; then
        as_root sed -i "s/^# *$line\$/$line/" /etc/locale.gen
    elif ! grep -qx "$line" /etc/locale.gen 2>/dev/null; then
        echo "$line" | as_root tee -a /etc/locale.gen
    fi
    as_root locale-gen
}

# What every other command needs: the test tools too, the locale of the Japanese code page, and
# the Inno Setup compilers.
install_deps() {
    local node=()
    # npm fetches the Inno Setup compilers. Debian's npm conflicts with a nodejs from elsewhere
    # that brings its own npm, so Debian's pair is only asked for when there is no npm at all.
    command -v npm >/dev/null || node=(nodejs npm)
    install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${node[@]}"
    has_test_locale || step "generating the locale $TEST_LOCALE (once)" locale make_test_locale
    step "fetching the Inno Setup compilers (once)" inno-setup \
        tests/inno/fetch-inno-setup.sh "$INNO_SETUP_CACHE"
}
