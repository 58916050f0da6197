#pragma once
// The manifest of a run ("zepmanifest.json"), for scripts: UTF-8 JSON with a schema version.
#include <string>

#include "engine/report/run_record.h"

namespace zep::report {

// Raised when a field is added, renamed or changes its meaning.
constexpr int kManifestSchemaVersion = 1;

std::string manifestJson(const RunRecord& run);

}  // namespace zep::report
