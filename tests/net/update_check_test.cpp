/*
 * Covers the update check from its parts up to whole runs: version comparison, then parsing of the
 * page in kPage, then complete calls of check_update_on_start against a local HTTP server. The
 * page is the common input, and the failure tests cut or alter copies of it. In whole runs
 * Recorder stands in for the user and the browser by turning the callbacks into an ordered list of
 * strings, while LogCapture holds what is only logged.
 */
#include "update_check.h"

#include <gtest/gtest.h>

#include <set>

#include "http_test_server.h"
#include "log_capture.h"

namespace velk {
namespace {

using testing::HttpAnswer;
using testing::HttpRequest;
using testing::HttpTestServer;
using testing::LogCapture;

// Versions out of order, a bare number without "v" that must not count, three
// links (the first with attributes over several lines) and three notes.
const std::string kPage = R"(<h1>版本</h1>
<p>v4.0.9 2020.7.1 修正</p>
<p>V4.0.10   2020.8.1 新版</p>
<p>4.0.99 2020.9.1 不是版本</p>
<p>链接: <a href="x"
   class="one" rel="nofollow">https://pan.example/a</a> 提取码: ab12</p>
<p>链接: <a href="y" rel="nofollow">https://pan.example/b</a> 提取码: CD34</p>
<p>链接: <a href="z" rel="nofollow">https://pan.example/c</a> 提取码: ef56!</p>
<h1>更新公告</h1>
  <ol>
<li>a</li>
<li>b</li><li>c</li>
</ol>
<ol><li>not a note</li></ol>
)";

TEST(UpdateCheckTest, VersionsAreIntegerLists) {
  EXPECT_EQ(version_to_version_int_list("4.0.2"), (std::vector<long long>{4, 0, 2}));
  EXPECT_EQ(version_int_list_to_version({4, 0, 10}), "4.0.10");
  struct Case {
    const char* current;
    const char* latest;
    bool update;
  };
  // Parts compare as numbers, so 4.0.10 is newer than 4.0.9 although a text comparison says the
  // opposite. With an equal start the longer list is newer: 4.0 updates to 4.0.0, but not the
  // other way round.
  const Case cases[] = {{"4.0.9", "4.0.10", true}, {"4.0.10", "4.0.9", false}, {"4.0", "4.0.0", true},
                        {"4.0.0", "4.0", false},   {"4.0.2", "4.1", true},     {"4.0.2", "4.0.2", false}};
  for (const Case& c : cases) EXPECT_EQ(need_update(c.current, c.latest), c.update) << c.current << " " << c.latest;
  // An empty part is an error at the start, in the middle and at the end, and so is a part with a
  // letter.
  for (const char* bad : {"4.0.", "", ".1", "4.a", "4..0"}) {
    EXPECT_THROW(version_to_version_int_list(bad), UpdateCheckError) << bad;
  }
}

TEST(UpdateCheckTest, PageGivesNewestVersionShuffledLinkAndNumberedNotes) {
  LogCapture log;
  std::set<std::string> offered;
  // The seed may only affect which link is picked: version and notes must be the same in all forty
  // rounds.
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 random(seed);
    const UpdateInfo info = parse_update_page(kPage, random);
    EXPECT_EQ(info.latest_version, "4.0.10");
    EXPECT_EQ(info.update_message, "1. a\n2. b\n3. c");
    offered.insert(info.netdisk_link + " " + info.netdisk_passcode);
  }
  // Equality with the whole set demands that each link was picked at least once and kept its own
  // passcode; the exclamation mark after ef56 is not part of the code.
  EXPECT_EQ(offered, (std::set<std::string>{"https://pan.example/a ab12", "https://pan.example/b CD34",
                                            "https://pan.example/c ef56"}));
  const std::string text = log.text();
  EXPECT_NE(text.find("netdisk_address_matches=[('https://pan.example/"), std::string::npos) << text;
  EXPECT_NE(text.find("')], selected=(https://pan.example/"), std::string::npos) << text;
}

