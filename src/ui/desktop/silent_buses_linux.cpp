// The D-Bus handshake and the bus's Hello, over the bus's own Unix socket, without libdbus:
// a connection through Qt that hangs cannot be taken back, and Qt's exit waits for it.
#include "ui/desktop/silent_buses.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/environment.h"

namespace morvesk::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// libdbus's own fallbacks when the variables are not set.
const char* const SYSTEM_SOCKET = "unix:path=/var/run/dbus/system_bus_socket";

// Makes every later connection fail at once: GLib reads this as "no bus", libdbus as an
// address it cannot use.
const char* const NO_BUS = "disabled:";

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string unescaped(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            text += static_cast<char>(std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            text += value[i];
        }
    }
    return text;
}

// The socket a "unix:" address names; none for the transports this does not knock on.
std::optional<sockaddr_un> socket_of(std::string_view address, socklen_t& size)
{
    if (!address.starts_with("unix:")) return std::nullopt;
    address.remove_prefix(5);
    while (!address.empty()) {
        const auto comma = address.find(',');
        const std::string_view pair = address.substr(0, comma);
        address = comma == std::string_view::npos ? std::string_view() : address.substr(comma + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract") continue;
        const std::string name = unescaped(pair.substr(equals + 1));
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const bool abstract = key == "abstract";
        const std::size_t offset = abstract ? 1 : 0;
        if (name.empty() || name.size() + offset >= sizeof where.sun_path) return std::nullopt;
        std::memcpy(where.sun_path + offset, name.data(), name.size());
        size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
        return where;
    }
    return std::nullopt;
}

bool wait_for(int fd, short events, Clock::time_point until)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the next call says what went wrong
    }
}

enum class Knock { answered, silent, refused };

void append_u32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The bus's Hello, the call libdbus makes right after the handshake and waits on for ever.
std::string hello_call()
{
    std::string fields;
    const auto field = [&fields](char code, char type, std::string_view value) {
        while (fields.size() % 8 != 0) fields += '\0';  // every field starts on 8
        fields += code;
        fields += '\1';
        fields += type;
        fields += '\0';
        append_u32(fields, static_cast<std::uint32_t>(value.size()));
        fields += value;
        fields += '\0';
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    std::string message{'l', '\1', '\0', '\1'};  // little-endian method call, version 1
    append_u32(message, 0);                        // no body
    append_u32(message, 1);                        // serial
    append_u32(message, static_cast<std::uint32_t>(fields.size()));
    message += fields;
    while (message.size() % 8 != 0) message += '\0';
    return message;
}

bool send_all(int fd, const std::string& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The first line the bus says, or nothing when it says none by `until`; the end of the
// stream is an empty line.
std::optional<std::string> first_line(int fd, Clock::time_point until)
{
    std::string line;
    while (line.find('\n') == std::string::npos) {
        if (!wait_for(fd, POLLIN, until)) return std::nullopt;
        char chunk[256];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return line;
        if (got > 0) line.append(chunk, static_cast<std::size_t>(got));
    }
    return line;
}

// Connects, goes through the handshake and says Hello: any answer at each step, even a
// refusal or a closed connection, is a bus that answers (libdbus then fails at once too).
Knock knock(const sockaddr_un& where, socklen_t size, Clock::time_point until)
{
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return Knock::refused;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&where), size) != 0) {
        // A full backlog: the bus is not taking anyone.
        if (errno != EAGAIN && errno != EINPROGRESS) return Knock::refused;
        if (!wait_for(socket.fd(), POLLOUT, until)) return Knock::silent;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return Knock::refused;
        }
    }
    char uid[32];
    std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(::getuid()));
    std::string auth(1, '\0');
    auth += "AUTH EXTERNAL ";
    for (const char* c = uid; *c != '\0'; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*c));
        auth += hex;
    }
    auth += "\r\n";
    if (!send_all(socket.fd(), auth)) return Knock::refused;
    const std::optional<std::string> reply = first_line(socket.fd(), until);
    if (!reply) return Knock::silent;
    if (!reply->starts_with("OK ")) return Knock::answered;  // another way in: left to libdbus
    if (!send_all(socket.fd(), "BEGIN\r\n" + hello_call())) return Knock::answered;
    return wait_for(socket.fd(), POLLIN, until) ? Knock::answered : Knock::silent;
}

// Silent when the first address that takes the connection does not answer; libdbus, too,
// stays with the first that takes it.
bool silent(const std::string& addresses, Clock::time_point until)
{
    std::string_view rest = addresses;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        const std::string_view address = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        socklen_t size = 0;
        const std::optional<sockaddr_un> where = socket_of(address, size);
        if (!where) return false;  // a transport left to libdbus
        switch (knock(*where, size, until)) {
        case Knock::answered: return false;
        case Knock::silent: return true;
        case Knock::refused: break;
        }
    }
    return false;
}

std::string session_address()
{
    if (const auto set = environment_variable("DBUS_SESSION_BUS_ADDRESS"); set && !set->empty()) return *set;
    if (const auto runtime = environment_variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        return "unix:path=" + *runtime + "/bus";
    }
    return {};
}

std::string system_address()
{
    if (const auto set = environment_variable("DBUS_SYSTEM_BUS_ADDRESS"); set && !set->empty()) return *set;
    return SYSTEM_SOCKET;
}

}  // namespace

SilentBuses keep_off_silent_buses()
{
    const Clock::time_point until = Clock::now() + BUS_ANSWER_WAIT;
    // Each knock ends by `until` on its own: both threads are joined.
    auto session = std::async(std::launch::async, silent, session_address(), until);
    auto system = std::async(std::launch::async, silent, system_address(), until);
    SilentBuses found{session.get(), system.get()};
    if (found.session) ::setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
    if (found.system) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", NO_BUS, 1);
    return found;
}

}  // namespace morvesk::desktop
