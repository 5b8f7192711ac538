#pragma once

#include <string>
#include <system_error>

namespace morvesk {

// The Spanish text of a file-system error for a log line: the common failures a user can
// act on (full disk, permissions, a missing folder …) in Spanish, the system's own text
// for the rare rest.
std::string system_error_text(std::error_code error);

// Why files::append_locked failed: what it refuses to write into (a link, a file with
// other names, anything but a regular file) reads as "no es un archivo corriente".
std::string append_error_text(std::error_code error);

}  // namespace morvesk
