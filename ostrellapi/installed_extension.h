// Whether the extension is already installed.
#pragma once

namespace ostrell {

// Yes when the machine hive's "Software\Quenlow\Ostrell" holds a non-empty "id" (its 32-bit view
// first, then on a 64-bit Windows its 64-bit view), or else when a Firefox profile that
// profiles.ini names as a default (the legacy Default=1 one, then every installation's) holds
// the extension: its identifier in extensions.cache or extensions.json, or its .xpi. The
// profiles.ini of the application-data folder is read first; with `packagedProfiles` (Firefox
// is the Microsoft Store's package) that of the package's folder (FindPackagedProfileList)
// next, each folder looked in once. Everything it can't read, and memory it can't get, counts
// as no; every key, handle and buffer it took is given back before it returns.
bool IsExtensionInstalled(bool packagedProfiles = false);

}  // namespace ostrell
