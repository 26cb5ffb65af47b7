#pragma once

#include "LinkedNames.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace swf {

// The linked names of a file's characters, by id: each id's names in the
// order the file gives them, each name once.
class NamesById {
public:
    void add(const LinkedName& linked) {
        std::vector<std::string>& names = byId_[linked.id];
        if (std::find(names.begin(), names.end(), linked.name) == names.end()) {
            names.push_back(linked.name);
        }
    }
    // Empty when the id has no name.
    const std::vector<std::string>& of(uint16_t id) const {
        static const std::vector<std::string> none;
        const auto found = byId_.find(id);
        return found == byId_.end() ? none : found->second;
    }
    bool empty() const { return byId_.empty(); }

private:
    std::unordered_map<uint16_t, std::vector<std::string>> byId_;
};

} // namespace swf
