/*
 * Gives a test row a machine state and folder of its own, runs an installer there and turns what
 * it did into text, empty when all is as expected. RunOnFreshMachine makes the folder, then
 * OnMachine makes the registry and profile state, calls the row's callback and clears that state
 * again. The Judge functions compare what RunInstaller and ReadInstallerResult brought back; their
 * reasons end in "; " so that they can be appended to each other. The hives and this process's
 * TEMP and TMP are shared, so rows must run one after another.
 */
#include "installer_harness.h"

namespace harness {

// ---------------------------------------------------------------------------------------------
// Machine states

namespace {

bool ClearMachine(const std::string& appDefaults, std::string* error) {
    return ClearBrowserState(error) && DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, error);
}

// Clearing comes first because a default field writes nothing: a null wineVersion relies on the
// old "Version" being gone already. A failure part way leaves what was made so far, which
// OnMachine then clears.
bool MakeMachine(const Machine& machine, const std::string& appDefaults, std::string* error) {
    if (!ClearMachine(appDefaults, error) || !MakeMachineFirefox(machine.firefox, error)) {
        return false;
    }
    if (machine.productKey && !SetProductId(HKEY_LOCAL_MACHINE, "ostrell@quenlow.example", error)) {
        return false;
    }
    if (machine.cache != ProfileCache::kNone &&
        !WriteDefaultProfile(ExtensionCache(machine.cache == ProfileCache::kWith), error)) {
        return false;
    }
    return machine.wineVersion == nullptr ||
           SetStringValue(HKEY_CURRENT_USER, appDefaults, "Version", machine.wineVersion, error);
}

}  // namespace

