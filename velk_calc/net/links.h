// The way out of the program to web pages, and the credits box's text.
//
// Every address handed to the browser goes through open_web_address(): the
// addresses come from the configuration file and from a downloaded page, which
// other programs may have written, so only http and https addresses with a
// host are opened; anything else (file:, javascript:, a bare path, a text with
// spaces or control characters) is refused with a warning line.
//
// Threads: any thread; the opener is called on the caller's thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velk {

// "http://" or "https://" (either case), a non-empty host, and no blank or
// control character anywhere.
bool is_browser_address(std::string_view address);

// Calls `open` with the address when is_browser_address(); otherwise writes
// the warning line and returns false without calling it.
bool open_web_address(const std::string& address, const std::function<void(const std::string&)>& open);

// The usage notes beside the program (a folder or a document), opened with the
// desktop's default handler.
inline constexpr std::string_view usage_notes_entry = "使用说明";

inline constexpr std::string_view credits_title = "제작자 크레딧";

// Five lines "role=names" (overall maker, images and graphics, job and buffer
// database, server provision, other advice), an empty line, and where to
// report errors.
std::string credits_text();

}  // namespace velk
