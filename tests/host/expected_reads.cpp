#include "expected_reads.h"

#include <ostream>
#include <sstream>

namespace expected_reads {

namespace {

using contract::Accept;
using contract::ReadHive;
using contract::ReadView;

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

std::ostream& operator<<(std::ostream& stream, const Open& open) {
    // The stream is set back to decimal because hex would stick and change later numbers, such as
    // the call number in Unmatched.
    return stream << open.hive << "\\" << open.key << " 0x" << std::hex << open.access << std::dec;
}

Question Ask(const contract::RegistryRead* rows, std::size_t count, const standin::Machine& machine,
             bool userHiveOnly) {
    Question question;
    for (std::size_t i = 0; i < count && !question.answered; ++i) {
        const contract::RegistryRead& row = rows[i];
        if (userHiveOnly && row.hive == ReadHive::LocalMachine) continue;
        if (row.view == ReadView::SixtyFourBit) {
            // Noted before the answer is looked at, because the module asks even when it is told
            // no. The test is for being set, so a place of 0 counts as asked and a second 64-bit
            // row doesn't move it.
            if (!machine.process64 && !question.wow64At) question.wow64At = question.opens.size();
            if (!ToldSixtyFourBit(machine)) continue;
        }
        question.opens.push_back({row.hive == ReadHive::CurrentUser ? "HKCU" : "HKLM", row.key,
                                  AccessFor(row.view, machine)});
        // Kept in step with opens, so that index i means the same read in both; StepsOf relies on
        // it. The pointer goes into the caller's table, which must outlive the Question.
        question.rows.push_back(&row);
        question.answered = Answers(row, machine);
    }
    return question;
}

std::vector<Open> OfTheExport(const standin::Machine& machine) {
    const Question browser = Ask(contract::kBrowserReads, machine);
    std::vector<Open> opens = browser.opens;
    if (browser.answered) {
        const Question product = Ask(contract::kProductReads, machine);
        opens.insert(opens.end(), product.opens.begin(), product.opens.end());
    }
    return opens;
}

std::vector<Open> Made(const char* key) {
    std::vector<Open> opens;
    for (const standin::Call& call : standin::CallsOf(standin::Function::RegOpenKeyExA)) {
        // Only the key's path is compared, so opens of the same key in either hive or view are all
        // kept.
        if (key == nullptr || call.key == key) opens.push_back({call.hive, call.key, call.access});
    }
    return opens;
}

std::ostream& operator<<(std::ostream& stream, const Step& step) {
    return stream << standin::NameOf(step.function) << " " << step.about;
}

Step StepOf(const standin::Call& call) {
    using standin::Function;
    switch (call.function) {
    case Function::RegOpenKeyExA: {
        std::ostringstream about;
        // Printed through Open's own operator, as StepsOf does, so that equal opens give equal
        // texts.
        about << Open{call.hive, call.key, call.access};
        return {call.function, about.str()};
    }
    case Function::RegQueryValueExA: return {call.function, call.value};
    case Function::GetModuleHandleA:
    case Function::LoadLibraryA:
    case Function::GetProcAddress:
    case Function::CreateFileA: return {call.function, call.name};
    case Function::GetPrivateProfileIntA:
    case Function::GetPrivateProfileStringA:
        if (call.listsNames && call.key.empty()) return {call.function, "names in " + call.name};
        return {call.function, call.key + " / " + call.value + " in " + call.name};
    default: break;
    }
    return {call.function, ""};
}

std::vector<Step> StepsMade() {
    std::vector<Step> steps;
    for (const standin::Call& call : standin::Calls()) steps.push_back(StepOf(call));
    return steps;
}

std::vector<Step> Wow64QuestionSteps(const standin::Machine& machine) {
    using standin::Function;
    std::vector<Step> steps = {{Function::GetModuleHandleA, "kernel32.dll"},
                               {Function::GetProcAddress, "IsWow64Process2"}};
    // A failing IsWow64Process2 is still found and called, so it leaves the same steps as one that
    // answers.
    if (machine.wow64Process2.kind != standin::Wow64Process2::Missing) {
        steps.push_back({Function::IsWow64Process2, ""});
        return steps;
    }
    steps.push_back({Function::GetProcAddress, "IsWow64Process"});
    if (machine.wow64 != standin::Wow64::Missing) steps.push_back({Function::IsWow64Process, ""});
    return steps;
}

std::vector<Step> StepsOf(const Question& question, const standin::Machine& machine) {
    using standin::Function;
    std::vector<Step> steps;
    // Runs one round past the last open, so that a WoW64 question asked after every open is still
    // placed; the break below leaves before that index is used.
    for (std::size_t i = 0; i <= question.opens.size(); ++i) {
        if (question.wow64At == i) {
            const std::vector<Step> wow64 = Wow64QuestionSteps(machine);
            steps.insert(steps.end(), wow64.begin(), wow64.end());
        }
        if (i == question.opens.size()) break;
        std::ostringstream about;
        about << question.opens[i];
        steps.push_back({Function::RegOpenKeyExA, about.str()});
        // A failed open has nothing to query or close. A key that opens without the value still
        // gets both steps.
        if (!machine.Opens(HiveFor(*question.rows[i]), question.rows[i]->key)) continue;
        steps.push_back({Function::RegQueryValueExA, question.rows[i]->value});
        steps.push_back({Function::RegCloseKey, ""});
    }
    return steps;
}

std::string Unmatched(const std::vector<Step>& steps, const std::vector<Step>& made) {
    std::ostringstream text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Only the expected steps are walked, so calls made after them are no mismatch.
        if (i < made.size() && made[i] == steps[i]) continue;
        text << "call " << i + 1 << ": expected " << steps[i] << ", made ";
        if (i < made.size()) {
            text << made[i];
        } else {
            text << "none";
        }
        // Both lists are printed whole at the first mismatch, and the function returns there,
        // since one missing call shifts all that follow.
        text << "\nexpected:";
        for (const Step& step : steps) text << "\n  " << step;
        text << "\nmade:";
        for (const Step& step : made) text << "\n  " << step;
        return text.str();
    }
    return "";
}

}  // namespace expected_reads
