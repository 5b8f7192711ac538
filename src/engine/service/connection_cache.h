#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/service/curl_handle.h"

namespace morvesk::http {

// The connections of one run, kept between its exchanges: the next request to a host
// reuses its connection and TLS session, and a connection that must be new finds the
// certificate store already read. Nothing else is kept (no cookies, no other state), and
// everything goes when the cache does. Safe to share between threads; each exchange
// leases a handle of its own.
class ConnectionCache {
public:
    ConnectionCache() = default;
    ConnectionCache(const ConnectionCache&) = delete;
    ConnectionCache& operator=(const ConnectionCache&) = delete;

    // A handle with every option reset, returned to the cache when the lease ends.
    class Lease {
    public:
        // Without a cache the handle is the exchange's own, and so are its connections.
        Lease(ConnectionCache* cache, CurlEasy easy) : cache_(cache), easy_(std::move(easy)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        CURL* get() const { return easy_.get(); }
        explicit operator bool() const { return static_cast<bool>(easy_); }

    private:
        ConnectionCache* cache_;
        CurlEasy easy_;
    };

    Lease lease();
    // From the cache when there is one, else a handle for one exchange.
    static Lease lease_from(ConnectionCache* cache);

private:
    std::mutex mutex_;
    std::vector<CurlEasy> idle_;
};

}  // namespace morvesk::http
