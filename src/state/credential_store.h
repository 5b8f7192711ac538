#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <QString>

class QObject;

// The operating system's credential store, one leaf per platform. Both calls need a
// QCoreApplication and answer once, later, on context's thread (never inside the call),
// and not at all once `context` is gone.
namespace morvesk::state::credential_store {

// ok: the store answered without error; text: what it read (empty when it has nothing).
using Answer = std::function<void(bool ok, const QString& text)>;

void read_key(QObject* context, std::chrono::milliseconds wait, Answer answer);
void write_key(const std::string& key, QObject* context, std::chrono::milliseconds wait, Answer answer);

}  // namespace morvesk::state::credential_store
