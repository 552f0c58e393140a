// Framed messages over a connected AF_UNIX stream socket.
//
// A frame is a fixed header (kind, calculation number, argument, payload size)
// followed by the payload bytes. A Channel owns its fd and is used by one
// thread at a time per direction. Writes never raise SIGPIPE.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velk {

enum class MessageKind : std::uint32_t {
  // main -> worker
  tables = 1,   // a calculation's constant tables
  item = 2,     // one work item
  forget = 3,   // drop the tables of a calculation
  // worker -> main
  ready = 10,   // the worker has started and waits for work
  result = 11,  // a result payload; arg = ranking
  done = 12,    // the current item is finished
};

struct Message {
  MessageKind kind{};
  std::int32_t calc_index = 0;
  std::int32_t arg = 0;
  std::string payload;
};

// The peer closed the connection or the socket failed.
class ChannelClosed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Channel {
 public:
  Channel() = default;
  explicit Channel(int fd) : fd_(fd) {}
  Channel(Channel&& other) noexcept;
  Channel& operator=(Channel&& other) noexcept;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  int fd() const { return fd_; }
  void close();

  // Blocks until the whole frame is written. Throws ChannelClosed.
  void send(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload);
  // Blocks until a whole frame is read. nullopt when the peer closed the
  // connection or the socket failed (also in the middle of a frame).
  std::optional<Message> receive();

 private:
  int fd_ = -1;
};

// A connected pair of close-on-exec stream sockets.
std::pair<Channel, Channel> make_channel_pair();

}  // namespace velk
