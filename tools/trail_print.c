/*
 * The trail printed (trail_print.h). Texts the module passed or got are written as UTF-8 in
 * JSON, and in the console's output code page otherwise; a character that code page lacks, and
 * every control character, is written as <U+XXXX>, which no Windows path can hold.
 */
#include "trail_print.h"

#include "checker_text.h"

/* ---------------------------------------------------------------------------------------------
 * Output: lines gathered in a buffer and written whole */

static struct {
    char bytes[2048];
    DWORD used;
    int json;      /* texts in UTF-8 with JSON's escapes */
    UINT codePage; /* else: the console's output code page */
} gOut;

static void Flush(void) {
    WriteBytes(STD_OUTPUT_HANDLE, gOut.bytes, gOut.used);
    gOut.used = 0;
}

static void Byte(char c) {
    if (gOut.used == sizeof gOut.bytes) Flush();
    gOut.bytes[gOut.used++] = c;
}

/* Bytes as they are: JSON's own punctuation, and ASCII text the checker writes itself. */
static void Raw(const char* text) {
    while (*text != '\0') Byte(*text++);
}

static void EndLine(void) {
    Byte('\n');
    Flush();
}

static void Decimal(DWORD value) {
    char text[12];
    Raw(DecimalText(text, value, 0));
}

static void Signed(LONG value) {
    char text[12];
    Raw(DecimalText(text, (DWORD)(value < 0 ? -value : value), value < 0));
}

static void Hex(DWORD value, int digits) {
    char text[9];
    HexDigits(text, value, digits);
    Raw("0x");
    Raw(text);
}

