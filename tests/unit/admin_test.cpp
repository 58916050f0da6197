/*
 * Checks diaCheckAdministrator against the simulated process token: the answer is 1 when the
 * token's groups hold kAdministrators, 0 when they do not or when any of the four lookup calls
 * below fails, and 1 on the Windows 95 family, where there is no token to read.
 */
#include "support/sim_test.h"

using namespace zep;
using zep::sim::Recorded;

namespace {
const Sid kEveryone = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
const Sid kUsers = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x21, 2, 0, 0};
const Sid kAdministrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
}  // namespace

class AdminTest : public SimTest {};

TEST_F(AdminTest, AdministratorsInTheTokenCountsWhateverItsAttributes) {
    // The recorded token lists Administrators as a deny-only group, as under UAC.
    EXPECT_EQ(diaCheckAdministrator(), 1);
    // Without Administrators the answer drops to 0; adding it back in the middle of the list
    // restores 1, so its position does not matter.
    sim.tokenGroups = {kEveryone, kUsers};
    EXPECT_EQ(diaCheckAdministrator(), 0);
    sim.tokenGroups = {kUsers, kAdministrators, kEveryone};
    EXPECT_EQ(diaCheckAdministrator(), 1);
}

TEST_F(AdminTest, EveryFailureGivesZero) {
    for (const char* call : {"AllocateAndInitializeSid", "OpenProcessToken", "GetTokenInformation(size)",
                             "GetTokenInformation"}) {
        // Clearing first keeps the previous pass's failure from also applying, so only the named
        // call fails.
        sim.core.clearFailures();
        sim.core.fail(call, err::kAccessDenied);
        EXPECT_EQ(diaCheckAdministrator(), 0) << call;
    }
}

TEST(AdminCheck, SkippedOnTheWindows95Family) {
    for (Recorded system : {Recorded::Win95, Recorded::Win98SE, Recorded::WinME}) {
        sim::SimPlatform machine(system);
        machine.tokenGroups.clear();
        // Empty groups and a failing OpenProcessToken still give 1 on these systems.
        machine.core.fail("OpenProcessToken", err::kCallNotImplemented);
        ScopedPlatform scoped(machine.platform());
        EXPECT_EQ(diaCheckAdministrator(), 1);
    }
}
