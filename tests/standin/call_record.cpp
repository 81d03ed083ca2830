#include "call_record.h"

#include <ostream>
#include <sstream>

#include "standin_world.h"

namespace standin {

namespace {

void Show(std::ostream& stream, const std::string& text) { stream << '"' << text << '"'; }
void Show(std::ostream& stream, long long number) {
    stream << number;
    if (number >= 0x10000 || number <= -0x10000) {
        stream << " (0x" << std::hex << static_cast<unsigned long long>(number) << std::dec << ")";
    }
}
void Show(std::ostream& stream, unsigned long long number) {
    stream << "0x" << std::hex << number << std::dec;
}
// A Flag and a Pointer are both kept as bool; the field's kind says how it reads.
void ShowKind(std::ostream& stream, bool truth, const char* kind) {
    if (std::string(kind) == "Pointer") {
        stream << (truth ? "set" : "null");
    } else {
        stream << (truth ? "true" : "false");
    }
}
template <typename T>
void ShowKind(std::ostream& stream, const T& value, const char*) {
    Show(stream, value);
}

template <typename T>
std::string Shown(const std::optional<T>& value, const char* kind) {
    if (!value) return "nothing";
    std::ostringstream text;
    ShowKind(text, *value, kind);
    return text.str();
}

}  // namespace

const char* NameOf(Function function) {
    switch (function) {
    case Function::GetVersionExA: return "GetVersionExA";
    case Function::RegOpenKeyExA: return "RegOpenKeyExA";
    case Function::RegQueryValueExA: return "RegQueryValueExA";
    case Function::RegCloseKey: return "RegCloseKey";
    case Function::GetSystemDirectoryA: return "GetSystemDirectoryA";
    case Function::LoadLibraryA: return "LoadLibraryA";
    case Function::GetModuleHandleA: return "GetModuleHandleA";
    case Function::GetProcAddress: return "GetProcAddress";
    case Function::FreeLibrary: return "FreeLibrary";
    case Function::IsWow64Process: return "IsWow64Process";
    case Function::IsWow64Process2: return "IsWow64Process2";
    case Function::SHGetFolderPathA: return "SHGetFolderPathA";
    case Function::GetPrivateProfileIntA: return "GetPrivateProfileIntA";
    case Function::GetPrivateProfileStringA: return "GetPrivateProfileStringA";
    case Function::CreateFileA: return "CreateFileA";
    case Function::CreateFileW: return "CreateFileW";
    case Function::GetVersion: return "GetVersion";
    case Function::MultiByteToWideChar: return "MultiByteToWideChar";
    case Function::WideCharToMultiByte: return "WideCharToMultiByte";
    case Function::GetFileSize: return "GetFileSize";
    case Function::ReadFile: return "ReadFile";
    case Function::CloseHandle: return "CloseHandle";
    case Function::GetPackagesByPackageFamily: return "GetPackagesByPackageFamily";
    }
    return "?";
}

bool Call::operator==(const Call& other) const {
#define STANDIN_SAME_FIELD(kind, field) &&field == other.field
    return function == other.function STANDIN_CALL_ARGUMENTS(STANDIN_SAME_FIELD)
                           STANDIN_CALL_ANSWERS(STANDIN_SAME_FIELD) &&
           injected == other.injected;
#undef STANDIN_SAME_FIELD
}

std::ostream& operator<<(std::ostream& stream, const Call& call) {
    const char* separator = "";
#define STANDIN_SHOW_FIELD(kind, field)                                \
    if (call.field) {                                                  \
        stream << separator << #field " " << Shown(call.field, #kind); \
        separator = ", ";                                              \
    }
    stream << NameOf(call.function) << "(";
    STANDIN_CALL_ARGUMENTS(STANDIN_SHOW_FIELD)
    stream << ")";
    separator = " = ";
    STANDIN_CALL_ANSWERS(STANDIN_SHOW_FIELD)
#undef STANDIN_SHOW_FIELD
    if (call.injected) stream << " [injected failure]";
    return stream;
}

Call ArgumentsOf(const Call& call) {
    Call arguments = call;
#define STANDIN_CLEAR_FIELD(kind, field) arguments.field.reset();
    STANDIN_CALL_ANSWERS(STANDIN_CLEAR_FIELD)
#undef STANDIN_CLEAR_FIELD
    arguments.injected = false;
    return arguments;
}

std::string Mismatch(const Call& expected, const Call& made) {
    if (expected.function != made.function) {
        return std::string("function: expected ") + NameOf(expected.function) + " got " +
               NameOf(made.function);
    }
#define STANDIN_COMPARE_FIELD(kind, field)                                     \
    if (expected.field && expected.field != made.field) {                      \
        return #field ": expected " + Shown(expected.field, #kind) + " got " + \
               Shown(made.field, #kind);                                       \
    }
    STANDIN_CALL_ARGUMENTS(STANDIN_COMPARE_FIELD)
    STANDIN_CALL_ANSWERS(STANDIN_COMPARE_FIELD)
#undef STANDIN_COMPARE_FIELD
    return "";
}

std::string Mismatch(const std::vector<Call>& expected, const std::vector<Call>& made,
                     bool prefixOnly) {
    std::ostringstream text;
    for (std::size_t i = 0; i < expected.size() || (!prefixOnly && i < made.size()); ++i) {
        std::string difference;
        if (i >= made.size()) {
            difference = std::string("expected ") + NameOf(expected[i].function) + ", made none";
        } else if (i >= expected.size()) {
            difference = "a call more than expected";
        } else {
            difference = Mismatch(expected[i], made[i]);
        }
        if (difference.empty()) continue;
        text << "call " << i + 1 << ": " << difference << "\nexpected:";
        for (const Call& call : expected) text << "\n  " << call;
        text << "\nmade:";
        for (const Call& call : made) text << "\n  " << call;
        return text.str();
    }
    return "";
}

bool OpenedAFile(const Call& call) {
    const bool open =
        call.function == Function::CreateFileA || call.function == Function::CreateFileW;
    return open && call.given && *call.given != "INVALID_HANDLE_VALUE";
}

const std::vector<Call>& Calls() { return TheWorld().calls; }

std::vector<Call> CallsOf(Function function) {
    std::vector<Call> matching;
    for (const Call& call : Calls()) {
        if (call.function == function) matching.push_back(call);
    }
    return matching;
}

const Call* InjectedFailure() {
    const World& world = TheWorld();
    return world.injectedMade ? &world.calls[world.injectedAt] : nullptr;
}

void Record(Call call) {
    World& world = TheWorld();
    call.injected = world.injecting;
    if (world.injecting) {
        world.injectedMade = true;
        world.injectedAt = world.calls.size();
    }
    world.calls.push_back(std::move(call));
}

bool BeforeCall() {
    World& world = TheWorld();
    world.injecting = ++world.callNumber == world.machine.failingCall;
    if (world.machine.onEveryCall) world.machine.onEveryCall();
    return world.injecting;
}

}  // namespace standin
