#include "system_requirement.h"

#include <gtest/gtest.h>

#include "calls_match.h"
#include "standin.h"

namespace {

struct VersionCase {
    bool queried;
    DWORD major, minor;
    WORD servicePack;
    bool supported;
};

// Windows 2000 with Service Pack 3 is the oldest system that passes.
constexpr VersionCase kVersionCases[] = {
    {false, 5, 1, 3, false},  // the query failed: whatever the record says
    {false, 10, 0, 0, false},       {true, 0, 0, 0, false},
    {true, 3, 51, 5, false},  // NT 3.51
    {true, 4, 0, 6, false},   // NT 4.0 SP6: no service pack makes a 4.x pass
    {true, 4, 10, 0, false},  // Windows 98
    {true, 4, 90, 0, false},  // Windows Me
    {true, 5, 0, 0, false},         {true, 5, 0, 2, false},  // Windows 2000 SP2
    {true, 5, 0, 3, true},                                   // Windows 2000 SP3
    {true, 5, 0, 4, true},          {true, 5, 0, 0xFFFF, true},
    {true, 5, 1, 0, true},  // XP without a service pack
    {true, 5, 2, 0, true},          {true, 5, 0xFFFFFFFF, 0, true},
    {true, 6, 0, 0, true},  // Vista without a service pack
    {true, 6, 1, 1, true},          {true, 10, 0, 0, true},
    {true, 0xFFFFFFFF, 0, 0, true},  // unsigned: a huge major is new, not negative
};

TEST(VersionDecision, FollowsTheTable) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(testing::Message() << "queried " << c.queried << ", " << c.major << "."
                                        << c.minor << " SP" << c.servicePack);
        EXPECT_EQ(ostrell::IsVersionSupported(c.queried, c.major, c.minor, c.servicePack),
                  c.supported);
    }
}

TEST(SystemSupported, AsksWithTheZeroedExtendedRecordOnce) {
    standin::Install({});
    EXPECT_TRUE(ostrell::IsSystemSupported());
    EXPECT_TRUE(CallsMatch({{.function = standin::Function::GetVersionExA,
                             .bufferSize = 156,
                             .bufferZeroed = true,
                             .result = TRUE}},
                           standin::Calls()));
}

TEST(SystemSupported, DecidesOnWhatTheQueryReports) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(testing::Message() << "queried " << c.queried << ", " << c.major << "."
                                        << c.minor << " SP" << c.servicePack);
        standin::Machine machine;
        machine.versionQueryFails = !c.queried;
        machine.major = c.major;
        machine.minor = c.minor;
        machine.servicePackMajor = c.servicePack;
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsSystemSupported(), c.supported);
    }
}

TEST(SystemSupported, IgnoresEditionPlatformAndBuild) {
    for (const DWORD platformId : {0u, 1u, 2u, 3u}) {
        for (const BYTE productType : {BYTE{1}, BYTE{2}, BYTE{3}}) {
            standin::Machine machine;
            machine.major = 5;
            machine.minor = 0;
            machine.servicePackMajor = 2;
            machine.platformId = platformId;
            machine.productType = productType;
            machine.build = 9999 + platformId;
            standin::Install(machine);
            EXPECT_FALSE(ostrell::IsSystemSupported());
            machine.servicePackMajor = 3;
            standin::Install(machine);
            EXPECT_TRUE(ostrell::IsSystemSupported());
        }
    }
}

}  // namespace
