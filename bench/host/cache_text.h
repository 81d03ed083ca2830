// The texts the host benchmarks and the heap figures search and read: an extensions.cache as
// Firefox writes it, one tab-separated line an extension.
#pragma once

#include <cstddef>
#include <string>

#include "contract.h"

namespace bench {

inline constexpr const auto& kIdentifier = contract::kExtensionId;

// Firefox's own extensions (a theme, Talkback) and one other, without the Ostrell extension:
// what the cache holds on the typical machine.
inline std::string FirefoxCache() {
    const auto line = [](const std::string& location, const std::string& id,
                         const std::string& where) {
        return location + "\t" + id + "\t" + where + "\t1183650022000\t\n";
    };
    const std::string global = "abs%C:\\Program Files\\Mozilla Firefox\\extensions\\";
    const std::string theme = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
    const std::string talkback = "talkback@mozilla.org";
    const std::string other = "{d10d0bf8-f5b5-c8b4-a8b2-2b9879e08c5d}";
    return line("app-global", theme, global + theme) +
           line("app-global", talkback, global + talkback) +
           line("app-profile", other, "rel%" + other);
}

// `unit` repeated and cut to exactly `size` bytes.
inline std::string Repeated(const std::string& unit, std::size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    text.resize(size);
    return text;
}

}  // namespace bench
