// The registry reads one call of the export makes, as a table: which hive, which view of the
// machine hive, which key and value, and what counts as an answer. The host tests compare the
// module's calls on each machine state with what this table says (expected_reads.h in tests/host),
// and the bench's floor makes exactly these reads (bench/windows/floor.h), which
// BenchFloorMatchesTheModule compares with the module's own calls under Wine in both
// architectures. A new registry read is one row here, beside the probe that makes it and its
// test (docs/design.md, "Adding a registry read").
#pragma once

#include "contract.h"

namespace contract {

enum class ReadHive { LocalMachine, CurrentUser };

// The machine hive's view a read reaches. A 32-bit process reaches its own (32-bit) view with no
// flag and the 64-bit one with KEY_WOW64_64KEY; a 64-bit process its own (64-bit) view with no
// flag and the 32-bit one with KEY_WOW64_32KEY. The user's hive has one view.
enum class ReadView { ThirtyTwoBit, SixtyFourBit, Only };

// What makes a read the answer: a value that fits the 256-byte buffer, or one that is also
// non-empty (its first byte not zero).
enum class Accept { AnyValue, NonEmptyValue };

struct RegistryRead {
    ReadHive hive;
    ReadView view;
    const char* key;
    const char* value;
    Accept accept;
};

// A question reads its rows in order and stops at the first that answers. Each open is followed
// by one query into 256 zeroed bytes and the close. A row in the 64-bit view is read only on a
// 64-bit Windows: before it, the 32-bit module asks whether it runs under WoW64 (the 64-bit
// module knows). "The user hive only" (the probe's userHiveOnly, which only the tests pass) leaves
// out the machine hive's rows of the browser's question.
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
// installed), else the default profile's extensions.cache decides.
constexpr RegistryRead kProductReads[] = {
    {ReadHive::LocalMachine, ReadView::ThirtyTwoBit, kProductKey, kProductIdValue,
     Accept::NonEmptyValue},
    {ReadHive::LocalMachine, ReadView::SixtyFourBit, kProductKey, kProductIdValue,
     Accept::NonEmptyValue},
};

}  // namespace contract
