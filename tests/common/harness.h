// What the Windows test programs run under Wine (tests/wine, tests/sdk, tests/nsis, tests/inno,
// tests/msi) share: their main and its groups, the report they print, paths and command lines,
// the Firefox keys and the product key, child processes and a run on a machine Firefox, this
// process's private bytes, a loaded module's import table, the temporary folder, folders and
// files, Firefox's files under the user's application-data folder, JSON text read (json.h), and
// the owners of what they take from Windows (owners.h).
//
// Every program prints a line a row, "ok    [n] name" or "FAIL  [n] name: why", "note  ..."
// lines between them, and last "N passed, M failed". It exits 1 when a row failed or none
// passed, 2 on a usage error. The registry helpers write the prefix the program runs in: run the
// programs only in a throwaway prefix (run-in-prefix.sh makes one).
// Each concern has a header of its own, which a program may include alone.
#pragma once

#include "files.h"
#include "firefox_files.h"
#include "import_table.h"
#include "json.h"
#include "machine_firefox_run.h"
#include "machines.h"
#include "owners.h"
#include "private_bytes.h"
#include "processes.h"
#include "registry.h"
#include "report.h"
#include "test_program.h"
#include "text.h"
