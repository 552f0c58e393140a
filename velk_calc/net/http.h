// Plain HTTP(S) requests over libcurl with hard limits, for the update check
// and the error reports. Only http and https are spoken, redirects included.
//
// Errors: HttpError with curl's text (no connection, timeout, body too large).
// The status of a response is not an error. Threads: any thread; each call
// uses its own handle.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk {

class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpLimits {
  long connect_timeout_seconds = 10;
  long total_timeout_seconds = 30;
  std::size_t max_body_bytes = 2u << 20;
  long max_redirects = 5;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

HttpResponse http_get(const std::string& url, const HttpLimits& limits = {});
// POST `body` with the given header lines ("Content-Type: application/json").
HttpResponse http_post(const std::string& url, const std::string& body,
                       const std::vector<std::string>& headers, const HttpLimits& limits = {});

}  // namespace velk
