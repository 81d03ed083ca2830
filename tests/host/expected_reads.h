// The registry reads the table in registry_reads.h expects of the module on a stand-in machine,
// and the ones it made, in one form, so that a test compares the two whole: the opens, the rows
// they read, where the 32-bit module asks about WoW64, and the calls all of that makes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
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
    std::vector<Open> opens;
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
std::vector<Open> OfTheExport(const standin::Machine& machine);

// The opens the module made since Install, of `key` only unless it is null.
std::vector<Open> Made(const char* key = nullptr);

// One platform call as far as the order of the calls goes: which function, and what it was
// about (StepOf says what that is for each function).
struct Step {
    standin::Function function;
    std::string about;

    bool operator==(const Step& other) const {
        return function == other.function && about == other.about;
    }
};
std::ostream& operator<<(std::ostream& stream, const Step& step);

// A recorded call as a step: RegOpenKeyExA "HKLM\<key> 0x<access>" (the access as Open
// prints it), RegQueryValueExA the value's name, GetModuleHandleA, LoadLibraryA,
// GetProcAddress and CreateFileA the name they were given, the profile calls "<section> /
// <key> in <file>" ("names in <file>" when they listed section names); "" for the others.
Step StepOf(const standin::Call& call);
// Every call since Install, as steps.
std::vector<Step> StepsMade();

// The calls `question` makes on `machine`, in order: the WoW64 question where it is asked
// (GetModuleHandleA of KERNEL32, GetProcAddress of IsWow64Process2 and, where KERNEL32 lacks it,
// of IsWow64Process, and the call of the one found), each open, and after an open that succeeds
// the query of the row's value and the close.
std::vector<Step> StepsOf(const Question& question, const standin::Machine& machine);

// The WoW64 question's calls alone, as the 32-bit module asks it on `machine`.
std::vector<Step> Wow64QuestionSteps(const standin::Machine& machine);

// "" when `steps` begin `made`; else where and how they part, for a failure's message.
std::string Unmatched(const std::vector<Step>& steps, const std::vector<Step>& made);

}  // namespace expected_reads
