#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: tests/fuzz/corpus/version_number/ (number texts) and
tests/fuzz/corpus/export/ (machines in the form export_fuzz.cpp reads). Run it after changing that
form; the files it writes are kept in the repository."""
import decimal
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

def halfway_with_digit_at(position):
    """The point halfway between 1 and the next double up, then a 1 as significant digit
    `position`: above the halfway point only through digits the reader can't keep."""
    decimal.getcontext().prec = 100
    half = str(decimal.Decimal(1) + decimal.Decimal(2) ** -53)
    significant = len(half) - 1  # all but the point
    return (half + "0" * (position - significant - 1) + "1").encode()


NUMBER_SEEDS = {
    "recent": b"2.0",
    "with-locale": b"1.5.0.9 (en-US)",
    "too-large": b" 1e400",
    "just-old": b"1.49",
    "d-exponent": b"\t-12.5D-3x",
    "hexadecimal": b"-0x1p3",
    "word": b"+Infinity",
    "halfway-subnormal": b"2.4703282292062328e-324",
    "tie-to-even": b"9007199254740993",
    "tie-to-odd-rounds-up": b"-9007199254740995e0",
    "above-halfway": b"9007199254740993.0000000000000000000000000000001",
    "tie-broken-by-a-dropped-digit": halfway_with_digit_at(801),
    # Halfway between two doubles with ten digits, and more only past the 800 kept ones.
    "short-tie-broken-by-a-dropped-digit": b"7000100001000000000." + b"0" * 800 + b"1",
    "many-digits": b"0." + b"0" * 300 + b"1" + b"9" * 520 + b"e301",
    "zero-byte": b"1.5\x00e5",
}


def number(value):
    """The fuzz input's number: one byte below 0xF0, else 0xFF and four bytes."""
    if value < 0xF0:
        return bytes([value])
    return b"\xff" + value.to_bytes(4, "little")


def text(data):
    return number(len(data)) + data


def system(major=5, minor=1, service_pack=3, query_fails=False):
    return bytes([15 if query_fails else 0]) + number(major) + number(minor) + number(service_pack)


ABSENT, KEY_ONLY, DENIED = b"\x00", b"\x01", b"\x02"


def value(data, value_type=1):
    return b"\x03" + number(value_type) + text(data)


def under_wow64(own_view, sixty_four_bit_view):
    """The machine hive's Firefox key in its own view, with IsWow64Process saying TRUE, and
    then the 64-bit view."""
    return bytes([own_view[0] | 0x0C]) + own_view[1:] + sixty_four_bit_view


def on_a_64_bit_windows(own_view, more, sixty_four_bit_view, sixty_four_bit_product,
                        wow64=0):
    """The machine hive's Firefox key in its own view, IsWow64Process saying `wow64` (0 FALSE,
    3 TRUE), and `more` (1 IsWow64Process2 naming i386 on ARM64, 3 a 64-bit process), then the
    64-bit view's Firefox key and product key."""
    return (bytes([own_view[0] | (wow64 << 2) | (more << 4)]) + own_view[1:]
            + sixty_four_bit_view + sixty_four_bit_product)


def shell(folder=b"C:\\Data", mode=0, result=0):
    return bytes([mode, result]) + text(folder)


# The profiles.ini sections: (section number, lines), a line being ("Default", choice),
# ("Path", choice), ("Name",) or ("IsRelative",); the choices are export_fuzz.cpp's tables.
def profile_list(sections, line_end=0):
    out = bytes([2, line_end, len(sections)])
    for index, lines in sections:
        out += bytes([index, len(lines)])
        for line in lines:
            if line[0] == "Default":
                out += bytes([0, line[1]])
            elif line[0] == "Path":
                out += bytes([1, line[1]])
            elif line[0] == "IsRelative":
                out += bytes([6])
            else:
                out += bytes([2])
    return out


def cache(tail, identifier=0, padding=0, pad_choice=0, filler=b"a", reported=0, places=0):
    out = bytes([1, padding])
    if padding == 3:
        out += bytes([pad_choice])
    return out + filler + text(tail) + bytes([identifier, 0, reported, places])


NO_CACHE = b"\x00"
TYPICAL_PROFILES = profile_list([(0, [("Name",), ("Path", 0), ("Default", 0)])])
GLOBAL_LINE = b"app-global\t{972ce4c6-7e08-4474-a285-3208198ce6fd}\t\n"
PROFILE_LINE = b"app-profile\t"

# What the Firefox of today adds, after the cache: ESR's key in HKLM, HKCU and the 64-bit view;
# sections added to profiles.ini, installs.ini, extensions.json and the xpi (export_fuzz.cpp's
# TodaysSections, InstallList, TodaysList and the xpi's byte).
def install_section(descriptor, hash_byte=0x30):
    return bytes([0, hash_byte, descriptor])


