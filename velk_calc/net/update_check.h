// The update check: reads the project's read-me page, finds the newest
// version, a download link with its extraction code and the update notes, and
// offers the update when the running version is older.
//
// check_update_on_start() runs on a background thread; it hands its question
// and boxes to the UpdateCheckUi callbacks, which the window runs on its own
// thread and answers. Every failure ends in the error line; nothing throws out
// of it. The page is fetched with HttpLimits (10 s connect, 30 s total, 2 MB).
//
// Errors: the parsing functions throw UpdateCheckError. Threads: any thread.
#pragma once

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http.h"

namespace velk {

class UpdateCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdateInfo {
  std::string latest_version;
  std::string netdisk_link;
  std::string netdisk_passcode;
  std::string update_message;
};

// "4.0.2" -> {4, 0, 2}; throws for an empty or non-decimal part ("4.0.").
std::vector<long long> version_to_version_int_list(std::string_view version);
std::string version_int_list_to_version(const std::vector<long long>& numbers);
// The current version's list is smaller (a prefix is smaller).
bool need_update(std::string_view current_version, std::string_view latest_version);

// Reads a downloaded page; `random` picks the offered link. Writes the
// "netdisk_address_matches=..." line. Throws UpdateCheckError.
UpdateInfo parse_update_page(std::string_view page, std::mt19937& random);

// Downloads `readme_page` (any status) and parses it. Throws HttpError or
// UpdateCheckError.
UpdateInfo get_update_info(const std::string& readme_page, const HttpLimits& limits = {});

struct UpdateCheckUi {
  // A yes/no question; true for yes.
  std::function<bool(const std::string& title, const std::string& text)> ask;
  std::function<void(const std::string& title, const std::string& text)> inform;
  // Opens an address in the default browser (the caller refuses non-http ones).
  std::function<void(const std::string& url)> open_url;
};

struct UpdateCheckOptions {
  bool enabled = true;       // check_update_on_start
  std::string readme_page;   // readme_page
  std::string current_version;
  HttpLimits limits;
};

void check_update_on_start(const UpdateCheckOptions& options, const UpdateCheckUi& ui);

}  // namespace velk
