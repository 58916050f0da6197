#pragma once
// The folder where the commands that run before their turn write their output files: a folder of
// the run's own inside the folder of the outputs, which no listing shows. At its turn each file is
// moved to its place, so that no task sees an output before the task that makes it has had its
// turn, as in a run of one command at a time.
#include <optional>
#include <string>

#include "engine/core/private_entries.h"

namespace zep {

class StagingFolder {
public:
    StagingFolder() = default;
    // Removes the folder, which holds nothing by then.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Where a command writes the file that belongs at finalPath until its turn: the file's name
    // in this folder, which is made new inside the folder of finalPath on the first call. Nothing
    // when it cannot be made, or finalPath lies in another folder than the first one's.
    std::optional<std::string> pathFor(const std::string& finalPath);

private:
    std::string parent_;  // the folder of the outputs, with its backslash; empty before the first call
    std::string path_;    // with its backslash; empty when it could not be made
    PrivateEntry unlisted_;
};

}  // namespace zep
