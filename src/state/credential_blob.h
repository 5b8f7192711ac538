#pragma once

#include <cstddef>

#include <QString>

namespace morvesk::state {

// The key held in a credential's bytes. The program writes UTF-8; a key stored by hand
// (Credential Manager, cmdkey /generic) is UTF-16LE. A key never holds a NUL, so a zero
// byte in a blob of even size tells the second kind.
QString key_from_credential_blob(const unsigned char* bytes, std::size_t size);

}  // namespace morvesk::state