TEST(UpdateCheckTest, PageFailures) {
  std::mt19937 random(1);
  const std::string no_notes = kPage.substr(0, kPage.find("<h1>更新公告"));
  std::string bad_version = kPage;
  // Leaves "v4.0." before the space, which is still taken for a version and then fails in the
  // conversion to integers.
  bad_version.replace(bad_version.find("v4.0.9"), 6, "v4.0.");
  const std::pair<std::string, std::string> cases[] = {
      {no_notes, "no update notes"},
      {"<h1>更新公告</h1><ol><li>a</li></ol>", "no version"},
      {"v4.1 2020.1.1 <h1>更新公告</h1><ol><li>a</li></ol>", "no download link"},
      {bad_version, "invalid literal"},
  };
  for (const auto& [page, message] : cases) {
    try {
      parse_update_page(page, random);
      ADD_FAILURE() << message;
    } catch (const UpdateCheckError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

struct Recorder {
  std::vector<std::string> calls;
  bool answer = true;
  // The callbacks capture this, so the Recorder must outlive them; answer is read when the
  // question is asked, not when ui() is called.
  UpdateCheckUi ui() {
    return {[this](const std::string& title, const std::string& text) {
              calls.push_back("ask|" + title + "|" + text);
              return answer;
            },
            [this](const std::string& title, const std::string& text) { calls.push_back("inform|" + title + "|" + text); },
            [this](const std::string& url) { calls.push_back("open|" + url); }};
  }
};

TEST(UpdateCheckTest, CheckAgainstALocalPage) {
  HttpTestServer server([](const HttpRequest&) { return HttpAnswer{200, kPage, ""}; });
  UpdateCheckOptions options{true, server.url("/README.html"), "4.0.2", {}};

  Recorder yes;
  LogCapture log;
  check_update_on_start(options, yes.ui());
  ASSERT_EQ(yes.calls.size(), 3u);
  EXPECT_EQ(yes.calls[0], "ask|更新|当前版本为4.0.2，已有最新版本4.0.10. 你需要更新吗?\n1. a\n2. b\n3. c");
  EXPECT_TRUE(yes.calls[1].starts_with("open|https://pan.example/")) << yes.calls[1];
  EXPECT_TRUE(yes.calls[2].starts_with("inform|蓝奏云网盘提取码|蓝奏云网盘提取码为： ")) << yes.calls[2];
  EXPECT_NE(log.text().find("当前版本为4.0.2，已有最新版本4.0.10，更新内容为1. a\n2. b\n3. c"), std::string::npos);

  Recorder no;
  no.answer = false;
  check_update_on_start(options, no.ui());
  ASSERT_EQ(no.calls.size(), 2u);
  EXPECT_TRUE(no.calls[1].starts_with("inform|取消启动时自动检查更新方法|如果想停留在当前版本")) << no.calls[1];

  Recorder current;
  options.current_version = "4.0.10";
  check_update_on_start(options, current.ui());
  EXPECT_TRUE(current.calls.empty());
  EXPECT_NE(log.text().find("当前版本4.0.10已是最新版本，无需更新"), std::string::npos);
  // Three runs, three requests: the run that was up to date also had to fetch the page before it
  // could stay silent.
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[0].path, "/README.html");

  Recorder disabled;
  options.enabled = false;
  check_update_on_start(options, disabled.ui());
  EXPECT_TRUE(disabled.calls.empty());
  EXPECT_NE(log.text().find("启动时检查更新被禁用，若需启用请在config.toml中设置"), std::string::npos);
  EXPECT_EQ(server.requests().size(), 3u);  // no request
}

TEST(UpdateCheckTest, FailuresEndInTheErrorLineOnly) {
  const std::string no_notes = kPage.substr(0, kPage.find("<h1>更新公告"));
  // The 404 answer carries a page, and its expected error is about the missing notes, so the
  // status alone does not end the check. The /huge body has 3145728 bytes, above the limit of
  // 2097152.
  HttpTestServer server([&](const HttpRequest& request) {
    if (request.path == "/no_notes") return HttpAnswer{404, no_notes, ""};
    if (request.path == "/huge") return HttpAnswer{200, std::string(3u << 20, 'x'), ""};
    return HttpAnswer{302, "", "Location: " + request.path + "x\r\n"};  // endless redirects
  });
  const std::pair<std::string, std::string> cases[] = {
      {"/no_notes", "no update notes"},
      {"/huge", "larger than 2097152 bytes"},
      {"/loop", "redirect"},
      {"ftp://127.0.0.1/page", "ftp"},
  };
  for (const auto& [path, message] : cases) {
    Recorder ui;
    LogCapture log;
    const std::string url = path.starts_with("/") ? server.url(path) : path;
    check_update_on_start({true, url, "4.0.2", {}}, ui.ui());
    EXPECT_TRUE(ui.calls.empty()) << path;
    EXPECT_NE(log.text().find("更新版本失败, 错误为"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(message), std::string::npos) << log.text();
  }
  std::size_t redirects = 0;
  // Each redirect appends an x, giving /loop, /loopx, /loopxx and so on, so the count goes by the
  // common prefix.
  for (const HttpRequest& request : server.requests()) redirects += request.path.starts_with("/loop");
  EXPECT_EQ(redirects, 6u);  // the request and five redirects
}

}  // namespace
}  // namespace velk
