#include "state/credentials.h"

#include <utility>

#include <QCoreApplication>
#include <QEventLoop>

#include "state/credential_store.h"
#include "state/settings.h"

namespace morvesk::state {
namespace {

std::string legacy_api_key()
{
    const nlohmann::json settings = load_settings();
    const auto member = settings.find("api_key");
    // A member that is not a string counts as absent, since get would throw on it.
    if (member != settings.end() && member->is_string())
        return member->get<std::string>();
    return {};
}

// Without an application object there is no event loop to answer through.
bool has_event_loop()
{
    return QCoreApplication::instance() != nullptr;
}

}  // namespace

void load_api_key_async(QObject* context, KeyLoaded done, std::chrono::milliseconds wait)
{
    if (!has_event_loop()) {
        done(legacy_api_key());  // nothing to wait for, and no loop to answer through
        return;
    }
    credential_store::read_key(context, wait, [done = std::move(done)](const Result<QString>& read) {
        if (read) {
            std::string stored = read->toStdString();
            if (!stored.empty()) {
                done(stored);
                return;
            }
        }
        done(legacy_api_key());
    });
}

void save_api_key_async(const std::string& key, QObject* context, KeySaved done,
                        std::chrono::milliseconds wait)
{
    if (!has_event_loop()) {
        done(fail("sin bucle de eventos no hay almacén de credenciales"));
        return;
    }
    credential_store::write_key(key, context, wait, std::move(done));
}

namespace {

// Waits for one asynchronous call; user input stays out meanwhile.
template <class Value, class Call>
Value wait_for(Value unanswered, Call call)
{
    QEventLoop loop;
    Value result = std::move(unanswered);
    bool answered = false;
    call(&loop, [&](const Value& value) {
        result = value;
        answered = true;
        loop.quit();
    });
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

}  // namespace

std::string load_api_key()
{
    return wait_for<std::string>(
        {}, [](QObject* context, KeyLoaded done) { load_api_key_async(context, std::move(done)); });
}

Status save_api_key(const std::string& key)
{
    return wait_for<Status>(fail("el almacén de credenciales no respondió"), [&key](QObject* context, KeySaved done) {
        save_api_key_async(key, context, std::move(done));
    });
}

}  // namespace morvesk::state
