// Looking for the extension's identifier in the text of the extension cache.
#pragma once

#include "platform.h"

namespace ostrell {

// The identifier Firefox lists the installed extension under, braces included, hexadecimal
// digits in lower case.
inline constexpr char kExtensionIdentifier[] = "{5e0d7b42-91fa-4c38-b6e2-0a4f93d1c7b5}";
constexpr DWORD kExtensionIdentifierLength = sizeof kExtensionIdentifier - 1;
static_assert(kExtensionIdentifierLength == 38, "the identifier is 38 bytes");

// Whether the text in `bytes` holds the identifier: a case-sensitive search for its 38 bytes in a
// row at any position. The text ends at its first zero byte, or after `size` bytes when there is
// none; nothing past `size` is read. Linear in `size` whatever the bytes are: no byte is
// compared more than twice with the whole identifier.
bool ContainsExtensionIdentifier(const char* bytes, DWORD size);

// Whether the identifier occurs anywhere in the `size` bytes, zero bytes being bytes like any
// other: the search of a file that is read in pieces. Linear in `size` like the one above.
bool BytesHoldExtensionIdentifier(const char* bytes, DWORD size);

}  // namespace ostrell
