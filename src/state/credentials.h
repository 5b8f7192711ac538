#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "engine/result.h"

class QObject;

namespace morvesk::state {

// The API key lives in the desktop's credential store (the Secret Service on Linux) and
// never in a file. The store answers through Qt's event loop, so every call needs a
// QCoreApplication and must run on its thread. A store that does not answer within
// STORE_WAIT is given up on, and later calls fail at once until it has answered, so a
// hung store cannot hold anything. No plaintext fallback is ever used.

inline constexpr std::string_view CREDENTIAL_SERVICE = "Morvesk Music Generator";
inline constexpr std::string_view API_KEY_ENTRY = "api_key";
// Where set (by tests), the entry used in place of API_KEY_ENTRY in Windows' store.
inline constexpr const char* TEST_CREDENTIAL_ENTRY_VARIABLE = "MORVESK_TEST_CREDENTIAL_ENTRY";
inline constexpr std::chrono::milliseconds STORE_WAIT = std::chrono::seconds(10);

// Called once with the stored key; when the store has none or cannot be reached, with the
// "api_key" member of the settings file that earlier versions wrote; else with "".
using KeyLoaded = std::function<void(const std::string& key)>;
// Called once: whether the store kept the key, and if not, why.
using KeySaved = std::function<void(const Status& saved)>;

// Both return at once and answer later through the event loop, never inside the call
// (without an application object there is no store to ask: they answer at once).
// Nothing is called once `context` is gone.
void load_api_key_async(QObject* context, KeyLoaded done,
                        std::chrono::milliseconds wait = STORE_WAIT);
void save_api_key_async(const std::string& key, QObject* context, KeySaved done,
                        std::chrono::milliseconds wait = STORE_WAIT);

// Blocking forms for programs without a window: they wait on a local event loop that
// takes no user input.
std::string load_api_key();
// Fails when no store is available, it is locked or it refused; the caller then keeps
// the key for this session only.
Status save_api_key(const std::string& key);

}  // namespace morvesk::state
