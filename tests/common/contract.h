// The contract's fixed texts as the tests and the bench know them: the keys and value names the
// module reads and the extension's identifier. Written here once and apart from the module's
// own constants, so that a wrong text in the module is still caught. Plain C++, no Windows types:
// the host tests, the fuzz targets, the Wine tests and both benchmarks include it.
#pragma once

namespace contract {

// Firefox registers its version here, in the machine hive or the user's.
constexpr char kBrowserKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr char kVersionValue[] = "CurrentVersion";
// Firefox ESR registers here instead, in the same places.
constexpr char kBrowserEsrKey[] = "Software\\Mozilla\\Mozilla Firefox ESR";

// Our own installer records the extension here, in the machine hive.
constexpr char kProductKey[] = "Software\\Quenlow\\Ostrell";
constexpr char kProductIdValue[] = "id";

// The extension as Firefox's extensions.cache and extensions.json name it.
constexpr char kExtensionId[] = "{5e0d7b42-91fa-4c38-b6e2-0a4f93d1c7b5}";

// The files of a Firefox profile folder that are looked at, in this order.
constexpr char kCacheFile[] = "extensions.cache";
constexpr char kListFile[] = "extensions.json";
constexpr char kPackageFile[] = "extensions\\{5e0d7b42-91fa-4c38-b6e2-0a4f93d1c7b5}.xpi";

}  // namespace contract
