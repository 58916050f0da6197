/*
 * Holds the single TaskSettings instance, made on first use.
 */
#include "engine/tasks/settings.h"

namespace zep {

TaskSettings& taskSettings() {
    static TaskSettings settings;
    return settings;
}

}  // namespace zep
