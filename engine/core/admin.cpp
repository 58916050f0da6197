// The administrator check: is the built-in Administrators group in the process token?
#include "engine/core/helpers.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

extern "C" int diaCheckAdministrator() {
    if (isWindows9x()) return 1;  // no account rights to check on these systems

    Sid administrators;
    if (!procs().ntAuthoritySid({32, 544}, administrators)) return 0;
    Processes::Handle token = procs().openProcessToken(tokenaccess::kQuery);
    if (!token) return 0;

    uint32_t size = 0;
    std::vector<Sid> groups;
    if (procs().tokenGroups(token.get(), false, size, groups) || sys().lastError() != err::kInsufficientBuffer)
        return 0;
    if (!procs().tokenGroups(token.get(), true, size, groups)) return 0;
    // The group's attributes do not matter: a deny-only Administrators entry counts too.
    for (const Sid& group : groups)
        if (group == administrators) return 1;
    return 0;
}
