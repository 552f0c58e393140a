/*
 * Checks an address as plain text, without resolving or contacting anything, and passes an
 * accepted one unchanged to the caller's opener. A refused address reaches only the log, shortened
 * and with its control characters replaced.
 */
#include "links.h"

#include <cctype>

#include "common.h"

namespace velk {
namespace {

// The address as a log line may show it: control characters become '?'.
std::string printable(std::string_view text) {
  std::string out(text.substr(0, 300));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace

bool is_browser_address(std::string_view address) {
  // Bytes above 0x7f pass, so unescaped UTF-8 in an address is accepted.
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = address.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Anything up to the last '@' is user information: "user@host:80" leaves "host:80". The port
  // stays attached, which is why a leading ':' below means that the host is empty.
  const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos
                                                     ? 0
                                                     : authority.rfind('@') + 1);
  return !host.empty() && host.front() != ':';
}

bool open_web_address(const std::string& address, const std::function<void(const std::string&)>& open) {
  if (!is_browser_address(address)) {
    LOG_WARNING("refused to open the address \"{}\": only http and https addresses are opened", printable(address));
    return false;
  }
  LOG_INFO("opening {} in the web browser", address);
  // True means that the address was accepted; it is returned even when no opener is set.
  if (open) open(address);
  return true;
}

std::string credits_text() {
  return "总制作=orlimar 开发组\n"
         "图片与美工=orlimar 开发组\n"
         "职业与奶系数据库=orlimar 开发组\n"
         "服务器提供=orlimar 开发组\n"
         "其他建议=orlimar 的用户们\n"
         "\n"
         "发现错误请在博客文章下留言，或在社区论坛私信 orlimar 开发组";
}

}  // namespace velk
