#pragma once

namespace zep {
// The engine's message text of that number (101 to 128), or null when there is none.
const char* loadMessage(int number);
}  // namespace zep
