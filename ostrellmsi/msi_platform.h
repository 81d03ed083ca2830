// The part of the Windows Installer that the custom action touches, declared by hand: setting a
// property, and one record for one line of the installation's log. Every function here is in
// msi.dll since Windows Installer 1.0, which Windows 2000 brings.
#pragma once

#include "platform.h"

typedef unsigned long MSIHANDLE;  // 32 bits: an installation, a record

#define INSTALLMESSAGE_INFO 0x04000000L  // informative: goes to the log only, never shown

extern "C" {

// MSI
OSTRELL_IMPORT UINT OSTRELL_WINAPI MsiSetPropertyA(MSIHANDLE install, LPCSTR name, LPCSTR value);
OSTRELL_IMPORT MSIHANDLE OSTRELL_WINAPI MsiCreateRecord(UINT fields);
OSTRELL_IMPORT UINT OSTRELL_WINAPI MsiRecordSetStringA(MSIHANDLE record, UINT field, LPCSTR value);
OSTRELL_IMPORT INT OSTRELL_WINAPI MsiProcessMessage(MSIHANDLE install, LONG type, MSIHANDLE record);
OSTRELL_IMPORT UINT OSTRELL_WINAPI MsiCloseHandle(MSIHANDLE handle);

}  // extern "C"
