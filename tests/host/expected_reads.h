// The registry reads the table in registry_reads.h expects of the module on a stand-in machine,
// as expected calls (standin::Call records that name the fields that matter), so that a test
// compares them with the calls made through standin::Mismatch: the opens, the rows they read,
// where the 32-bit module asks about WoW64, and the calls all of that makes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "registry_reads.h"
#include "standin.h"

namespace expected_reads {

// What the WoW64 question tells the module on `machine`: a 64-bit process knows it is on a
// 64-bit Windows; a 32-bit one believes IsWow64Process2 where KERNEL32 has it (a failure is a
// no) and IsWow64Process elsewhere.
bool ToldSixtyFourBit(const standin::Machine& machine);

// Whether `row` answers on `machine`: its key opens, and its value is there, fits the 256-byte
// buffer and, where the row asks for it, is not empty.
bool Answers(const contract::RegistryRead& row, const standin::Machine& machine);

// The opens a question's rows make on `machine`, in order, up to the first that answers; with
// `userHiveOnly` the machine hive's rows are left out. A row in the 64-bit view is read only on
// a 64-bit Windows: the 32-bit module asks whether it runs under WoW64 once, right before the
// first such row it reaches (the 64-bit module knows without asking).
struct Question {
    std::vector<standin::Call> opens;  // RegOpenKeyExA: its hive, key and access mask
    std::vector<const contract::RegistryRead*> rows;  // the row each open reads
    bool answered = false;
    // Where the WoW64 question is asked: before opens[*wow64At], or after every open when
    // nothing was opened after it; not set when it isn't asked.
    std::optional<std::size_t> wow64At;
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
std::vector<standin::Call> OfTheExport(const standin::Machine& machine);

// The opens the module made since Install, of `key` only unless it is null.
std::vector<standin::Call> Made(const char* key = nullptr);

// The calls `question` makes on `machine`, in order: the WoW64 question where it is asked
// (GetModuleHandleA of KERNEL32, GetProcAddress of IsWow64Process2 and, where KERNEL32 lacks it,
// of IsWow64Process, and the call of the one found), each open, and after an open that succeeds
// the query of the row's value and the close. Each names its function and what it is about: the
// open its hive, key and access, the query its value, the module and function lookups their
// name.
std::vector<standin::Call> ExpectedCalls(const Question& question, const standin::Machine& machine);

// The WoW64 question's calls alone, as the 32-bit module asks it on `machine`.
std::vector<standin::Call> Wow64QuestionCalls(const standin::Machine& machine);

}  // namespace expected_reads
