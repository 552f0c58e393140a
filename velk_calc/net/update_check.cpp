/*
 * Fetches a web page, picks the newest version, one download link and the update notes out of its
 * HTML with regular expressions, and asks the user whether to update. Data runs from the HTTP body
 * through parse_update_page into an UpdateInfo, which the start-up check compares with the running
 * version. Parsing helpers throw when something required is absent or malformed; the start-up
 * check catches that and logs it, so a failed check does not stop the program's start.
 */
#include "update_check.h"

// Must come before the include: it maps the unsuffixed pcre2 names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <memory>

#include "common.h"

namespace velk {
namespace {

// One compiled UTF-8 pattern and its matches.
class Regex {
 public:
  explicit Regex(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // With PCRE2_UTF the subject must be valid UTF-8 too. Otherwise matching returns a negative
    // code, which all() turns into an exception.
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                              &error, &offset, nullptr));
    if (!code_) {
      PCRE2_UCHAR text[256];
      pcre2_get_error_message(error, text, sizeof text);
      throw UpdateCheckError(fmt::format("bad pattern at {}: {}", offset, reinterpret_cast<char*>(text)));
    }
  }

  // Captures (0 = whole match) of every non-overlapping match from the start.
  std::vector<std::vector<std::string>> all(std::string_view subject, std::size_t max_matches = SIZE_MAX) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    std::vector<std::vector<std::string>> matches;
    PCRE2_SIZE start = 0;
    while (start <= subject.size() && matches.size() < max_matches) {
      const int count = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                    start, 0, data.get(), nullptr);
      if (count == PCRE2_ERROR_NOMATCH) break;
      if (count < 0) throw UpdateCheckError(fmt::format("pattern match failed ({})", count));
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
      std::vector<std::string> groups;
      // The count is the highest group that took part plus one, so trailing unused groups are
      // absent from the vector. The patterns below have no optional groups, so callers may index
      // theirs directly.
      for (int i = 0; i < count; ++i) {
        groups.emplace_back(ovector[2 * i] == PCRE2_UNSET
                                ? std::string()
                                : std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
      }
      matches.push_back(std::move(groups));
      // Every pattern here matches at least one character.
      start = std::max(ovector[1], ovector[0] + 1);
    }
    return matches;
  }

 private:
  struct Free {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  std::unique_ptr<pcre2_code, Free> code_;
};

// A run of digits and dots after "v"/"V", followed by blanks and a date.
const Regex& version_pattern() {
  // The lookarounds keep the letter and the date out of the match: "V4.10.2 1.2.3" yields
  // "4.10.2". The static is compiled on first use and then shared.
  static const Regex regex(R"((?<=[vV])[0-9.]+(?=\s+\d+\.\d+\.\d+))");
  return regex;
}
// Shortest runs: any text up to rel="nofollow">, then the link text on one line.
const Regex& link_pattern() {
  // Group 1 is the visible link text, not the href, and becomes the address that is opened; group
  // 2 is the passcode.
  static const Regex regex(R"(链接: <a(?s:.+?)rel="nofollow">(.+?)</a> 提取码: ([a-zA-Z0-9]+))");
  return regex;
}
const Regex& notes_pattern() {
  // Group 1 is the inside of the list, so the item pattern that runs on it can't pick up items
  // from elsewhere on the page.
  static const Regex regex(R"(更新公告</h1>\s*<ol>((?s:.+?))</ol>)");
  return regex;
}
const Regex& note_pattern() {
  static const Regex regex(R"(<li>(.+?)</li>)");
  return regex;
}

std::string python_pair_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> items;
  for (const auto& [link, code] : pairs) items.push_back(fmt::format("('{}', '{}')", link, code));
  return fmt::format("[{}]", fmt::join(items, ", "));
}

}  // namespace

std::vector<long long> version_to_version_int_list(std::string_view version) {
  std::vector<long long> numbers;
  std::size_t begin = 0;
  while (true) {
    const std::size_t dot = version.find('.', begin);
    const std::string_view part = version.substr(begin, dot == std::string_view::npos ? dot : dot - begin);
    long long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it can't use, so the end test rejects "1a". It
    // accepts a minus sign, hence the test for negatives. Empty pieces, as in "1..2" or "1.", and
    // numbers too big for long long throw as well.
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0) {
      throw UpdateCheckError(fmt::format("invalid literal for int() with base 10: '{}'", part));
    }
    numbers.push_back(value);
    if (dot == std::string_view::npos) return numbers;
    begin = dot + 1;
  }
}

