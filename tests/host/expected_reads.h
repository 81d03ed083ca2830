// The registry reads the table in registry_reads.h expects of the module on a stand-in machine,
// and the ones it made, in one form, so that a test compares the two whole.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "registry_reads.h"
#include "standin.h"

namespace expected_reads {

// One RegOpenKeyExA as the stand-in records it.
struct Open {
    std::string hive;  // "HKLM" or "HKCU"
    std::string key;
    DWORD access = 0;

    bool operator==(const Open& other) const {
        return hive == other.hive && key == other.key && access == other.access;
    }
};
std::ostream& operator<<(std::ostream& stream, const Open& open);

// The opens a question's rows make on `machine`, in order, up to the first that answers; with
// `userHiveOnly` the machine hive's rows are left out.
struct Question {
    std::vector<Open> opens;
    bool answered = false;
};
Question Ask(const contract::RegistryRead* rows, std::size_t count, const standin::Machine& machine,
             bool userHiveOnly = false);
template <std::size_t N>
Question Ask(const contract::RegistryRead (&rows)[N], const standin::Machine& machine,
             bool userHiveOnly = false) {
    return Ask(rows, N, machine, userHiveOnly);
}

// The opens of the whole export on `machine`: the browser's question, and the product key's when
// the browser is registered.
std::vector<Open> OfTheExport(const standin::Machine& machine);

// The opens the module made since Install, of `key` only unless it is null.
std::vector<Open> Made(const char* key = nullptr);

}  // namespace expected_reads
