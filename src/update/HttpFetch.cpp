#include "update/HttpFetch.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

namespace {

struct EasyCloser {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCloser>;
using HeaderList = std::unique_ptr<curl_slist, ListCloser>;

// libcurl's process-wide set-up, done once before the first transfer of any thread and kept to the end.
void initialiseCurlOnce() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw Exception(std::string("Cannot set up the HTTP client: ") + curl_easy_strerror(result));
    }
}

bool acceptedStatus(long status) {
    return status == 200 || status == 302;
}

// What the body callback gathers, and why it stopped the transfer early.
struct Transfer {
    CURL* curl = nullptr;
    std::size_t maxBytes = 0;
    std::string body;
    bool endedAtZero = false;
    bool tooLarge = false;
    bool statusRefused = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!acceptedStatus(status)) {
        // Only the status is reported: its body is not read.
        transfer.statusRefused = true;
        return 0;
    }
    std::string_view chunk(data, bytes);
    const auto zero = chunk.find('\0');
    chunk = chunk.substr(0, zero);
    if (chunk.size() > transfer.maxBytes - transfer.body.size()) {
        transfer.body.append(chunk.substr(0, transfer.maxBytes - transfer.body.size()));
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(chunk);
    if (zero != std::string_view::npos) {
        transfer.endedAtZero = true;
        return 0;
    }
    return bytes;
}

template <typename Value>
void setOption(CURL* curl, CURLoption option, Value value) {
    if (const CURLcode rc = curl_easy_setopt(curl, option, value); rc != CURLE_OK) {
        throw Exception(std::string("Cannot set up the HTTP request: ") + curl_easy_strerror(rc));
    }
}

}  // namespace

std::string addressWithScheme(const std::string& address) {
    if (startsWithIgnoreCase(address, "http://") || startsWithIgnoreCase(address, "https://")) {
        return address;
    }
    return "http://" + address;
}

std::string FetchText(const std::string& address, const FetchOptions& options) {
    initialiseCurlOnce();
    const std::string url = addressWithScheme(address);
    EasyHandle curl(curl_easy_init());
    if (!curl) {
        throw Exception("Cannot set up the HTTP client for " + url);
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.maxBytes = options.maxBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    // Ask any cache on the way for a fresh copy: the list changes in place.
    HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (!headers) {
        throw Exception("Cannot set up the HTTP request for " + url);
    }

    CURL* h = curl.get();
    setOption(h, CURLOPT_URL, url.c_str());
    setOption(h, CURLOPT_ERRORBUFFER, errorText);
    // No other scheme (file, ftp…) may be reached, not even through a redirection.
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(h, CURLOPT_MAXREDIRS, 5L);
    setOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // Timeouts without signals: the automatic check runs on a thread of its own.
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_USERAGENT, "InetURL:/1.0");
    setOption(h, CURLOPT_HTTPHEADER, headers.get());
    setOption(h, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (transfer.tooLarge) {
        throw Exception(
            Format("The answer from %s is larger than %d bytes: it is no update list", url, options.maxBytes));
    }
    const bool stoppedOnPurpose = rc == CURLE_WRITE_ERROR && (transfer.endedAtZero || transfer.statusRefused);
    if (rc != CURLE_OK && !stoppedOnPurpose) {
        throw Exception(Format("Cannot fetch %s: %s", url, *errorText ? errorText : curl_easy_strerror(rc)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!acceptedStatus(status)) {
        return "Status:" + std::to_string(status);
    }
    return transfer.body;
}

}  // namespace tessel
