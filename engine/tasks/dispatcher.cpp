// The task dispatcher: recognises a task element by its name and performs it.
#include "engine/core/helpers.h"
#include "engine/zep.h"

using namespace zep;

TiXmlElement* Cdiagcore::processTask(TiXmlNode* task, const char*) {
    auto* copy = task->Clone()->ToElement();
    setErrorMessage(copy, 111);
    return copy;
}