def profile_section(index, is_relative=0, path=(0, 1), named=True):
    """path: (0, PathValue's choice) or (1, 0) D:\\Profiles\\mine, (1, 1) one inside
    BrowserDataDir, written as (low bit, next bit) of export_fuzz.cpp's Path byte."""
    kind, choice = path
    if kind == 0:
        path_bytes = bytes([0, choice])
    else:
        path_bytes = bytes([1 | (2 if choice == 0 else 0)])
    return bytes([1, index, is_relative]) + path_bytes + bytes([0 if named else 1])


GENERAL_VERSION = b"\x02"


def today(esr=(ABSENT, ABSENT, ABSENT), sections=(), installs=b"\x00", json=b"\x00",
          xpi=b"\x00"):
    return (b"".join(esr) + bytes([len(sections)]) + b"".join(sections) + installs + json
            + xpi)


# Profile0 with its IsRelative (a profile list that Firefox reads up to
# the first section without one, as the installations' profiles are looked for).
MODERN_PROFILES = profile_list([(0, [("IsRelative",), ("Path", 0), ("Default", 0)])])


def json_text(data, identifier=1, where=0, held=False, places=0, error=None):
    out = b"\x01" + text(data) + bytes([identifier, where, 1 if held else 0, places])
    return out + (b"\x01" + number(error) if error is not None else b"\x00")


def json_large(kib, at, where=0, places=0, error=None):
    out = b"\x02" + number(kib) + number(at) + bytes([where, 0, places])
    return out + (b"\x01" + number(error) if error is not None else b"\x00")


def xpi(kind=1, where=0):
    return bytes([kind, where])


def installs_sections(*descriptors):
    return b"\x02" + bytes([len(descriptors)]) + b"".join(bytes([0x30 + i, d])
                                                      for i, d in enumerate(descriptors))


ADD_ON = b'{"id":"{972ce4c6-7e08-4474-a285-3208198ce6fd}","active":true},{"id":"'
REGISTERED = system() + value(b"2.0\x00") + ABSENT + ABSENT + shell() + b"\x00"
# Upgraded from Firefox 66: the legacy default Profile0 (Profiles/a1b2c3d4.default), and the
# installation's profile Profile1 (Profiles\\x9.default, descriptor Profiles/x9.default).
UPGRADED = (GENERAL_VERSION, install_section(1), profile_section(1, path=(0, 1)))

