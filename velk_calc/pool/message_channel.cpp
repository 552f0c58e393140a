/*
 * Turns messages into size-prefixed frames on a byte stream and back. Outgoing frames collect in
 * one string, which flush writes and empties; incoming bytes land in a fixed buffer where two
 * offsets mark the unread part. receive takes the header and whatever payload is there from that
 * buffer, then reads the rest straight from the socket. After each successful receive the read
 * offset stands at the start of the next frame.
 */
#include "message_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform.h"

namespace velk {
namespace {

// Four 4-byte fields put size at offset 16, so the header takes 24 bytes without padding. It
// travels in host byte order, as both ends are on one machine.
struct FrameHeader {
  std::uint32_t kind;
  std::int32_t calc_index;
  std::int32_t arg;
  std::uint32_t reserved;
  std::uint64_t size;
};

// Larger payloads are read straight into the message.
constexpr std::size_t kReadAhead = 64 * 1024;

// False on end of stream or error.
bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t n = platform::receive_some(fd, data, size, true);
    if (n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

FrameHeader header_at(const char* data) {
  FrameHeader header{};
  // Payloads of varying length can leave a header at an unaligned address, so it is copied out
  // rather than read through a cast pointer.
  std::memcpy(&header, data, sizeof header);
  return header;
}

}  // namespace

Channel::Channel(Channel&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      out_(std::move(other.out_)),
      in_(std::move(other.in_)),
      in_begin_(std::exchange(other.in_begin_, 0)),
      in_end_(std::exchange(other.in_end_, 0)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    out_ = std::move(other.out_);
    in_ = std::move(other.in_);
    in_begin_ = std::exchange(other.in_begin_, 0);
    in_end_ = std::exchange(other.in_end_, 0);
  }
  return *this;
}

Channel::~Channel() { close(); }

void Channel::close() {
  if (fd_ >= 0) platform::close_handle(fd_);
  fd_ = -1;
  out_.clear();
  in_begin_ = in_end_ = 0;
}

void Channel::queue(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload) {
  const FrameHeader header{static_cast<std::uint32_t>(kind), calc_index, arg, 0, payload.size()};
  out_.append(reinterpret_cast<const char*>(&header), sizeof header);
  out_.append(payload);
}

void Channel::flush() {
  if (out_.empty()) return;
  const bool written = platform::send_all(fd_, out_.data(), out_.size());
  // Emptied also after a failed write, so a later flush doesn't send the same frames again.
  out_.clear();
  if (!written) throw ChannelClosed("channel closed while sending");
}

void Channel::send(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload) {
  queue(kind, calc_index, arg, payload);
  flush();
}

void Channel::compact() {
  if (!in_) in_ = std::make_unique<char[]>(kReadAhead);
  std::memmove(in_.get(), in_.get() + in_begin_, in_end_ - in_begin_);
  in_end_ -= in_begin_;
  in_begin_ = 0;
}

bool Channel::buffer_at_least(std::size_t size) {
  // size must not exceed kReadAhead, the most the loop below can gather.
  if (in_end_ - in_begin_ >= size) return true;
  compact();
  while (in_end_ < size) {
    const std::size_t n =
        platform::receive_some(fd_, in_.get() + in_end_, kReadAhead - in_end_, true);
    if (n == 0) return false;
    in_end_ += n;
  }
  return true;
}

std::optional<Message> Channel::receive() {
  if (!buffer_at_least(sizeof(FrameHeader))) return std::nullopt;
  const FrameHeader header = header_at(in_.get() + in_begin_);
  in_begin_ += sizeof header;
  Message message{static_cast<MessageKind>(header.kind), header.calc_index, header.arg, {}};
  message.payload.resize(header.size);
  // With a payload of 100000 bytes and 65512 buffered, those are copied and the other 34488 are
  // read directly. A direct read happens only once the buffer is used up, which keeps the stream
  // in order.
  const std::size_t buffered = std::min<std::size_t>(header.size, in_end_ - in_begin_);
  std::memcpy(message.payload.data(), in_.get() + in_begin_, buffered);
  in_begin_ += buffered;
  if (!read_all(fd_, message.payload.data() + buffered, message.payload.size() - buffered)) return std::nullopt;
  return message;
}

bool Channel::has_buffered_message() const {
  const std::size_t unread = in_end_ - in_begin_;
  if (unread < sizeof(FrameHeader)) return false;
  // Subtracting the header avoids an overflow that adding it to a huge size could cause. A payload
  // above 65536 - 24 = 65512 bytes never fits, so its frame doesn't count as buffered.
  return unread - sizeof(FrameHeader) >= header_at(in_.get() + in_begin_).size;
}

bool Channel::message_waiting() {
  if (has_buffered_message()) return true;
  compact();
  in_end_ += platform::receive_some(fd_, in_.get() + in_end_, kReadAhead - in_end_, false);
  return has_buffered_message();
}

std::pair<Channel, Channel> make_channel_pair() {
  const auto [first, second] = platform::socket_pair();
  return {Channel(first), Channel(second)};
}

}  // namespace velk