std::string version_int_list_to_version(const std::vector<long long>& numbers) {
  return fmt::format("{}", fmt::join(numbers, "."));
}

bool need_update(std::string_view current_version, std::string_view latest_version) {
  // Vectors compare number by number, so 3.9 is older than 3.10, which a text comparison would get
  // wrong. A shorter list that is a prefix counts as older: 1.2 is below 1.2.0.
  return version_to_version_int_list(current_version) < version_to_version_int_list(latest_version);
}

UpdateInfo parse_update_page(std::string_view page, std::mt19937& random) {
  UpdateInfo info;
  std::vector<long long> latest;
  for (const auto& match : version_pattern().all(page)) {
    // The highest version wins wherever it stands on the page. The initial empty list is below any
    // parsed one, so it stays empty only when nothing matched.
    latest = std::max(latest, version_to_version_int_list(match[0]));
  }
  if (latest.empty()) throw UpdateCheckError("no version found on the page");
  // Rebuilt from the numbers, so leading zeros vanish: "1.02" becomes "1.2".
  info.latest_version = version_int_list_to_version(latest);

  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& match : link_pattern().all(page)) links.emplace_back(match[1], match[2]);
  if (links.empty()) throw UpdateCheckError("no download link found on the page");
  // Taking the first link after the shuffle picks one at random. The generator comes from the
  // caller, so a fixed seed gives a repeatable choice.
  std::shuffle(links.begin(), links.end(), random);
  info.netdisk_link = links.front().first;
  info.netdisk_passcode = links.front().second;

  const auto lists = notes_pattern().all(page, 1);
  if (lists.empty()) throw UpdateCheckError("no update notes list found on the page");
  std::vector<std::string> notes;
  // A list without matching items gives an empty message, not an error.
  for (const auto& match : note_pattern().all(lists.front()[1])) {
    notes.push_back(fmt::format("{}. {}", notes.size() + 1, match[1]));
  }
  info.update_message = fmt::format("{}", fmt::join(notes, "\n"));

  LOG_INFO("netdisk_address_matches={}, selected=({}, {})", python_pair_list(links), info.netdisk_link,
           info.netdisk_passcode);
  return info;
}

UpdateInfo get_update_info(const std::string& readme_page, const HttpLimits& limits) {
  const HttpResponse response = http_get(readme_page, limits);
  std::mt19937 random(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  return parse_update_page(response.body, random);
}

void check_update_on_start(const UpdateCheckOptions& options, const UpdateCheckUi& ui) {
  if (!options.enabled) {
    LOG_WARNING("启动时检查更新被禁用，若需启用请在config.toml中设置");
    return;
  }
  // The try also covers the version comparison and the ui callbacks, so a malformed
  // current_version ends in the same log line as a network failure.
  try {
    const UpdateInfo info = get_update_info(options.readme_page, options.limits);
    if (!need_update(options.current_version, info.latest_version)) {
      LOG_INFO("当前版本{}已是最新版本，无需更新", options.current_version);
      return;
    }
    LOG_INFO("当前版本为{}，已有最新版本{}，更新内容为{}", options.current_version, info.latest_version,
             info.update_message);
    const std::string question = fmt::format("当前版本为{}，已有最新版本{}. 你需要更新吗?\n{}",
                                             options.current_version, info.latest_version, info.update_message);
    // A missing ask callback counts as a refusal and leads to the hint about switching the check
    // off. After a yes, the page is opened before the passcode is shown.
    if (ui.ask && ui.ask("更新", question)) {
      if (ui.open_url) ui.open_url(info.netdisk_link);
      if (ui.inform) ui.inform("蓝奏云网盘提取码", fmt::format("蓝奏云网盘提取码为： {}", info.netdisk_passcode));
    } else if (ui.inform) {
      ui.inform("取消启动时自动检查更新方法",
                "如果想停留在当前版本，不想每次启动都弹出前面这个提醒更新的框框，可以前往config.toml，"
                "将check_update_on_start的值设为false即可");
    }
  } catch (const std::exception& error) {
    LOG_ERROR("更新版本失败, 错误为{}", error.what());
  }
}

}  // namespace velk
