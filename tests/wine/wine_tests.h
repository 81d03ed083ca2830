// What the groups of ostrell_wine_tests share, one concern a header: the Firefox keys' states in
// either hive (hive_states.h), the module loaded into this process (loaded_module.h), the
// judgement of one answer (answers.h) and the row runner (rows.h). Like harness.h, they write
// the hives of the prefix the program runs in.
#pragma once

#include <string>

#include "answers.h"
#include "harness.h"
#include "hive_states.h"
#include "loaded_module.h"
#include "rows.h"

namespace wine_tests {

using namespace harness;

// The groups, each in a file of its own.
void RunRegistration(Report& report, const Module& module);
void RunGermanLocale(Report& report, const Module& module);
void RunExtension(Report& report, const Module& module);
void RunVersions(Report& report, const std::string& dll, const std::string& caller);
void RunWow64(Report& report, const std::string& dll, const std::string& checker);
void RunBothModules(Report& report, const std::string& dll, const std::string& caller64,
                    const std::string& dll64);
void RunChecker(Report& report, const std::string& dll, const std::string& checker);
void RunExplain(Report& report, const std::string& dll, const std::string& checker,
                const std::string& storeExplain);
void RunThreadCalls(Report& report, const std::string& dll, const std::string& actionDll);
void RunTakenBase(Report& report, const std::string& dll);
void RunControlWord(Report& report, const Module& module);
void RunX87Exceptions(Report& report, const Module& module);
void RunX87Stack(Report& report, const Module& module);
void RunProfileNames(Report& report, const Module& module, const std::string& codePage);
void RunListReplaced(Report& report, const Module& module);
void RunMoveListAside(Report& report, const std::string& list, const std::string& newList,
                      const std::string& aside);
void RunManyProfiles(Report& report, const Module& module);
void RunStore(Report& report, const Module& module);

}  // namespace wine_tests
