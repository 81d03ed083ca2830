/*
 * ostrellapi.h - the one call of ostrellapi.dll, for installers written in C or C++.
 *
 * OstrellCompatibilityCheck tells, in one call, whether this Windows is supported, whether a
 * Firefox is registered, whether that Firefox is older than 1.5 and whether the Ostrell
 * extension is already installed. It only reads the machine: it writes, shows and logs nothing,
 * keeps no state between calls, takes no lock, never throws and does not depend on the C
 * library's locale or the user's regional settings.
 *
 * The flag word holds only the bits below; every other bit is always clear. The return value is
 * 1 only when Windows is supported and no Firefox registration was found, and 0 in every other
 * case (also when Firefox is registered, recent and without the extension).
 *
 * The word behind `flags` is never read. When `flags` is not null the whole word is written once,
 * after every question has been answered; with a null pointer only the return value reports.
 *
 * Exported by name, undecorated, at ordinal 1, with the stdcall convention. Load it by its full
 * path, where the installer extracted it, never by its bare name, and take the export with
 * GetProcAddress as an OstrellCompatibilityCheckFn. The README shows the whole call, and
 * examples/c/dynamic.c is a program that makes it.
 */
#ifndef OSTRELLAPI_H
#define OSTRELLAPI_H

/*
 * The SDK this header comes with, as numbers the preprocessor compares. OSTRELL_VERSION is
 * MAJOR * 1000000 + MINOR * 1000 + PATCH (1.1.0 is 1001000), so `#if OSTRELL_VERSION >= 1001000`
 * asks for this SDK or a later one. Headers of SDKs before these macros define none of them, and
 * `#if` reads a name that is not defined as 0.
 */
#define OSTRELL_VERSION_MAJOR 1
#define OSTRELL_VERSION_MINOR 1
#define OSTRELL_VERSION_PATCH 0
#define OSTRELL_VERSION \
    (OSTRELL_VERSION_MAJOR * 1000000 + OSTRELL_VERSION_MINOR * 1000 + OSTRELL_VERSION_PATCH)

#if defined(_WIN32)
#define OSTRELLAPI_CALL __stdcall
#else
#define OSTRELLAPI_CALL
#endif

#if defined(OSTRELLAPI_BUILDING) || !defined(_WIN32)
#define OSTRELLAPI_DECL
#else
#define OSTRELLAPI_DECL __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An unsigned 32-bit word of independent bits. */
typedef unsigned int CompatibilityFlags;

enum {
    BrowserRegistered = 0x01,  /* Firefox is registered in the machine or the user's registry */
    ExtensionInstalled = 0x02, /* the extension is installed; asked only when registered */
    SystemUnsupported = 0x08,  /* older than Windows 2000 with Service Pack 3 */
    BrowserTooOld = 0x10       /* the registered Firefox is older than 1.5; only when registered */
};

OSTRELLAPI_DECL int OSTRELLAPI_CALL OstrellCompatibilityCheck(CompatibilityFlags* flags);

typedef int(OSTRELLAPI_CALL* OstrellCompatibilityCheckFn)(CompatibilityFlags* flags);

#ifdef __cplusplus
}
#endif

#endif /* OSTRELLAPI_H */
