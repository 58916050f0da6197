#pragma once
// The process environment.
#include <string>
#include <vector>

namespace zep {

class Environment {
public:
    virtual ~Environment() = default;
    virtual bool get(const std::string& name, std::string& value) = 0;
    virtual bool set(const std::string& name, const std::string& value) = 0;
    // ExpandEnvironmentStringsA: references to unset names and lone percent signs stay as
    // written. False when the platform cannot expand (the size request gives 0).
    virtual bool expand(const std::string& text, std::string& out) = 0;
    // The environment block as it was when the engine library was loaded, entry by entry
    // ("NAME=value"), in block order, including the "=C:=C:\dir" entries.
    virtual std::vector<std::string> initialBlock() = 0;
};

}  // namespace zep
