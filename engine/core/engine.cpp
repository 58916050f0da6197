// Construction and destruction of the engine object.
#include "engine/core/encoding.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

Cdiagcore::Cdiagcore(const char* configPath) {
    if (configPath) {
        configFile = configPath;
    } else {
        std::string program;
        // Without a given path, configFile names zepconfig.xml beside the program, its folder kept
        // with the backslash; it is left unchanged when the module path cannot be read.
        if (sys().mainModulePath(program)) configFile = program.substr(0, program.rfind('\\') + 1) + "zepconfig.xml";
    }
    xmlEncoding = encodingNameForCodePage(sys().ansiCodePage());
}

Cdiagcore::~Cdiagcore() = default;
