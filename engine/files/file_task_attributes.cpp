/*
 * Reads a file task's attributes into one FileTaskAttributes and picks the size a collected file
 * is cut to. Flags accept "true" in any case. Numbers are first checked against the
 * configuration's rules; a refused number reads as 0, and its text goes into error.
 */
#include "engine/files/file_task_attributes.h"

#include <tinyxml.h>

#include "engine/core/config_numbers.h"
#include "engine/core/helpers.h"

namespace zep {
namespace {

bool isTrue(const char* value) { return value && equalsIgnoringCase(value, "true"); }

// Values outside their range are refused through the task's error and count as 0 meanwhile.
int64_t numberOf(const TiXmlElement& task, const char* attribute, std::string& error) {
    const char* value = task.Attribute(attribute);
    if (!value) return 0;
    // An empty text means the value is accepted. Only the first refusal is kept, so "maxsize" is
    // named before "age".
    const std::string refused = configNumberError(task, attribute);
    if (refused.empty()) return readConfigNumber(value);
    if (error.empty()) error = refused;
    return 0;
}

}  // namespace

FileTaskAttributes readFileTaskAttributes(const TiXmlElement& task, uint64_t configLimit) {
    FileTaskAttributes a;
    a.reg = task.Attribute("reg");
    a.path = task.Attribute("path");
    a.recursive = isTrue(task.Attribute("recursive"));
    a.checksums = isTrue(task.Attribute("checksums"));
    a.sizeLimit = static_cast<uint64_t>(numberOf(task, "maxsize", a.error)) * kBytesPerMegabyte;
    // With no limit from either side there is nothing to keep whole, so "notruncate" stays false.
    a.noTruncate = isTrue(task.Attribute("notruncate")) && (configLimit != 0 || a.sizeLimit != 0);
    a.age = static_cast<int32_t>(numberOf(task, "age", a.error));
    return a;
}

uint64_t collectedCutSize(uint64_t size, uint64_t taskLimit, uint64_t configLimit, bool noTruncate) {
    if (noTruncate) return 0;
    // Task limit 10, config limit 20: size 50 is cut to 10. With task limit 30, size 25 is cut to
    // 20.
    if (taskLimit != 0 && size > taskLimit) return taskLimit;
    if (configLimit != 0 && size > configLimit) return configLimit;
    return 0;
}

}  // namespace zep