static void Utf8(DWORD value) {
    if (value < 0x80) {
        Byte((char)value);
    } else if (value < 0x800) {
        Byte((char)(0xC0 | value >> 6));
        Byte((char)(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        Byte((char)(0xE0 | value >> 12));
        Byte((char)(0x80 | (value >> 6 & 0x3F)));
        Byte((char)(0x80 | (value & 0x3F)));
    } else {
        Byte((char)(0xF0 | value >> 18));
        Byte((char)(0x80 | (value >> 12 & 0x3F)));
        Byte((char)(0x80 | (value >> 6 & 0x3F)));
        Byte((char)(0x80 | (value & 0x3F)));
    }
}

static void Escaped(DWORD value) {
    Raw("<U+");
    char text[9];
    HexDigits(text, value, value > 0xFFFF ? 6 : 4);
    Raw(text);
    Raw(">");
}

static int IsSurrogate(DWORD value) { return value >= 0xD800 && value <= 0xDFFF; }

/* One character in the console's code page, when it has it: converted there and back. */
static int InCodePage(DWORD value) {
    WCHAR units[2];
    int count = 1;
    if (value > 0xFFFF) {
        units[0] = (WCHAR)(0xD800 + ((value - 0x10000) >> 10));
        units[1] = (WCHAR)(0xDC00 + ((value - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = (WCHAR)value;
    }
    char bytes[8];
    int length =
        WideCharToMultiByte(gOut.codePage, 0, units, count, bytes, sizeof bytes, NULL, NULL);
    WCHAR back[4];
    int backCount = length > 0 ? MultiByteToWideChar(gOut.codePage, 0, bytes, length, back, 4) : 0;
    if (backCount != count || back[0] != units[0] || (count == 2 && back[1] != units[1])) {
        return 0;
    }
    for (int i = 0; i < length; ++i) Byte(bytes[i]);
    return 1;
}

/* One character of a text: inside a JSON string, or for the console. */
static void Character(DWORD value) {
    if (gOut.json) {
        if (value == '"' || value == '\\') {
            Byte('\\');
            Byte((char)value);
        } else if (value < 0x20 || IsSurrogate(value)) {
            char text[5];
            HexDigits(text, value, 4);
            Raw("\\u");
            for (int i = 0; i < 4; ++i) {
                Byte(text[i] >= 'A' ? (char)(text[i] - 'A' + 'a') : text[i]);
            }
        } else {
            Utf8(value);
        }
    } else if (value >= 0x20 && value < 0x7F) {
        Byte((char)value);
    } else if (value < 0xA0 || IsSurrogate(value)) {
        Escaped(value);
    } else if (gOut.codePage == CP_UTF8) {
        Utf8(value);
    } else if (!InCodePage(value)) {
        Escaped(value);
    }
}

/* Text the checker writes itself, ASCII, escaped inside a JSON string like any other. */
static void Ascii(const char* text) {
    while (*text != '\0') Character((unsigned char)*text++);
}

static void Units(const WCHAR* units, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        DWORD value = units[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        Character(value);
    }
}

/* `length` bytes of the ANSI code page, or UTF-16 units, in UTF-16; null when they can't be
   (the caller writes them unit by unit then). Freed by the caller. */
static WCHAR* UnitsOf(const char* bytes, DWORD length, int wide, DWORD* count) {
    *count = 0;
    if (length == 0) return NULL;
    DWORD units =
        wide ? length : (DWORD)MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, NULL, 0);
    if (units == 0) return NULL;
    WCHAR* converted = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, units * sizeof(WCHAR));
    if (converted == NULL) return NULL;
    if (wide) {
        CopyBytes((char*)converted, bytes, units * sizeof(WCHAR));
    } else if ((DWORD)MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, converted, (int)units) !=
               units) {
        HeapFree(GetProcessHeap(), 0, converted);
        return NULL;
    }
    *count = units;
    return converted;
}

/* A text; with `nameOnly`, what follows its last separator. */
static void TextBytes(const char* bytes, DWORD length, int wide, int nameOnly) {
    DWORD count = 0;
    WCHAR* units = UnitsOf(bytes, length, wide, &count);
    if (units == NULL) {
        /* Bytes no conversion takes: each stands for the character of its value. */
        for (DWORD i = 0; i < length; ++i) {
            Character(wide ? ((const WCHAR*)(const void*)bytes)[i] : (unsigned char)bytes[i]);
        }
        return;
    }
    DWORD from = 0;
    for (DWORD i = 0; nameOnly && i < count; ++i) {
        if (units[i] == '\\' || units[i] == '/') from = i + 1;
    }
    Units(units + from, count - from);
    HeapFree(GetProcessHeap(), 0, units);
}

/* A text the module passed or got. */
static void TextPart(const Trail* trail, TrailText text, int nameOnly) {
    if (text.present) TextBytes(TrailBytes(trail, text), text.length, text.wide, nameOnly);
}

static void Text(const Trail* trail, TrailText text) { TextPart(trail, text, 0); }

static void Quoted(const Trail* trail, TrailText text) {
    Raw("\"");
    Text(trail, text);
    Raw("\"");
}

static int SameText(const Trail* trail, TrailText a, TrailText b) {
    if (a.present != b.present || a.wide != b.wide || a.length != b.length) return 0;
    const char* x = TrailBytes(trail, a);
    const char* y = TrailBytes(trail, b);
    for (DWORD i = 0; i < (a.wide ? 2 * a.length : a.length); ++i) {
        if (x[i] != y[i]) return 0;
    }
    return 1;
}

/* Whether the text ends in `ascii` (without regard to case). */
static int TextEndsWith(const Trail* trail, TrailText text, const char* ascii) {
    DWORD length = TextLength(ascii);
    if (!text.present || text.length < length) return 0;
    for (DWORD i = 0; i < length; ++i) {
        DWORD at = text.length - length + i;
        DWORD c =
            text.wide ? TrailUnits(trail, text)[at] : (unsigned char)TrailBytes(trail, text)[at];
        DWORD d = (unsigned char)ascii[i];
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (d >= 'A' && d <= 'Z') d += 'a' - 'A';
        if (c != d) return 0;
    }
    return 1;
}

static int TextIs(const Trail* trail, TrailText text, const char* ascii) {
    return text.length == TextLength(ascii) && TextEndsWith(trail, text, ascii);
}

/* ---------------------------------------------------------------------------------------------
 * What the numbers mean */

static const TrailEvent* Event(const Trail* trail, DWORD n) {
    return n != 0 && n <= trail->count ? &trail->events[n - 1] : NULL;
}

static const char* ErrorName(DWORD error) {
    switch (error) {
    case 2: return "not found";
    case 3: return "path not found";
    case 5: return "access denied";
    case 6: return "not a handle";
    case 8: return "not enough memory";
    case 14: return "not enough memory";
    case 32: return "in use by another program";
    case 87: return "invalid parameter";
    case 122: return "buffer too small";
    case 123: return "not a valid name";
    case 126: return "no such module";
    case 127: return "no such function";
    case 161: return "bad path";
    case 206: return "name too long";
    case 234: return "more data than the buffer takes";
    case 1113: return "no such character in the code page";
    default: return NULL;
    }
}

/* " error N (what it means)" */
static void ErrorText(DWORD error) {
    Raw("error ");
    Decimal(error);
    const char* name = ErrorName(error);
    if (name != NULL) {
        Raw(" (");
        Raw(name);
        Raw(")");
    }
}

static const char* HiveName(DWORD hive) {
    switch (hive) {
    case 0x80000000: return "HKCR";
    case 0x80000001: return "HKCU";
    case 0x80000002: return "HKLM";
    case 0x80000003: return "HKU";
    default: return NULL;
    }
}

/*
 * The view of the registry a key was opened in: what KEY_WOW64_32KEY or KEY_WOW64_64KEY asked
 * for, else the process's own, which for the machine hive is the 32-bit view in a 32-bit
 * process (on a 32-bit Windows the only one) and the 64-bit view in a 64-bit one. Null for the
 * user's hive opened without a flag: it has one view.
 */
static const char* ViewName(DWORD hive, DWORD access) {
    if (access & KEY_WOW64_32KEY) return "32-bit";
    if (access & KEY_WOW64_64KEY) return "64-bit";
    if (hive != 0x80000002) return NULL;
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

/* The open of the key this query or open reads, following keys opened below other keys. */
static const TrailEvent* KeyOpen(const Trail* trail, DWORD n) {
    const TrailEvent* open = Event(trail, n);
    return open != NULL && open->call == CallRegOpenKeyExA ? open : NULL;
}

/* "HKLM 32-bit view Software\...": the hive, the view and the key of the open `open`. The
   module opens its keys below the predefined ones; a key below another is named by its open. */
static void KeyPlace(const Trail* trail, const TrailEvent* open) {
    const char* hive = HiveName(open->n[0]);
    if (hive != NULL) {
        Ascii(hive);
    } else {
        Ascii("the key of call ");
        Decimal(open->of);
    }
    const char* view = ViewName(open->n[0], open->n[1]);
    if (view != NULL) {
        Ascii(" ");
        Ascii(view);
        Ascii(" view");
    }
    Ascii(" ");
    Text(trail, open->t[0]);
}

static const char* MachineName(DWORD machine) {
    switch (machine) {
    case 0: return "none";
    case 0x014C: return "x86";
    case 0x8664: return "x64";
    case 0x01C4: return "ARM";
    case 0xAA64: return "ARM64";
    default: return "another";
    }
}

static void Sharing(DWORD sharing) {
    if (sharing == 0) {
        Raw("none");
        return;
    }
    const char* separator = "";
    static const struct {
        DWORD bit;
        const char* name;
    } kShares[] = {
        {FILE_SHARE_READ, "read"}, {FILE_SHARE_WRITE, "write"}, {FILE_SHARE_DELETE, "delete"}};
    for (DWORD i = 0; i < 3; ++i) {
        if (sharing & kShares[i].bit) {
            Raw(separator);
            Raw(kShares[i].name);
            separator = "|";
        }
    }
    if (sharing & ~7u) {
        Raw(separator);
        Hex(sharing & ~7u, 8);
    }
}

/* The open file a call reads, or null. */
static const TrailEvent* FileOpen(const Trail* trail, DWORD n) {
    const TrailEvent* open = Event(trail, n);
    return open != NULL && (open->call == CallCreateFileA || open->call == CallCreateFileW) ? open
                                                                                            : NULL;
}

static int IsOpen(const TrailEvent* event) {
    return (event->call == CallCreateFileA || event->call == CallCreateFileW) &&
           event->handle != (ULONG_PTR)INVALID_HANDLE_VALUE;
}

/* The read in which the identifier was first seen in its file: the first that says so. */
static int FirstFound(const Trail* trail, DWORD n) {
    const TrailEvent* read = Event(trail, n);
    if (read->call != CallReadFile || !read->n[3] || read->of == 0) return 0;
    for (DWORD i = read->of; i < n - 1; ++i) {
        const TrailEvent* earlier = &trail->events[i];
        if (earlier->call == CallReadFile && earlier->of == read->of && earlier->n[3]) return 0;
    }
    return 1;
}

/* ---------------------------------------------------------------------------------------------
 * What decided each question */

typedef enum {
    DecidedNothing,
    DecidedRegistry,
    DecidedFileBytes,
    DecidedPackage,
    DecidedStorePackages
} DecidedBy;

typedef struct {
    DWORD n; /* the call that decided; 0 for none */
    DecidedBy by;
} Decision;

static int IsVersionValue(const Trail* trail, const TrailEvent* event) {
    return event->call == CallRegQueryValueExA && TextIs(trail, event->t[0], "CurrentVersion");
}

/* A package list that named packages: the call succeeded and kept a name. */
static int ListedPackages(const TrailEvent* event) {
    return event->call == CallGetPackagesByPackageFamily && event->result == ERROR_SUCCESS &&
           event->n[5] != 0;
}

/* Firefox: the last CurrentVersion read, else the last package list that named packages. The
   module stops at the first version it reads, and asks for the packages only without one. */
static Decision FirefoxDecision(const Trail* trail, CompatibilityFlags flags) {
    Decision decision = {0, DecidedNothing};
    if (!(flags & BrowserRegistered)) return decision;
    for (DWORD n = trail->count; n != 0; --n) {
        const TrailEvent* event = &trail->events[n - 1];
        if (IsVersionValue(trail, event) && event->result == ERROR_SUCCESS) {
            decision.n = n;
            decision.by = DecidedRegistry;
            return decision;
        }
    }
    for (DWORD n = trail->count; n != 0; --n) {
        if (ListedPackages(&trail->events[n - 1])) {
            decision.n = n;
            decision.by = DecidedStorePackages;
            return decision;
        }
    }
    return decision;
}

/*
 * The extension: the last sign of it in the trail, since the module stops at the first that
 * counts. A sign: a registry value other than CurrentVersion read with text in it (the product
 * key), a read in whose file's bytes the identifier was found, or an .xpi that opened.
 */
static Decision ExtensionDecision(const Trail* trail, CompatibilityFlags flags) {
    Decision decision = {0, DecidedNothing};
    if (!(flags & ExtensionInstalled)) return decision;
    for (DWORD n = trail->count; n != 0; --n) {
        const TrailEvent* event = &trail->events[n - 1];
        if (event->call == CallRegQueryValueExA && !IsVersionValue(trail, event) &&
            event->result == ERROR_SUCCESS && event->t[1].present && event->t[1].length != 0) {
            decision.by = DecidedRegistry;
        } else if (event->call == CallReadFile && FirstFound(trail, n)) {
            decision.by = DecidedFileBytes;
        } else if (IsOpen(event) && TextEndsWith(trail, event->t[0], ".xpi")) {
            decision.by = DecidedPackage;
        } else {
            continue;
        }
        decision.n = n;
        return decision;
    }
    return decision;
}

static DWORD LastCall(const Trail* trail, enum TrailCall call) {
    for (DWORD n = trail->count; n != 0; --n) {
        if (trail->events[n - 1].call == call) return n;
    }
    return 0;
}

static DWORD CountCalls(const Trail* trail, enum TrailCall first, enum TrailCall second) {
    DWORD count = 0;
    for (DWORD i = 0; i < trail->count; ++i) {
        count += trail->events[i].call == first || trail->events[i].call == second;
    }
    return count;
}

static void CallNumber(DWORD n) {
    Raw(" (call ");
    Decimal(n);
    Raw(")");
}

/* The names a package list kept, ", " between them; as JSON strings, "," between them. */
static void PackageNames(const Trail* trail, TrailText names, int json) {
    const WCHAR* units = TrailUnits(trail, names);
    DWORD at = 0;
    while (names.present && at < names.length) {
        DWORD length = 0;
        while (at + length < names.length && units[at + length] != 0) ++length;
        if (at != 0) Raw(json ? "," : ", ");
        if (json) Raw("\"");
        Units(units + at, length);
        if (json) Raw("\"");
        at += length + 1;
    }
}

/* Whether the module looked for the package list, and whether it was there. */
static const TrailEvent* PackageLookup(const Trail* trail) {
    for (DWORD n = trail->count; n != 0; --n) {
        const TrailEvent* event = &trail->events[n - 1];
        if (event->call == CallGetProcAddress && event->t[0].present &&
            TextIs(trail, event->t[0], "GetPackagesByPackageFamily")) {
            return event;
        }
    }
    return NULL;
}

/* The three lines' words, the same in the text and in JSON's "says". */
static void SayWindows(const Trail* trail, CompatibilityFlags flags) {
    const TrailEvent* version = Event(trail, LastCall(trail, CallGetVersionExA));
    int supported = !(flags & SystemUnsupported);
    Ascii("Windows: ");
    if (version == NULL) {
        Ascii(supported ? "supported" : "not supported");
        Ascii(" (no version query in the trail)");
        return;
    }
    if (!version->n[0]) {
        Ascii("GetVersionExA failed, so not supported");
    } else {
        Decimal(version->n[1]);
        Raw(".");
        Decimal(version->n[2]);
        Raw(" build ");
        Decimal(version->n[3] & 0xFFFF);
        Raw(" service pack ");
        Decimal(version->n[5]);
        Ascii(supported ? ", supported" : ", not supported (older than Windows 2000 SP3)");
    }
    CallNumber(LastCall(trail, CallGetVersionExA));
}

static void SayFirefox(const Trail* trail, CompatibilityFlags flags) {
    Decision decision = FirefoxDecision(trail, flags);
    Ascii("Firefox: ");
    if (!(flags & BrowserRegistered)) {
        const TrailEvent* lookup = PackageLookup(trail);
        Ascii("not registered (no CurrentVersion in the ");
        Decimal(CountCalls(trail, CallRegOpenKeyExA, CallRegOpenKeyExA));
        Ascii(" keys looked for");
        if (lookup != NULL) {
            Ascii(lookup->result != 0 ? "; no package of the Microsoft Store's Firefox"
                                      : "; no package list on this Windows");
        }
        Ascii(")");
        return;
    }
    if (decision.by == DecidedStorePackages) {
        const TrailEvent* list = Event(trail, decision.n);
        Ascii("the Microsoft Store's package ");
        PackageNames(trail, list->t[1], 0);
        if (flags & BrowserTooOld) Ascii(", below 1.5: too old");
        CallNumber(decision.n);
        return;
    }
    const TrailEvent* query = Event(trail, decision.n);
    const TrailEvent* open = query != NULL ? KeyOpen(trail, query->of) : NULL;
    if (open == NULL) {
        Ascii("registered, but the trail shows no CurrentVersion read");
        return;
    }
    KeyPlace(trail, open);
    Ascii(" ");
    Text(trail, query->t[0]);
    Ascii(" = ");
    Text(trail, query->t[1]);
    if (flags & BrowserTooOld) Ascii(", below 1.5: too old");
    CallNumber(decision.n);
}

static void SayExtension(const Trail* trail, CompatibilityFlags flags) {
    Decision decision = ExtensionDecision(trail, flags);
    const TrailEvent* event = Event(trail, decision.n);
    Ascii("extension: ");
    if (!(flags & BrowserRegistered)) {
        Ascii("not looked for (no Firefox registered)");
        return;
    }
    if (!(flags & ExtensionInstalled)) {
        DWORD opened = 0;
        for (DWORD i = 0; i < trail->count; ++i) opened += IsOpen(&trail->events[i]);
        Ascii("not found (");
        Decimal(CountCalls(trail, CallCreateFileA, CallCreateFileW));
        Ascii(" files looked for, ");
        Decimal(opened);
        Ascii(" of them there; no product key)");
        return;
    }
    if (event == NULL) {
        Ascii("installed, but the trail shows no sign of it");
        return;
    }
    const TrailEvent* open = NULL;
    switch (decision.by) {
    case DecidedRegistry:
        open = KeyOpen(trail, event->of);
        if (open != NULL) KeyPlace(trail, open);
        Ascii(" ");
        Text(trail, event->t[0]);
        Ascii(" = ");
        Text(trail, event->t[1]);
        break;
    case DecidedFileBytes:
        open = FileOpen(trail, event->of);
        Ascii("found in ");
        if (open != NULL) Text(trail, open->t[0]);
        Ascii(" at byte ");
        Decimal(event->n[4]);
        break;
    case DecidedPackage:
        Ascii("its package is there: ");
        Text(trail, event->t[0]);
        break;
    case DecidedStorePackages:
    case DecidedNothing: break;
    }
    CallNumber(decision.n);
}

/* ---------------------------------------------------------------------------------------------
 * The text */

/* The closes are left out of the text: the trail reads in pairs of what was asked and got. */
static int ShownInText(enum TrailCall call) {
    return call != CallCloseHandle && call != CallRegCloseKey && call != CallFreeLibrary;
}

/* The file a profile call reads: whole, unless the profile call before read the same one. */
static void ProfileFile(const Trail* trail, DWORD n) {
    const TrailEvent* event = Event(trail, n);
    int same = 0;
    for (DWORD i = n - 1; i != 0; --i) {
        const TrailEvent* earlier = Event(trail, i);
        if (earlier->call == CallGetPrivateProfileIntA ||
            earlier->call == CallGetPrivateProfileStringA) {
            same = SameText(trail, earlier->t[2], event->t[2]);
            break;
        }
    }
    TextPart(trail, event->t[2], same);
}

static void FileName(const Trail* trail, DWORD of) {
    const TrailEvent* open = FileOpen(trail, of);
    if (open != NULL) {
        TextPart(trail, open->t[0], 1);
    } else {
        Raw("a file the trail did not see opened");
    }
}

static void ModuleName(const Trail* trail, DWORD of, ULONG_PTR handle) {
    const TrailEvent* load = Event(trail, of);
    if (load != NULL) {
        TextPart(trail, load->t[0], 1);
    } else {
        Raw("module ");
        Hex((DWORD)handle, 8);
    }
}

/* "N names in M units", as a package list's sizes read. */
static void Names(DWORD names, DWORD units) {
    Decimal(names);
    Raw(names == 1 ? " name in " : " names in ");
    Decimal(units);
    Raw(" units");
}

static void Failed(const TrailEvent* event) {
    Raw(": failed, ");
    ErrorText(event->error);
}

static void TextOfCall(const Trail* trail, DWORD n) {
    const TrailEvent* e = Event(trail, n);
    switch (e->call) {
    case CallGetVersionExA:
        if (!e->n[0]) {
            Failed(e);
            break;
        }
        Raw(": ");
        Decimal(e->n[1]);
        Raw(".");
        Decimal(e->n[2]);
        Raw(" build ");
        Decimal(e->n[3] & 0xFFFF);
        Raw(", service pack ");
        Decimal(e->n[5]);
        Raw(".");
        Decimal(e->n[6]);
        Raw(" ");
        Quoted(trail, e->t[0]);
        Raw(e->n[4] == 2 ? ", NT" : e->n[4] == 1 ? ", Windows 95/98/Me" : ", Win32s");
        break;
    case CallGetVersion:
        Raw(": ");
        Hex((DWORD)e->result, 8);
        Raw(", ");
        Decimal((DWORD)e->result & 0xFF);
        Raw(".");
        Decimal((DWORD)e->result >> 8 & 0xFF);
        Raw((DWORD)e->result & 0x80000000 ? ", Windows 95/98/Me" : ", NT (file names in Unicode)");
        break;
    case CallGetSystemDirectoryA:
        if (e->result == 0) {
            Failed(e);
            break;
        }
        Raw(": ");
        Text(trail, e->t[0]);
        break;
    case CallLoadLibraryA:
    case CallGetModuleHandleA:
        Raw(" ");
        Text(trail, e->t[0]);
        if (e->result == 0) {
            Failed(e);
        } else {
            Raw(e->call == CallLoadLibraryA ? ": loaded" : ": found");
        }
        break;
    case CallGetProcAddress:
        Raw(" ");
        ModuleName(trail, e->of, e->handle);
        Raw(" ");
        if (e->t[0].present) {
            Text(trail, e->t[0]);
        } else {
            Raw("#");
            Decimal(e->n[0]);
        }
        if (e->result == 0) {
            Raw(": not there, ");
            ErrorText(e->error);
        } else {
            Raw(e->n[1] ? ": found, watched" : ": found, not watched");
        }
        break;
    case CallSHGetFolderPathA:
        Raw(" ");
        if (e->n[0] == 0x1A) {
            Raw("CSIDL_APPDATA");
        } else if (e->n[0] == 0x1C) {
            Raw("CSIDL_LOCAL_APPDATA");
        } else {
            Raw("folder ");
            Hex(e->n[0], 2);
        }
        if ((LONG)e->result < 0) {
            Raw(": failed, ");
            Hex((DWORD)e->result, 8);
            break;
        }
        Raw(": ");
        if (e->result != 0) {
            Hex((DWORD)e->result, 8);
            Raw(", ");
        }
        Text(trail, e->t[0]);
        break;
    case CallIsWow64Process:
        if (e->result == 0) {
            Failed(e);
        } else {
            Raw(e->n[0] ? ": under WoW64" : ": not under WoW64");
        }
        break;
    case CallIsWow64Process2:
        if (e->result == 0) {
            Failed(e);
            break;
        }
        Raw(": process machine ");
        Hex(e->n[0], 4);
        Raw(" (");
        Raw(MachineName(e->n[0]));
        Raw("), native ");
        Hex(e->n[1], 4);
        Raw(" (");
        Raw(MachineName(e->n[1]));
        Raw(e->n[0] != 0 ? "): under WoW64" : "): not under WoW64");
        break;
    case CallGetPrivateProfileIntA:
    case CallGetPrivateProfileStringA:
        Raw(" ");
        ProfileFile(trail, n);
        Raw(" [");
        Text(trail, e->t[0]);
        Raw("] ");
        Text(trail, e->t[1]);
        Raw(": ");
        if (e->call == CallGetPrivateProfileIntA) {
            Signed((LONG)e->result);
        } else {
            Quoted(trail, e->t[3]);
        }
        break;
    case CallCreateFileA:
    case CallCreateFileW:
        Raw(" ");
        Text(trail, e->t[0]);
        Raw(", sharing ");
        Sharing(e->n[1]);
        if (e->n[0] != GENERIC_READ) {
            Raw(", access ");
            Hex(e->n[0], 8);
        }
        if (IsOpen(e)) {
            Raw(": opened");
        } else {
            Raw(": ");
            ErrorText(e->error);
        }
        break;
    case CallGetFileSize:
        Raw(" ");
        FileName(trail, e->of);
        if (e->error != 0) {
            Failed(e);
            break;
        }
        Raw(": ");
        Decimal((DWORD)e->result);
        Raw(e->n[0] != 0 ? " bytes and 4 GiB or more" : " bytes");
        break;
    case CallReadFile:
        Raw(" ");
        FileName(trail, e->of);
        Raw(" at byte ");
        Decimal(e->n[2]);
        Raw(": ");
        Decimal(e->n[1]);
        Raw(" of ");
        Decimal(e->n[0]);
        Raw(" bytes");
        if (e->result == 0) {
            Raw(", failed, ");
            ErrorText(e->error);
        }
        if (FirstFound(trail, n)) {
            Raw("; the extension's identifier at byte ");
            Decimal(e->n[4]);
            if (e->n[5]) {
                Raw(", after a zero byte at ");
                Decimal(e->n[6]);
            }
        }
        break;
    case CallMultiByteToWideChar:
    case CallWideCharToMultiByte:
        Raw(" code page ");
        Decimal(e->n[0]);
        Raw(" ");
        Quoted(trail, e->t[0]);
        if (e->result == 0) {
            Failed(e);
            break;
        }
        if (!e->t[1].present) {
            Raw(": ");
            Decimal((DWORD)e->result);
            Raw(e->call == CallMultiByteToWideChar ? " units needed" : " bytes needed");
            break;
        }
        Raw(": ");
        Quoted(trail, e->t[1]);
        if (e->n[2]) Raw(", a character the code page lacks replaced");
        break;
    case CallRegOpenKeyExA:
        Raw(" ");
        KeyPlace(trail, e);
        Raw(e->n[1] & KEY_WOW64_32KEY   ? " (KEY_WOW64_32KEY)"
            : e->n[1] & KEY_WOW64_64KEY ? " (KEY_WOW64_64KEY)"
                                        : " (no view flag)");
        if (e->result == ERROR_SUCCESS) {
            Raw(": opened");
        } else {
            Raw(": ");
            ErrorText(e->error);
        }
        break;
    case CallRegQueryValueExA:
        Raw(" ");
        Text(trail, e->t[0]);
        if (e->result != ERROR_SUCCESS) {
            Raw(": ");
            ErrorText(e->error);
            if (e->result == ERROR_MORE_DATA) {
                Raw(", over the ");
                Decimal(e->n[0]);
                Raw(" bytes offered");
            }
            break;
        }
        Raw(": ");
        Quoted(trail, e->t[1]);
        Raw(" (");
        Decimal(e->n[1]);
        Raw(" bytes)");
        break;
    case CallGetPackagesByPackageFamily:
        Raw(" ");
        Text(trail, e->t[0]);
        Raw(", room for ");
        Names(e->n[0], e->n[1]);
        if (e->result == ERROR_INSUFFICIENT_BUFFER) {
            Raw(": ");
            Names(e->n[2], e->n[3]);
            Raw(" needed");
        } else if (e->result != ERROR_SUCCESS) {
            Raw(": failed, ");
            ErrorText(e->error);
        } else if (e->n[2] == 0) {
            Raw(": no package");
        } else if (!e->n[4]) {
            Raw(": ");
            Names(e->n[2], e->n[3]);
            Raw(", not asked for");
        } else {
            Raw(": ");
            Decimal(e->n[2]);
            Raw(e->n[2] == 1 ? " package" : " packages");
            if (e->n[5] != 0) {
                Raw(": ");
                PackageNames(trail, e->t[1], 0);
            }
            if (e->n[6] != 0) {
                Raw("; ");
                Decimal(e->n[6]);
                Raw(" not inside the buffer, passed over");
            }
        }
        break;
    case CallCloseHandle:
    case CallRegCloseKey:
    case CallFreeLibrary:
    case TrailCallCount: break;
    }
}

static void PrintUnwatched(const Trail* trail) {
    if (trail->watchedEntries == 0) {
        Raw("the module's import table could not be read: none of its calls were watched");
        EndLine();
    }
    if (trail->unwatchedCount == 0) return;
    Raw("not watched:");
    for (DWORD i = 0; i < trail->unwatchedCount; ++i) {
        Raw(" ");
        Text(trail, trail->unwatched[i]);
    }
    EndLine();
}

static void StartOutput(int json) {
    gOut.used = 0;
    gOut.json = json;
    gOut.codePage = GetConsoleOutputCP();
    if (gOut.codePage == 0) gOut.codePage = GetOEMCP();
}

void PrintTrail(const char* path, const Trail* trail, CompatibilityFlags flags, int result) {
    StartOutput(0);
    Print("module: ");
    Print(path);
    Print("\n");
    PrintUnwatched(trail);
    Raw("trail:  ");
    Decimal(trail->count);
    Raw(" calls the module made, in order (the closing calls are in --json only)");
    EndLine();
    for (DWORD n = 1; n <= trail->count; ++n) {
        const TrailEvent* event = Event(trail, n);
        if (!ShownInText(event->call)) continue;
        char number[12];
        const char* digits = DecimalText(number, n, 0);
        for (DWORD pad = TextLength(digits); pad < 4; ++pad) Byte(' ');
        Raw(digits);
        Raw(" ");
        Raw(TrailCallName(event->call));
        TextOfCall(trail, n);
        EndLine();
    }
    if (trail->cutShort) {
        Raw("(the trail is cut short here: no memory for more)");
        EndLine();
    }
    PrintFlagsAndReturn(flags, result);
    Raw("decided:");
    EndLine();
    Raw("  ");
    SayWindows(trail, flags);
    EndLine();
    Raw("  ");
    SayFirefox(trail, flags);
    EndLine();
    Raw("  ");
    SayExtension(trail, flags);
    EndLine();
}

/* ---------------------------------------------------------------------------------------------
 * JSON lines */

static void Key(const char* name) {
    Raw(",\"");
    Raw(name);
    Raw("\":");
}

static void NumberField(const char* name, DWORD value) {
    Key(name);
    Decimal(value);
}

static void BoolField(const char* name, int value) {
    Key(name);
    Raw(value ? "true" : "false");
}

static void TextField(const Trail* trail, const char* name, TrailText text) {
    Key(name);
    if (text.present) {
        Quoted(trail, text);
    } else {
        Raw("null");
    }
}

static void AsciiField(const char* name, const char* text) {
    Key(name);
    if (text == NULL) {
        Raw("null");
        return;
    }
    Raw("\"");
    Ascii(text);
    Raw("\"");
}

static void ErrorField(const TrailEvent* event) {
    if (event->error != 0) NumberField("error", event->error);
}

/* The key of the open `open`: its hive (null below another key, whose open "parent" is),
   view and name. */
static void KeyFields(const Trail* trail, const TrailEvent* open) {
    AsciiField("hive", HiveName(open->n[0]));
    if (HiveName(open->n[0]) == NULL) NumberField("parent", open->of);
    AsciiField("view", ViewName(open->n[0], open->n[1]));
    TextField(trail, "key", open->t[0]);
}

static void FileFields(const Trail* trail, DWORD of) {
    const TrailEvent* open = FileOpen(trail, of);
    NumberField("fileOpen", of);
    if (open != NULL) {
        TextField(trail, "path", open->t[0]);
    } else {
        Key("path");
        Raw("null");
    }
}

static void SharingNames(DWORD sharing) {
    Key("share");
    Raw("[");
    const char* separator = "";
    static const char* const kNames[] = {"read", "write", "delete"};
    for (DWORD i = 0; i < 3; ++i) {
        if (sharing & (1u << i)) {
            Raw(separator);
            Raw("\"");
            Raw(kNames[i]);
            Raw("\"");
            separator = ",";
        }
    }
    Raw("]");
}

static void JsonOfCall(const Trail* trail, DWORD n) {
    const TrailEvent* e = Event(trail, n);
    const TrailEvent* open = NULL;
    switch (e->call) {
    case CallGetVersionExA:
        BoolField("ok", (int)e->n[0]);
        if (e->n[0]) {
            NumberField("major", e->n[1]);
            NumberField("minor", e->n[2]);
            NumberField("build", e->n[3]);
            NumberField("platform", e->n[4]);
            NumberField("servicePack", e->n[5]);
            NumberField("servicePackMinor", e->n[6]);
            TextField(trail, "csd", e->t[0]);
        }
        ErrorField(e);
        break;
    case CallGetVersion:
        NumberField("value", (DWORD)e->result);
        NumberField("major", (DWORD)e->result & 0xFF);
        NumberField("minor", (DWORD)e->result >> 8 & 0xFF);
        BoolField("nt", !((DWORD)e->result & 0x80000000));
        break;
    case CallGetSystemDirectoryA:
        NumberField("result", (DWORD)e->result);
        TextField(trail, "text", e->t[0]);
        ErrorField(e);
        break;
    case CallLoadLibraryA:
        TextField(trail, "path", e->t[0]);
        BoolField("loaded", e->result != 0);
        ErrorField(e);
        break;
    case CallGetModuleHandleA:
        TextField(trail, "name", e->t[0]);
        BoolField("found", e->result != 0);
        ErrorField(e);
        break;
    case CallGetProcAddress:
        NumberField("moduleLoad", e->of);
        if (e->t[0].present) {
            TextField(trail, "name", e->t[0]);
        } else {
            NumberField("ordinal", e->n[0]);
        }
        BoolField("found", e->result != 0);
        BoolField("watched", (int)e->n[1]);
        ErrorField(e);
        break;
    case CallFreeLibrary:
        NumberField("moduleLoad", e->of);
        BoolField("ok", e->result != 0);
        ErrorField(e);
        break;
    case CallSHGetFolderPathA:
        NumberField("folder", e->n[0]);
        NumberField("flags", e->n[1]);
        Key("result");
        Signed((LONG)e->result);
        TextField(trail, "path", e->t[0]);
        break;
    case CallIsWow64Process:
        BoolField("ok", e->result != 0);
        BoolField("wow64", e->n[0] != 0);
        ErrorField(e);
        break;
    case CallIsWow64Process2:
        BoolField("ok", e->result != 0);
        NumberField("processMachine", e->n[0]);
        NumberField("nativeMachine", e->n[1]);
        ErrorField(e);
        break;
    case CallGetPrivateProfileIntA:
    case CallGetPrivateProfileStringA:
        TextField(trail, "file", e->t[2]);
        TextField(trail, "section", e->t[0]);
        TextField(trail, "key", e->t[1]);
        if (e->call == CallGetPrivateProfileIntA) {
            Key("default");
            Signed((LONG)e->n[0]);
            Key("result");
            Signed((LONG)e->result);
        } else {
            NumberField("size", e->n[0]);
            NumberField("result", (DWORD)e->result);
            TextField(trail, "text", e->t[3]);
        }
        break;
    case CallCreateFileA:
    case CallCreateFileW:
        TextField(trail, "path", e->t[0]);
        NumberField("access", e->n[0]);
        NumberField("sharing", e->n[1]);
        SharingNames(e->n[1]);
        BoolField("opened", IsOpen(e));
        ErrorField(e);
        break;
    case CallGetFileSize:
        FileFields(trail, e->of);
        NumberField("size", (DWORD)e->result);
        if (e->n[1]) NumberField("sizeHigh", e->n[0]);
        ErrorField(e);
        break;
    case CallReadFile:
        FileFields(trail, e->of);
        NumberField("offset", e->n[2]);
        NumberField("asked", e->n[0]);
        NumberField("read", e->n[1]);
        BoolField("ok", e->result != 0);
        if (FirstFound(trail, n)) {
            NumberField("identifierAt", e->n[4]);
            if (e->n[5]) NumberField("zeroByteAt", e->n[6]);
        }
        ErrorField(e);
        break;
    case CallCloseHandle:
        if (FileOpen(trail, e->of) != NULL) FileFields(trail, e->of);
        BoolField("ok", e->result != 0);
        ErrorField(e);
        break;
    case CallMultiByteToWideChar:
    case CallWideCharToMultiByte:
        NumberField("codePage", e->n[0]);
        NumberField("flags", e->n[1]);
        TextField(trail, e->call == CallMultiByteToWideChar ? "text" : "wide", e->t[0]);
        NumberField("result", (DWORD)e->result);
        TextField(trail, e->call == CallMultiByteToWideChar ? "wide" : "text", e->t[1]);
        if (e->n[3]) BoolField("usedDefault", (int)e->n[2]);
        ErrorField(e);
        break;
    case CallRegOpenKeyExA:
        KeyFields(trail, e);
        NumberField("access", e->n[1]);
        NumberField("result", (DWORD)e->result);
        BoolField("opened", e->result == ERROR_SUCCESS);
        break;
    case CallRegQueryValueExA:
    case CallRegCloseKey:
        open = KeyOpen(trail, e->of);
        NumberField("keyOpen", e->of);
        if (open != NULL) KeyFields(trail, open);
        if (e->call == CallRegQueryValueExA) {
            TextField(trail, "value", e->t[0]);
            NumberField("offered", e->n[0]);
            NumberField("size", e->n[1]);
        }
        NumberField("result", (DWORD)e->result);
        if (e->call == CallRegQueryValueExA) TextField(trail, "text", e->t[1]);
        break;
    case CallGetPackagesByPackageFamily:
        TextField(trail, "family", e->t[0]);
        NumberField("offered", e->n[0]);
        NumberField("offeredUnits", e->n[1]);
        NumberField("result", (DWORD)e->result);
        NumberField("count", e->n[2]);
        NumberField("units", e->n[3]);
        Key("names");
        Raw("[");
        PackageNames(trail, e->t[1], 1);
        Raw("]");
        NumberField("passedOver", e->n[6]);
        break;
    case TrailCallCount: break;
    }
}

/* One question's object in "decided": the deciding call (null for none), its place, "says". */
static void DecidedObject(const Trail* trail, const char* question, Decision decision,
                          void (*say)(const Trail*, CompatibilityFlags), CompatibilityFlags flags) {
    Raw("\"");
    Raw(question);
    Raw("\":{\"n\":");
    if (decision.n != 0) {
        Decimal(decision.n);
    } else {
        Raw("null");
    }
    const TrailEvent* event = Event(trail, decision.n);
    const TrailEvent* open = NULL;
    switch (decision.by) {
    case DecidedRegistry:
        AsciiField("by", "registry");
        open = KeyOpen(trail, event->of);
        if (open != NULL) KeyFields(trail, open);
        TextField(trail, "value", event->t[0]);
        TextField(trail, "text", event->t[1]);
        break;
    case DecidedFileBytes:
        AsciiField("by", "file");
        FileFields(trail, event->of);
        NumberField("offset", event->n[4]);
        break;
    case DecidedPackage:
        AsciiField("by", "package");
        TextField(trail, "path", event->t[0]);
        break;
    case DecidedStorePackages:
        AsciiField("by", "packages");
        Key("names");
        Raw("[");
        PackageNames(trail, event->t[1], 1);
        Raw("]");
        break;
    case DecidedNothing: break;
    }
    Key("says");
    Raw("\"");
    say(trail, flags);
    Raw("\"}");
}

void PrintTrailJson(const char* path, const Trail* trail, CompatibilityFlags flags, int result) {
    StartOutput(1);
    if (trail->watchedEntries == 0) {
        Raw("{\"kind\":\"note\",\"text\":\"the module's import table could not be read: none of "
            "its calls were watched\"}");
        EndLine();
    }
    for (DWORD i = 0; i < trail->unwatchedCount; ++i) {
        Raw("{\"kind\":\"unwatched\"");
        TextField(trail, "import", trail->unwatched[i]);
        Raw("}");
        EndLine();
    }
    for (DWORD n = 1; n <= trail->count; ++n) {
        Raw("{\"kind\":\"call\",\"n\":");
        Decimal(n);
        Raw(",\"call\":\"");
        Raw(TrailCallName(Event(trail, n)->call));
        Raw("\"");
        JsonOfCall(trail, n);
        Raw("}");
        EndLine();
    }
    if (trail->cutShort) {
        Raw("{\"kind\":\"note\",\"text\":\"the trail is cut short here: no memory for more\"}");
        EndLine();
    }
    Raw("{\"kind\":\"answer\",\"module\":\"");
    TextBytes(path, TextLength(path), 0, 0);
    Raw("\"");
    NumberField("flags", flags);
    Key("flagsHex");
    Raw("\"");
    Hex(flags, 8);
    Raw("\"");
    Key("names");
    Raw("[");
    Flush();
    PrintJsonFlagNames(flags);
    Raw("]");
    Key("return");
    Signed(result);
    NumberField("calls", trail->count);
    BoolField("cutShort", trail->cutShort);
    Key("decided");
    Raw("{");
    DecidedObject(trail, "windows", (Decision){LastCall(trail, CallGetVersionExA), DecidedNothing},
                  SayWindows, flags);
    Raw(",");
    DecidedObject(trail, "firefox", FirefoxDecision(trail, flags), SayFirefox, flags);
    Raw(",");
    DecidedObject(trail, "extension", ExtensionDecision(trail, flags), SayExtension, flags);
    Raw("}}");
    EndLine();
}
