// The registry reads one call of the export makes, as a table: which hive, which view of the
// machine hive, which key and value, and what counts as an answer. The host tests derive from it
// the opens and calls they expect of the module on each machine state (tests/host/
// expected_reads.h); the bench's floor needs no table, since it records the module's own calls
// (bench/windows/floor.h). A new registry read is a row here and the probe's line that makes
// it; only the tests of the behaviour that changes say more (docs/design.md, "Adding a registry
// read").
#pragma once

#include "contract.h"

namespace contract {

enum class ReadHive { LocalMachine, CurrentUser };

// The machine hive's view a read reaches. A 32-bit process reaches its own (32-bit) view with no
// flag and the 64-bit one with KEY_WOW64_64KEY; a 64-bit process its own (64-bit) view with no
// flag and the 32-bit one with KEY_WOW64_32KEY. The user's hive has one view.
enum class ReadView { ThirtyTwoBit, SixtyFourBit, Only };

// What makes a read the answer, once its key opened and its value was queried: any value that
// fits the 256-byte buffer, or one that also is not empty (its first byte not zero).
enum class Accept { AnyValue, NonEmptyValue };

struct RegistryRead {
    ReadHive hive;
    ReadView view;
    const char* key;
    const char* value;
    Accept accept;
};

// A question reads its rows in order and stops at the first that answers. Each row opens its key
// for KEY_READ (with the flag its view needs); a key that opens is queried once, into 256
// zeroed bytes, and closed. A row in the 64-bit view is read only on a 64-bit Windows: the
// 32-bit module asks whether it runs under WoW64 once a question, right before the first such
// row it reaches (the 64-bit module knows). "The user hive only" (the probe's userHiveOnly,
// which the export never sets and only the tests pass) leaves out the machine hive's rows of
// the browser's question.
constexpr RegistryRead kBrowserReads[] = {
    {ReadHive::LocalMachine, ReadView::ThirtyTwoBit, kBrowserKey, kVersionValue, Accept::AnyValue},
    {ReadHive::LocalMachine, ReadView::SixtyFourBit, kBrowserKey, kVersionValue, Accept::AnyValue},
    {ReadHive::CurrentUser, ReadView::Only, kBrowserKey, kVersionValue, Accept::AnyValue},
    // Firefox ESR's key, only when Firefox's own is nowhere.
    {ReadHive::LocalMachine, ReadView::ThirtyTwoBit, kBrowserEsrKey, kVersionValue,
     Accept::AnyValue},
    {ReadHive::LocalMachine, ReadView::SixtyFourBit, kBrowserEsrKey, kVersionValue,
     Accept::AnyValue},
    {ReadHive::CurrentUser, ReadView::Only, kBrowserEsrKey, kVersionValue, Accept::AnyValue},
};

// Asked only when the browser is registered; an answer here ends the call (the extension is
// installed), else Firefox's profiles decide.
constexpr RegistryRead kProductReads[] = {
    {ReadHive::LocalMachine, ReadView::ThirtyTwoBit, kProductKey, kProductIdValue,
     Accept::NonEmptyValue},
    {ReadHive::LocalMachine, ReadView::SixtyFourBit, kProductKey, kProductIdValue,
     Accept::NonEmptyValue},
};

}  // namespace contract
