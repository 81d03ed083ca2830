#include "expected_reads.h"

namespace expected_reads {

namespace {

using contract::Accept;
using contract::ReadHive;
using contract::ReadView;
using standin::Call;
using standin::Function;

constexpr std::size_t kValueBuffer = 256;

// The access mask that reaches `view` from the process the machine runs the module in.
DWORD AccessFor(ReadView view, const standin::Machine& machine) {
    // A view flag is needed only to reach the view that isn't the process's own; a process reading
    // its own view passes plain KEY_READ.
    if (view == ReadView::SixtyFourBit && !machine.process64) return KEY_READ | KEY_WOW64_64KEY;
    if (view == ReadView::ThirtyTwoBit && machine.process64) return KEY_READ | KEY_WOW64_32KEY;
    return KEY_READ;
}

// Where the stand-in keeps what the row reads: the machine hive's 32-bit view (on a 32-bit
// Windows its only one), its 64-bit view, or the user's hive.
standin::Hive HiveFor(const contract::RegistryRead& row) {
    // The user's hive is settled before the view is looked at, so a row's view makes no difference
    // there.
    if (row.hive == ReadHive::CurrentUser) return standin::Hive::CurrentUser;
    return row.view == ReadView::SixtyFourBit ? standin::Hive::LocalMachine64
                                              : standin::Hive::LocalMachine;
}

}  // namespace

bool ToldSixtyFourBit(const standin::Machine& machine) {
    if (machine.process64) return true;
    using standin::Wow64Process2;
    // Where IsWow64Process2 exists its answer is final: a failure is a no even if machine.wow64
    // says Yes. Only Missing leaves the switch and lets IsWow64Process decide.
    switch (machine.wow64Process2.kind) {
    case Wow64Process2::Answers:
        return machine.wow64Process2.processMachine != standin::kMachineUnknown;
    case Wow64Process2::Fails: return false;
    case Wow64Process2::Missing: break;
    }
    return machine.wow64 == standin::Wow64::Yes;
}

bool Answers(const contract::RegistryRead& row, const standin::Machine& machine) {
    const standin::RegistryValue* value = machine.ValueAt(HiveFor(row), row.key, row.value);
    // The stored bytes are counted as they are: 256 still fit, 257 make the row hold nothing.
    if (value == nullptr || value->bytes.size() > kValueBuffer) return false;
    // The emptiness test must come first, since the first byte is read after it. A value of a lone
    // zero byte counts as empty text.
    return row.accept == Accept::AnyValue || (!value->bytes.empty() && value->bytes[0] != '\0');
}

Question Ask(const contract::RegistryRead* rows, std::size_t count, const standin::Machine& machine,
             bool userHiveOnly) {
    Question question;
    for (std::size_t i = 0; i < count && !question.answered; ++i) {
        const contract::RegistryRead& row = rows[i];
        if (userHiveOnly && row.hive == ReadHive::LocalMachine) continue;
        if (row.view == ReadView::SixtyFourBit) {
            if (!machine.process64 && !question.wow64At) question.wow64At = question.opens.size();
            if (!ToldSixtyFourBit(machine)) continue;
        }
        question.opens.push_back({.function = Function::RegOpenKeyExA,
                                  .hive = row.hive == ReadHive::CurrentUser ? "HKCU" : "HKLM",
                                  .key = row.key,
                                  .access = AccessFor(row.view, machine)});
        question.rows.push_back(&row);
        question.answered = Answers(row, machine);
    }
    return question;
}

std::vector<Call> OfTheExport(const standin::Machine& machine) {
    const Question browser = Ask(contract::kBrowserReads, machine);
    std::vector<Call> opens = browser.opens;
    if (browser.answered) {
        const Question product = Ask(contract::kProductReads, machine);
        opens.insert(opens.end(), product.opens.begin(), product.opens.end());
    }
    return opens;
}

std::vector<Call> Made(const char* key) {
    std::vector<Call> opens;
    for (const Call& call : standin::CallsOf(Function::RegOpenKeyExA)) {
        if (key == nullptr || call.key == key) opens.push_back(call);
    }
    return opens;
}

std::vector<Call> Wow64QuestionCalls(const standin::Machine& machine) {
    std::vector<Call> calls = {{.function = Function::GetModuleHandleA, .name = "kernel32.dll"},
                               {.function = Function::GetProcAddress, .name = "IsWow64Process2"}};
    if (machine.wow64Process2.kind != standin::Wow64Process2::Missing) {
        calls.push_back({.function = Function::IsWow64Process2});
        return calls;
    }
    calls.push_back({.function = Function::GetProcAddress, .name = "IsWow64Process"});
    if (machine.wow64 != standin::Wow64::Missing)
        calls.push_back({.function = Function::IsWow64Process});
    return calls;
}

std::vector<Call> ExpectedCalls(const Question& question, const standin::Machine& machine) {
    std::vector<Call> calls;
    for (std::size_t i = 0; i <= question.opens.size(); ++i) {
        if (question.wow64At == i) {
            const std::vector<Call> wow64 = Wow64QuestionCalls(machine);
            calls.insert(calls.end(), wow64.begin(), wow64.end());
        }
        if (i == question.opens.size()) break;
        calls.push_back(question.opens[i]);
        if (!machine.Opens(HiveFor(*question.rows[i]), question.rows[i]->key)) continue;
        calls.push_back({.function = Function::RegQueryValueExA, .value = question.rows[i]->value});
        calls.push_back({.function = Function::RegCloseKey});
    }
    return calls;
}

}  // namespace expected_reads
