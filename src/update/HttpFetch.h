#pragma once

// Fetching a small text over HTTP or HTTPS (libcurl underneath).

#include <chrono>
#include <cstddef>
#include <string>

namespace tessel {

struct FetchOptions {
    // The whole request, connection included, ends with a failure after this time.
    std::chrono::milliseconds timeout{10'000};
    // A larger answer is cut there and fails: a hostile server cannot fill memory.
    std::size_t maxBytes = 1024 * 1024;
};

// An address as it is fetched: one without "http://" or "https://" in front gets "http://".
std::string addressWithScheme(const std::string& address);

// The body of the answer at address, read to its first zero byte, when the status is 200 or 302; otherwise
// "Status:" followed by the status code. Fails (naming the address) when the address cannot be reached, the
// time runs out or the body is larger than the cap. Redirections are followed over HTTP(S) only.
std::string FetchText(const std::string& address, const FetchOptions& options = {});

}  // namespace tessel
