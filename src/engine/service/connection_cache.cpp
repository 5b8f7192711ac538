#include "engine/service/connection_cache.h"

namespace morvesk::http {

ConnectionCache::Lease::~Lease()
{
    if (!easy_ || cache_ == nullptr) return;
    // Options point into the finished exchange's frame; the connections stay.
    curl_easy_reset(easy_.get());
    try {
        const std::lock_guard lock(cache_->mutex_);
        cache_->idle_.push_back(std::move(easy_));
    } catch (...) {
        // Not kept: the handle and its connections close here.
    }
}

ConnectionCache::Lease ConnectionCache::lease()
{
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            CurlEasy easy = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(easy));
        }
    }
    // One handle per exchange running at once; each keeps its own connections and its
    // own copy of the certificate store.
    return Lease(this, CurlEasy(curl_easy_init()));
}

ConnectionCache::Lease ConnectionCache::lease_from(ConnectionCache* cache)
{
    return cache != nullptr ? cache->lease() : Lease(nullptr, CurlEasy(curl_easy_init()));
}

}  // namespace morvesk::http
