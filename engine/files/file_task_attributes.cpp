#include "engine/files/file_task_attributes.h"

#include <tinyxml.h>

#include "engine/core/helpers.h"

namespace zep {
namespace {

constexpr uint32_t kBytesPerMegabyte = 1048576;

bool isTrue(const char* value) { return value && equalsIgnoringCase(value, "true"); }

uint32_t leadingIntegerOf(const char* value) { return value ? leadingInteger(value) : 0; }

}  // namespace

FileTaskAttributes readFileTaskAttributes(const TiXmlElement& task, uint32_t configLimit) {
    FileTaskAttributes a;
    a.reg = task.Attribute("reg");
    a.path = task.Attribute("path");
    a.recursive = isTrue(task.Attribute("recursive"));
    a.checksums = isTrue(task.Attribute("checksums"));
    a.sizeLimit = leadingIntegerOf(task.Attribute("maxsize")) * kBytesPerMegabyte;
    a.noTruncate = isTrue(task.Attribute("notruncate")) && (configLimit != 0 || a.sizeLimit != 0);
    a.age = static_cast<int32_t>(leadingIntegerOf(task.Attribute("age")));
    return a;
}

uint32_t collectedCutSize(uint64_t size, uint32_t taskLimit, uint32_t configLimit, bool noTruncate) {
    if (noTruncate) return 0;
    if (taskLimit != 0 && size > taskLimit) return taskLimit;
    if (configLimit != 0 && size > configLimit) return configLimit;
    return 0;
}

}  // namespace zep
