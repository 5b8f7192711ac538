/*
 * Gives libcurl's easy handles and string lists owning pointer types, so that an early return
 * frees them.
 */
#pragma once

#include <memory>

#include <curl/curl.h>

namespace morvesk::http {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// Frees the whole list from its head, so one pointer owns all of its nodes.
struct CurlSlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistCleanup>;

}  // namespace morvesk::http
