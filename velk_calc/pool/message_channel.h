// Framed messages over a connected AF_UNIX stream socket.
//
// A frame is a fixed header (kind, calculation number, argument, payload size)
// followed by the payload bytes. Frames can be queued and written together with
// one flush; received bytes are read ahead, so that a burst of small frames
// costs one system call on each side. A Channel owns its fd and its buffers and
// is used by one thread at a time per direction. Writes never raise SIGPIPE.
#pragma once

#include <cstdint>
#include <memory>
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
  done = 12,    // the oldest item not yet reported is finished; arg 1: it failed,
                // with the failure's text as payload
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

  // Appends a frame to the queued ones; nothing is written yet.
  void queue(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload);
  // Blocks until every queued frame is written. Throws ChannelClosed.
  void flush();
  bool has_queued() const { return !out_.empty(); }
  std::size_t queued_bytes() const { return out_.size(); }
  // queue() and flush().
  void send(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload);

  // Blocks until a whole frame is read. nullopt when the peer closed the
  // connection or the socket failed (also in the middle of a frame).
  std::optional<Message> receive();
  // Whether a whole frame has been read ahead: receive() returns it without
  // touching the socket (poll() on fd() doesn't see such frames).
  bool has_buffered_message() const;
  // Whether receive() would return a frame at once: reads ahead, without
  // waiting, what the socket holds. False also when the peer is gone.
  bool message_waiting();

 private:
  // False when the peer is gone before `size` unread bytes are buffered.
  bool buffer_at_least(std::size_t size);
  // Moves the unread bytes to the front of the read-ahead buffer.
  void compact();

  int fd_ = -1;
  std::string out_;
  std::unique_ptr<char[]> in_;  // read-ahead buffer of kReadAhead bytes, allocated on first use
  std::size_t in_begin_ = 0;    // unread bytes are [in_begin_, in_end_)
  std::size_t in_end_ = 0;
};

// A connected pair of close-on-exec stream sockets.
std::pair<Channel, Channel> make_channel_pair();

}  // namespace velk
