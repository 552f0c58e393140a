// Test helper: a tiny HTTP/1.0 server on 127.0.0.1 (a free port) in its own
// thread. It records every request and answers with what `respond` gives.
// One connection at a time; each answer closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velk::testing {

struct HttpRequest {
  std::string method;
  std::string path;
  std::string head;  // request line and headers
  std::string body;
};

struct HttpAnswer {
  int status = 200;
  std::string body;
  // Pasted between two header lines, so every line in it must end with its own "\r\n".
  std::string extra_headers;  // "Location: ...\r\n"
};

class HttpTestServer {
 public:
  // The callback runs on the server thread, so whatever it captures must outlive the server and be
  // guarded if the test touches it too.
  explicit HttpTestServer(std::function<HttpAnswer(const HttpRequest&)> respond)
      : respond_(std::move(respond)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 at bind, which lets the system pick a free one; getsockname then reads
    // the choice back for url().
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("test server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and port are set, because serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpTestServer() {
    // An idle server sees the flag within one 50 ms poll. Joining before the close keeps the
    // thread from polling a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<HttpRequest> requests() const {
    // Returns a copy made under the lock, so a test can inspect it while the server goes on
    // recording.
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The timeout is what lets the loop look at stop_ again when no client comes.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    std::string data;
    char chunk[4096];
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    while (true) {
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          const std::size_t at = lower(data.substr(0, head_end)).find("content-length:");
          // Lowering changes no offsets, so the position found in the copy fits data. The header
          // name with its colon is 15 characters, and strtoul skips the blank after it.
          if (at != std::string::npos) wanted = std::strtoul(data.c_str() + at + 15, nullptr, 10);
        }
      }
      // The 4 is the blank line's "\r\n\r\n": with head_end 50 and a length of 10, the request is
      // complete at 64 bytes. Without a length header, wanted stays 0 and the head alone is
      // enough.
      if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
      const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
      // A client that closes or fails early is neither recorded nor answered.
      if (got <= 0) return;
      data.append(chunk, static_cast<std::size_t>(got));
    }
    HttpRequest request;
    request.head = data.substr(0, head_end);
    request.body = data.substr(head_end + 4, wanted);
    const std::size_t space = request.head.find(' ');
    request.method = request.head.substr(0, space);
    // Takes the text between the first two spaces: in "GET /a HTTP/1.0" they are at 3 and 6, which
    // leaves 2 characters, "/a".
    request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
    {
      // Recording comes before the answer, so a client that has its reply will find the request
      // listed. The lock ends with this block, so respond_ may itself call requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const HttpAnswer answer = respond_(request);
    const std::string reply = "HTTP/1.0 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                              std::to_string(answer.body.size()) + "\r\n" + answer.extra_headers +
                              "Connection: close\r\n\r\n" + answer.body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a closed client
      // into an error return instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  static std::string lower(std::string text) {
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  std::function<HttpAnswer(const HttpRequest&)> respond_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace velk::testing
