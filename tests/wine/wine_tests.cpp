// ostrell_wine_tests: runs the real ostrellapi.dll under Wine against machine states this program
// makes itself in its private prefix, and checks the flag word and the return value.
//
//   ostrell_wine_tests.exe registration DLL
//   ostrell_wine_tests.exe extension    DLL
//   ostrell_wine_tests.exe locale       DLL
//   ostrell_wine_tests.exe control-word DLL
//   ostrell_wine_tests.exe x87-exceptions DLL
//   ostrell_wine_tests.exe x87-stack    DLL
//   ostrell_wine_tests.exe versions     DLL CALLER_EXE
//   ostrell_wine_tests.exe checker      DLL CHECKER_EXE
//   ostrell_wine_tests.exe explain      DLL CHECKER_EXE STORE_EXPLAIN_EXE
//                                      (the checker's --explain; ostrell_store_explain for the
//                                      rows with the package API stood in)
//   ostrell_wine_tests.exe thread-calls DLL CUSTOM_ACTION_DLL
//   ostrell_wine_tests.exe taken-base   DLL
//   ostrell_wine_tests.exe wow64        DLL CHECKER_EXE   (in a win64 prefix)
//   ostrell_wine_tests.exe profile-names DLL CODE_PAGE    (1252 or 932, which Wine must give)
//   ostrell_wine_tests.exe list-replaced DLL
//   ostrell_wine_tests.exe many-profiles DLL
//   ostrell_wine_tests.exe store        DLL   (the package API stood in: package_api.h)
//   ostrell_wine_tests.exe move-list-aside LIST NEW_LIST ASIDE   (list-replaced's second process)
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Each group is a table of
// rows; every row clears the Firefox keys, the product key and the user's Firefox files before
// and after itself, so rows don't see each other's state. A failing row prints its index and
// name and what differed from what was expected. The report and the exit status are harness.h's.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in, and the files in its user's application-data folder: run it only in a throwaway prefix
// (run-in-prefix.sh makes one).
//
// Each group lives in a file of its own (registration_tests.cpp, ...); wine_tests.h gathers what
// they share, one concern a header (hive_states.h, loaded_module.h, answers.h, rows.h).
#include <functional>

#include "wine_tests.h"

namespace {

using namespace wine_tests;

// The groups that ask the module loaded into this process.
void WithModule(const std::function<void(Report&, const Module&)>& run, Report& report,
                const std::string& dll) {
    Module module(dll);
    if (!module.Loaded()) {
        report.Stop(module.Error());
        return;
    }
    run(report, module);
}

}  // namespace

const harness::TestProgram& harness::ThisTestProgram() {
    using Arguments = std::vector<std::string>;
    static const TestProgram program = {
        "ostrell_wine_tests",
        {
            {"registration", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunRegistration, r, a[0]); }},
            {"extension", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunExtension, r, a[0]); }},
            {"locale", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunGermanLocale, r, a[0]); }},
            {"control-word", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunControlWord, r, a[0]); }},
            {"x87-exceptions", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunX87Exceptions, r, a[0]); }},
            {"x87-stack", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunX87Stack, r, a[0]); }},
            {"versions", "DLL CALLER_EXE",
             [](Report& r, const Arguments& a) { RunVersions(r, a[0], a[1]); }},
            {"checker", "DLL CHECKER_EXE",
             [](Report& r, const Arguments& a) { RunChecker(r, a[0], a[1]); }},
            {"explain", "DLL CHECKER_EXE STORE_EXPLAIN_EXE",
             [](Report& r, const Arguments& a) { RunExplain(r, a[0], a[1], a[2]); }},
            {"thread-calls", "DLL CUSTOM_ACTION_DLL",
             [](Report& r, const Arguments& a) { RunThreadCalls(r, a[0], a[1]); }},
            {"taken-base", "DLL", [](Report& r, const Arguments& a) { RunTakenBase(r, a[0]); }},
            {"wow64", "DLL CHECKER_EXE",
             [](Report& r, const Arguments& a) { RunWow64(r, a[0], a[1]); }},
            {"both-modules", "DLL X64_CALLER_EXE X64_DLL",
             [](Report& r, const Arguments& a) { RunBothModules(r, a[0], a[1], a[2]); }},
            {"profile-names", "DLL CODE_PAGE",
             [](Report& r, const Arguments& a) {
                 const auto run = [&a](Report& report, const Module& module) {
                     RunProfileNames(report, module, a[1]);
                 };
                 WithModule(run, r, a[0]);
             }},
            {"list-replaced", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunListReplaced, r, a[0]); }},
            {"move-list-aside", "LIST NEW_LIST ASIDE",
             [](Report& r, const Arguments& a) { RunMoveListAside(r, a[0], a[1], a[2]); }},
            {"many-profiles", "DLL",
             [](Report& r, const Arguments& a) { WithModule(RunManyProfiles, r, a[0]); }},
            {"store", "DLL", [](Report& r, const Arguments& a) { WithModule(RunStore, r, a[0]); }},
        }};
    return program;
}
