// The signs of the extension in one Firefox profile's folder.
#pragma once

#include "profile_folder.h"

namespace ostrell {

// extensions.cache, which Firefox 1.5 to 3.6 wrote: the folder path, "\extensions.cache", read
// whole with one read into one buffer when it is 1 to 262,143 bytes long (the low 32 bits of its
// size), and searched as one text that ends at its first zero byte. Larger, empty or unreadable
// files are no.
bool CacheNamesExtension(const ProfileFolder& folder);

// extensions.json, Firefox's list of add-ons since Firefox 4: "\extensions.json", read in pieces
// of 64 KiB into one buffer whatever its size, each piece searched with the last 37 bytes of the
// one before it, so an identifier across two pieces is found, over all its bytes. No when it
// can't be opened (missing, a folder, held open for writing by another program). Opened
// sharing reading and deletion, so Firefox can replace it (it writes a new file and renames it
// over the old one) while it is read; the bytes that were opened are read on.
bool ExtensionListNamesExtension(const ProfileFolder& folder);

// The add-on as Firefox installs it into the profile: "\extensions\" the identifier ".xpi", a
// file that opens for reading (not a folder), sharing reading and deletion, and is closed at
// once.
bool ExtensionPackageIsThere(const ProfileFolder& folder);

// The three in that order, at the first yes.
bool ProfileHoldsExtension(const ProfileFolder& folder);

}  // namespace ostrell
