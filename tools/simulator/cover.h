#pragma once

#include <cstdint>
#include <string>

namespace morvesk::sim {

// A small PNG of one colour picked by `number`, so that each version has its own cover.
std::string cover_png(std::uint64_t number);

// Where a version's cover is served: /image/<task>/<n>.png
std::string cover_path(const std::string& task_id, int version);

}  // namespace morvesk::sim