EXPORT_SEEDS = {
    # Windows 5.1, Firefox 2.0 in the machine hive, Profile0 the default, a cache without the
    # extension: 0x01.
    "typical": system() + value(b"2.0\x00") + ABSENT + ABSENT + shell() + b"\x00"
    + TYPICAL_PROFILES + cache(GLOBAL_LINE),
    # The same with the extension listed in the cache: 0x03.
    "extension-in-cache": system() + value(b"2.0\x00") + ABSENT + ABSENT + shell() + b"\x00"
    + TYPICAL_PROFILES + cache(PROFILE_LINE, identifier=1),
    # The product key answers first.
    "product-key": system() + value(b"1.5\x00") + ABSENT + value(b"1.0\x00") + shell()
    + b"\x00" + b"\x00" + NO_CACHE,
    # Firefox only in the user's hive, too old, the machine hive's key refusing to open.
    "user-hive-old": system() + DENIED + value(b"1.0.7 (en-US)\x00") + KEY_ONLY
    + shell(b"C:\\Documents and Settings\\u\\Application Data\\") + b"\x00"
    + TYPICAL_PROFILES + cache(GLOBAL_LINE),
    # Windows 2000 SP2, Firefox 3.6, the default in Profile19 and a 262,143-byte cache without
    # the identifier: 20 Default lookups and the largest read.
    "worst-path": system(5, 0, 2) + value(b"3.6\x00") + ABSENT + ABSENT + shell() + b"\x00"
    + profile_list([(i, [("Path", 0 if i == 19 else 2)] + ([("Default", 0)] if i == 19 else []))
                    for i in range(20)])
    + cache(GLOBAL_LINE, padding=3, pad_choice=1),
    # The identifier in the last bytes of a cache one byte too large to be read.
    "cache-too-large": system(6, 0, 0) + value(b"2.0\x00") + ABSENT + ABSENT + shell()
    + b"\x00" + TYPICAL_PROFILES + cache(PROFILE_LINE, identifier=1, padding=3, pad_choice=2),
    # A version stored as a DWORD, an empty folder text, profiles.ini as raw bytes.
    "odd-values": system(10, 0, 0) + value(b"\x02\x00\x00\x00", 4) + ABSENT + ABSENT
    + shell(b"") + b"\x00" + b"\x01"
    + text(b"[Profile1]\nDefault=1\nPath=Profiles/p1\n[Profile0]\nPath=p0\n") + NO_CACHE,
    # Under WoW64, a 64-bit Firefox registered in the 64-bit view alone: 0x01.
    "wow64-64-bit-view": system(6, 1, 1) + under_wow64(ABSENT, value(b"140.0 (x64 en-US)\x00"))
    + ABSENT + ABSENT + shell() + b"\x00" + TYPICAL_PROFILES + cache(GLOBAL_LINE),
    # Under WoW64, the own view's key without its value, an old Firefox in the 64-bit view and
    # the product key: 0x13.
    "wow64-64-bit-view-old": system(6, 1, 1) + under_wow64(KEY_ONLY, value(b"1.0\x00"))
    + value(b"2.0\x00") + value(b"1.0\x00") + shell() + b"\x00" + b"\x00" + NO_CACHE,
    # Windows on ARM64: IsWow64Process says FALSE, IsWow64Process2 names i386 on ARM64; Firefox
    # and the product key in the 64-bit view alone: 0x03.
    "arm64-64-bit-view": system(10, 0, 0)
    + on_a_64_bit_windows(ABSENT, 1, value(b"140.0 (arm64 en-US)\x00"), value(b"1.0\x00"))
    + ABSENT + ABSENT + shell() + b"\x00" + TYPICAL_PROFILES + cache(GLOBAL_LINE),
    # The 64-bit module: an old Firefox in the 32-bit view decides over the 64-bit one: 0x11.
    "x64-process-32-bit-view-decides": system(10, 0, 0)
    + on_a_64_bit_windows(value(b"1.0\x00"), 3, value(b"2.0\x00"), ABSENT, wow64=3)
    + ABSENT + ABSENT + shell() + b"\x00" + TYPICAL_PROFILES + cache(GLOBAL_LINE),
    # Firefox ESR alone, in the 64-bit view under WoW64: 0x01.
    "esr-64-bit-view": system(10, 0, 0) + under_wow64(ABSENT, ABSENT) + ABSENT + ABSENT + shell()
    + b"\x00" + TYPICAL_PROFILES + cache(GLOBAL_LINE)
    + today(esr=(ABSENT, ABSENT, value(b"128.5.1 ESR (x64 en-US)\x00"))),
    # Firefox ESR of this user, the extension in the cache: 0x03.
    "esr-user-hive": system() + ABSENT + ABSENT + ABSENT + shell() + b"\x00" + TYPICAL_PROFILES
    + cache(PROFILE_LINE, identifier=1)
    + today(esr=(ABSENT, value(b"115.18.0 ESR (x86 en-US)\x00"), ABSENT)),
    # Upgraded from 66: the installation's profile lists the extension in extensions.json: 0x03.
    "installation-extensions-json": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=UPGRADED, json=json_text(ADD_ON, where=2)),
    # The same profile holds the xpi only: 0x03.
    "installation-xpi": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=UPGRADED, xpi=xpi(1, where=2)),
    # Two installations, the second's profile is a folder of the user's choice (IsRelative=0).
    "two-installations-full-path": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=(GENERAL_VERSION, install_section(1), install_section(6, 0x31),
                      profile_section(1, path=(0, 1)), profile_section(2, 1, (1, 0))),
            json=json_text(ADD_ON, where=3)),
    # A profiles.ini of the older form and installs.ini beside it.
    "installs-ini": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=(profile_section(1, path=(0, 1)),), installs=installs_sections(1),
            json=json_text(ADD_ON, where=2)),
    # The legacy default with IsRelative=0 and a full path, its extensions.json.
    "legacy-full-path": REGISTERED + b"\x00" + NO_CACHE
    + today(sections=(GENERAL_VERSION, profile_section(0, 1, (1, 0))), json=json_text(ADD_ON)),
    # A 200 KiB extensions.json with the identifier across the second piece's end, read 37 bytes
    # at a time.
    "extensions-json-across-pieces": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=UPGRADED, json=json_large(200, 2 * 65536 - 19, where=2, places=3)),
    # A read error in extensions.json before the identifier; the xpi is a folder: 0x01.
    "extensions-json-read-error": REGISTERED + MODERN_PROFILES + NO_CACHE
    + today(sections=UPGRADED, json=json_large(250, 200000, error=100000), xpi=xpi(2)),
    # The version query fails and the shell gives E_FAIL.
    "nothing-answers": system(query_fails=True) + value(b"2.0\x00") + ABSENT + ABSENT
    + shell(result=6) + b"\x00" + TYPICAL_PROFILES + cache(PROFILE_LINE, identifier=1),
}


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


write(HERE / "corpus" / "version_number", NUMBER_SEEDS)
write(HERE / "corpus" / "export", EXPORT_SEEDS)
