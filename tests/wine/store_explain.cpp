// ostrell_store_explain: the checker's --explain, its trail recorded and printed by the checker's
// own code (tools/call_trail.c, trail_print.c), with the package API stood in as the store group
// stands it in (package_api.h). The checker itself can't be given a stand-in: it runs in a
// process of its own and hands the module what Windows' GetProcAddress finds, which under Wine
// is no package API. Here the stand-in holds the module's import entries first, and the trail's
// recorders take them over for the call, so the trail shows what the stand-in answered.
//
//   ostrell_store_explain.exe [--json] DLL FULL_NAME...
//
// prints what `ostrell-check --explain [--json] DLL` prints on a Windows where the packages
// FULL_NAME... of the Store's Firefox are installed, and exits as the checker does: 0 when the
// module returned 1, else 1; 2 when the module can't be asked.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "harness.h"
#include "package_api.h"

extern "C" {
#include "call_trail.h"
#include "trail_print.h"
}

int main(int argc, char** argv) {
    int first = 1;
    const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
    if (json) ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: ostrell_store_explain [--json] DLL FULL_NAME...\n");
        return 2;
    }
    const std::string path = argv[first];
    wine_tests::Packages packages;
    for (int i = first + 1; i < argc; ++i)
        packages.names.push_back(harness::Widen(argv[i], CP_ACP));
    const HMODULE module = LoadLibraryA(path.c_str());
    const auto check = module == nullptr
                           ? nullptr
                           : reinterpret_cast<OstrellCompatibilityCheckFn>(reinterpret_cast<void*>(
                                 GetProcAddress(module, "OstrellCompatibilityCheck")));
    if (check == nullptr) {
        std::fprintf(stderr, "cannot ask %s (error %lu)\n", path.c_str(), GetLastError());
        return 2;
    }
    CompatibilityFlags flags = 0xFFFFFFFFu;
    Trail trail = {};
    int result = 0;
    {
        const wine_tests::StandIn standIn(module, packages);
        if (!standIn.Patched()) {
            std::fprintf(stderr, "%s\n", standIn.Error().c_str());
            return 2;
        }
        result = RecordOneCall(module, check, &flags, &trail);
    }
    if (json) {
        PrintTrailJson(path.c_str(), &trail, flags, result);
    } else {
        PrintTrail(path.c_str(), &trail, flags, result);
    }
    return result == 1 ? 0 : 1;
}
