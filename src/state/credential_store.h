#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <QString>

#include "engine/result.h"

class QObject;

// The operating system's credential store, one leaf per platform. Both calls need a
// QCoreApplication and answer once, later, on context's thread (never inside the call),
// and not at all once `context` is gone.
namespace morvesk::state::credential_store {

// What the store read (empty when it has nothing), or why it could not answer.
using KeyRead = std::function<void(const Result<QString>& key)>;
using KeyWritten = std::function<void(const Status& written)>;

void read_key(QObject* context, std::chrono::milliseconds wait, KeyRead answer);
void write_key(const std::string& key, QObject* context, std::chrono::milliseconds wait, KeyWritten answer);

}  // namespace morvesk::state::credential_store
