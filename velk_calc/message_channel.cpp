/*
 * Turns a message into a fixed header plus payload on the socket, and back again. Both directions
 * go through loops that hide short transfers, so a caller gets a whole frame or a failure. The
 * header travels as the raw bytes of a struct, so both ends need the same field layout and byte
 * order.
 */
#include "velk_calc/message_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velk {
namespace {

// Four 4-byte fields put size at offset 16, so reserved stands where padding would otherwise be
// and the header is 24 bytes.
struct FrameHeader {
  std::uint32_t kind;
  std::int32_t calc_index;
  std::int32_t arg;
  std::uint32_t reserved;
  std::uint64_t size;
};

// False when the peer is gone.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// False on end of stream or error.
bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed, even when part of the frame has arrived. An empty payload skips
    // the loop and succeeds without waiting.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The source is left at -1, so its destructor does not close the same descriptor again.
Channel::Channel(Channel&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Channel::~Channel() { close(); }

void Channel::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Channel::send(MessageKind kind, std::int32_t calc_index, std::int32_t arg, std::string_view payload) {
  FrameHeader header{static_cast<std::uint32_t>(kind), calc_index, arg, 0, payload.size()};
  if (!write_all(fd_, reinterpret_cast<const char*>(&header), sizeof header) ||
      !write_all(fd_, payload.data(), payload.size())) {
    throw ChannelClosed("channel closed while sending");
  }
}

std::optional<Message> Channel::receive() {
  FrameHeader header{};
  if (!read_all(fd_, reinterpret_cast<char*>(&header), sizeof header)) return std::nullopt;
  Message message{static_cast<MessageKind>(header.kind), header.calc_index, header.arg, {}};
  message.payload.resize(header.size);
  if (!read_all(fd_, message.payload.data(), message.payload.size())) return std::nullopt;
  return message;
}

std::pair<Channel, Channel> make_channel_pair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  return {Channel(fds[0]), Channel(fds[1])};
}

}  // namespace velk
