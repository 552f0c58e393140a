/*
 * Runs one blocking libcurl transfer per call and returns the status with the collected body. GET
 * and POST share one function that sets up a fresh handle, lets a callback gather the body up to
 * the limit, and turns transfer failures into exceptions. The strings, header list and body buffer
 * given to curl must stay alive until the transfer ends.
 */
#include "http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace velk {
namespace {

struct Body {
  std::string text;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  Body& body = *static_cast<Body*>(user);
  const std::size_t bytes = size * count;
  // A body of exactly limit bytes still passes; the chunk that would go beyond it is dropped
  // whole.
  if (body.text.size() + bytes > body.limit) {
    body.too_large = true;
    return 0;  // curl stops with CURLE_WRITE_ERROR
  }
  body.text.append(data, bytes);
  return bytes;
}

HttpResponse perform(const std::string& url, const std::string* post_body,
                     const std::vector<std::string>& headers, const HttpLimits& limits) {
  static std::once_flag global_init;
  // Global set-up has to finish before the first handle is made, and call_once makes concurrent
  // first callers wait for it.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw HttpError("curl_easy_init failed");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(nullptr, &curl_slist_free_all);
  for (const std::string& line : headers) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) throw HttpError("curl_slist_append failed");
    // Appending to a non-empty list returns the same head. Without the release, reset would free
    // the list that was just grown. If the append fails, the old list is still owned and gets
    // freed.
    header_list.release();
    header_list.reset(grown);
  }

  Body body;
  body.limit = limits.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.total_timeout_seconds);
  // This stops a transfer whose announced length is too big; on_data counts the bytes when no
  // length is announced.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // safe off the main thread
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "orlimar");
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (post_body != nullptr) {
    // Curl keeps only the pointer, not a copy. The explicit size lets a body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
  }

  const CURLcode code = curl_easy_perform(h);
  // Tested before the general error, because a stop by on_data would otherwise be reported as a
  // mere write error.
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw HttpError(fmt::format("{}: the response is larger than {} bytes", url, limits.max_body_bytes));
  }
  if (code != CURLE_OK) {
    throw HttpError(fmt::format("{}: {}", url, error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(body.text);
  return response;
}

}  // namespace

HttpResponse http_get(const std::string& url, const HttpLimits& limits) {
  return perform(url, nullptr, {}, limits);
}

HttpResponse http_post(const std::string& url, const std::string& body,
                       const std::vector<std::string>& headers, const HttpLimits& limits) {
  // The body pointer is non-null even for an empty body, so the request is still a POST.
  return perform(url, &body, headers, limits);
}

}  // namespace velk
