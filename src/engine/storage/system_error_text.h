#pragma once

#include <string>
#include <system_error>

namespace morvesk {

// The Spanish text of a file-system error for a log line: the common failures a user can
// act on (full disk, permissions, a missing folder …) in Spanish, the system's own text
// for the rare rest.
std::string system_error_text(std::error_code error);

}  // namespace morvesk
