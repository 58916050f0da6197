// The library's two functions. Nothing is printed: the print callback is kept but never needed.
#include "qzip/appender.h"
#include "qzip/open_archive.h"
#include "qzip/qzip_api.h"

extern "C" {

// A new session: an archive still open from the last one is closed.
int ZP_CALL ZpInit(ZpUserFunctions*) {
    qzip::OpenArchive::instance().close();
    return qzip::kOk;
}

int ZP_CALL ZpArchive(ZpCommand command, ZpOptions* options) {
    if (!command.zipPath || !command.files || command.fileCount < 1) return qzip::kBadParameters;
    int level = 6;
    if (options && options->level >= '0' && options->level <= '9') level = options->level - '0';
    for (int32_t i = 0; i < command.fileCount; ++i) {
        if (!command.files[i]) return qzip::kBadParameters;
        const int result = qzip::addToArchive(command.zipPath, command.files[i], level);
        if (result != qzip::kOk) return result;
    }
    return qzip::kOk;
}
}
