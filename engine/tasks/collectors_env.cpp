// The "EnvVars" task: the environment as it was when the engine library was loaded.
#include <tinyxml.h>

#include "engine/core/log_text.h"
#include "engine/tasks/collectors.h"
#include "platform/platform.h"

namespace zep {

// Entries beginning with "=" are the per-drive current directories, not variables.
OwnedElement collectEnvVars() {
    auto vars = std::make_unique<TiXmlElement>("EnvVars");
    for (const std::string& entry : env().initialBlock()) {
        if (entry.compare(0, 1, "=") == 0) continue;
        auto* var = new TiXmlElement("Var");
        var->LinkEndChild(new TiXmlText(escapeControlChars(entry.c_str())));
        vars->LinkEndChild(var);
    }
    return vars;
}

}  // namespace zep