bool OnMachine(const Machine& machine, const std::string& program, const std::function<void()>& run,
               std::string* error) {
    const std::string appDefaults = AppDefaultsKey(program);
    std::string why;
    bool ready = MakeMachine(machine, appDefaults, &why);
    if (ready) {
        // Lives in this block so that the version values are put back before either ClearMachine
        // below. With a null registryWindows, Set isn't called and the machine counts as ready.
        RegistryVersion version;
        ready = machine.registryWindows == nullptr ||
                version.Set(machine.registryWindows->version, machine.registryWindows->build,
                            machine.registryWindows->csdVersion, &why);
        if (ready) run();
    }  // the machine's version values are back here
    if (!ready) {
        *error = "setting up: " + why;
        // The setup error is already in *error; a second failure while clearing must not replace
        // it.
        std::string ignored;
        ClearMachine(appDefaults, &ignored);
        return false;
    }
    if (!ClearMachine(appDefaults, &why)) {
        *error = "cleaning up: " + why;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// A row's folder

RowFolder::RowFolder(std::string path, const std::string& temp)
    : path_(std::move(path)), temp_(path_ + "\\" + temp) {}

RowFolder::~RowFolder() {
    // A destructor can't report a failure; a later Make on the same path deletes the tree again
    // and does report it.
    std::string ignored;
    DeleteTree(path_, &ignored);
}

bool RowFolder::Make(std::string* error) const {
    return DeleteTree(path_, error) && MakeFolders(temp_, error);
}

std::string RunOnFreshMachine(const Machine& machine, const std::string& program,
                              const RowFolder& folder, const std::function<std::string()>& run) {
    std::string error;
    if (!folder.Make(&error)) return error;
    std::string why;
    const auto runRow = [&] { why = run(); };
    if (!OnMachine(machine, program, runRow, &error)) return error;
    return why;
}

// ---------------------------------------------------------------------------------------------
// Running an installer

InstallerRun RunInstaller(const std::string& commandLine, const std::string& temp,
                          DWORD timeoutMs) {
    InstallerRun run;
    char oldTemp[MAX_PATH] = "";
    char oldTmp[MAX_PATH] = "";
    const bool hadTemp = GetEnvironmentVariableA("TEMP", oldTemp, sizeof oldTemp) != 0;
    const bool hadTmp = GetEnvironmentVariableA("TMP", oldTmp, sizeof oldTmp) != 0;
    SetEnvironmentVariableA("TEMP", temp.c_str());
    SetEnvironmentVariableA("TMP", temp.c_str());

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ChildProcess child;
    run.started = StartProcess(commandLine, false, &startup, &child, &run.error);
    // The child got its own copy of the environment when it was created, so this needn't wait for
    // it to end. It comes before the return below so that a failed start restores the variables
    // too. Null deletes a variable, so one that wasn't set before is unset again.
    SetEnvironmentVariableA("TEMP", hadTemp ? oldTemp : nullptr);
    SetEnvironmentVariableA("TMP", hadTmp ? oldTmp : nullptr);
    if (!run.started) return run;

    // With a display, a message box that the installer's silent mode doesn't answer waits for a
    // click; bounded, so the run still ends.
    if (WaitForSingleObject(child.process.Get(), timeoutMs) == WAIT_OBJECT_0) {
        run.finished = true;
        GetExitCodeProcess(child.process.Get(), &run.exitCode);
    } else {
        // finished stays false and exitCode 0 here, so a caller must look at finished before it
        // judges the exit code.
        run.error = Format("still running after %lu s (a message box that waits?); killed",
                           timeoutMs / 1000);
        TerminateProcess(child.process.Get(), 99);
        // TerminateProcess can return before the process is gone; the wait gives it time to let go
        // of its files in the row's folder.
        WaitForSingleObject(child.process.Get(), 5000);
    }
    return run;
}

// ---------------------------------------------------------------------------------------------
// What an installer wrote and left

std::vector<std::string> Lines(const std::string& text) {
    // "a\r\n\r\nb\n" gives "a", "" and "b": a blank line is kept, but the final LF moves start to
    // the end of the text and adds no empty line. A last line without LF is taken up to the end.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return "[" + text + "]";
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // The size test must come first: the comparison reads prefix.size() characters of text, which
    // a shorter text doesn't have.
    return text.size() >= prefix.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(),
                          static_cast<int>(prefix.size()), prefix.c_str(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

bool Expected::Decides(const char* decision) const {
    for (const char* taken : decisions) {
        // Compares the characters, not the pointers, since equal names may be separate arrays.
        if (std::string(taken) == decision) return true;
    }
    return false;
}

std::vector<std::string> InstallerResult::Values(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& line : lines) {
        if (line.first == key) values.push_back(line.second);
    }
    return values;
}

InstallerResult ReadInstallerResult(const std::string& path) {
    InstallerResult result;
    result.found = ReadWholeFile(path, &result.text);
    for (const std::string& line : Lines(result.text)) {
        // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c". A line without one is
        // left out of lines but stays in text.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            result.lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return result;
}

std::string JudgeResult(const Expected& expected, const InstallerResult& result) {
    if (!result.found) return "no result file; ";
    std::string why;
    const std::vector<std::string> returns = result.Values("return");
    if (returns.size() != 1 || returns[0] != expected.result) {
        why += Format("return %s, expected [%s]; ", Join(returns).c_str(), expected.result);
    }
    const std::vector<std::string> flags = result.Values("flags");
    // Null expects no "flags=" line at all, while "" expects one line with nothing after the '='.
    const std::vector<std::string> expectedFlags = expected.flags == nullptr
                                                       ? std::vector<std::string>{}
                                                       : std::vector<std::string>{expected.flags};
    if (flags != expectedFlags) {
        why += Format("flags %s, expected %s; ", Join(flags).c_str(), Join(expectedFlags).c_str());
    }
    const std::vector<std::string> decisions = result.Values("decision");
    const std::vector<std::string> expectedDecisions(expected.decisions.begin(),
                                                     expected.decisions.end());
    if (decisions != expectedDecisions) {
        why += Format("decisions %s, expected %s; ", Join(decisions).c_str(),
                      Join(expectedDecisions).c_str());
    }
    return why;
}

std::string JudgeModuleFolder(const InstallerResult& result, const char* key,
                              const std::string& temp) {
    const std::vector<std::string> folder = result.Values(key);
    // The added backslash keeps a sibling out: with temp C:\row\temp, C:\row\temp2\x doesn't
    // match, and neither does the temp folder itself.
    if (folder.size() == 1 && StartsWithIgnoringCase(folder[0], temp + "\\")) return "";
    return Format("the module ran from %s, not from below the row's temp folder; ",
                  Join(folder).c_str());
}

std::string JudgeExitCode(DWORD exitCode, DWORD expected) {
    return exitCode == expected ? "" : Format("exit %lu, expected %lu; ", exitCode, expected);
}

std::string JudgeTraces(const Expected& expected, const InstalledFiles& files,
                        const RowFolder& folder) {
    const std::string app = folder.File("app");
    std::string why;
    if (expected.installed) {
        if (!Exists(app + "\\" + files.always)) why += "nothing installed; ";
        const bool extension = !expected.Decides("left-out-extension");
        // Comparing presence with expectation catches both a missing part and one installed
        // although it was decided against.
        if (files.extension != nullptr && Exists(app + "\\" + files.extension) != extension) {
            why += extension ? "the extension's part is missing; "
                             : "the extension's part was installed; ";
        }
    } else if (Exists(app)) {
        why += "the install folder was made; ";
    }
    const std::vector<std::string> left = FolderEntries(folder.Temp());
    if (!left.empty()) why += "left in the temp folder: " + Join(left) + "; ";
    return why;
}

}  // namespace harness
