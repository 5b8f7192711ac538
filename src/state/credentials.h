#pragma once

#include <string>
#include <string_view>

namespace morvesk::state {

// The API key lives in the desktop's credential store (the Secret Service on Linux) and
// never in a file. Both calls wait for the store on a local event loop: they need a
// QCoreApplication, must run on its thread, and give up after STORE_WAIT_SECONDS so a hung
// store cannot freeze the window. No plaintext fallback is ever used.

inline constexpr std::string_view CREDENTIAL_SERVICE = "Morvesk Music Generator";
inline constexpr std::string_view API_KEY_ENTRY = "api_key";
inline constexpr int STORE_WAIT_SECONDS = 10;

// The stored key; when the store has none or cannot be reached, the "api_key" member of the
// settings file that earlier versions wrote; else "".
std::string load_api_key();

// Stores the key, replacing the previous one. False when no store is available, it is
// locked or it refused; the caller then keeps the key for this session only.
bool save_api_key(const std::string& key);

}  // namespace morvesk::state
