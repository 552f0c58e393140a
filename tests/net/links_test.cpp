/*
 * Passes a table of addresses to open_web_address with a recording callback in place of a browser,
 * checking return value, callback and log against each other, and then checks the credits text
 * line by line.
 */
#include "links.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "log_capture.h"

namespace velk {
namespace {

TEST(LinksTest, OnlyHttpAndHttpsAddressesWithAHostReachTheBrowser) {
  const struct {
    std::string address;
    bool opened;
  } cases[] = {
      {"https://orlimar.example.com/blog.html", true},
      {"http://127.0.0.1:8080/x?y=1#z", true},
      {"HTTPS://Example.COM", true},
      {"https://user@example.com/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"C:\\\\Windows\\\\calc.exe", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"http:example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--flag", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The list and the log capture are made anew for each address, so a refusal cannot be
    // satisfied by the message of an earlier one.
    std::vector<std::string> handed;
    testing::LogCapture log;
    EXPECT_EQ(open_web_address(c.address, [&](const std::string& a) { handed.push_back(a); }), c.opened);
    if (c.opened) {
      EXPECT_EQ(handed, std::vector<std::string>{c.address});
    } else {
      EXPECT_TRUE(handed.empty());
      EXPECT_NE(log.text().find("refused to open the address"), std::string::npos) << log.text();
      // The first newline must also be the last character: the address with a newline before
      // --flag would otherwise split its message in two.
      EXPECT_EQ(log.text().find('\n'), log.text().size() - 1);  // one line, control characters masked
    }
  }
}

TEST(LinksTest, CreditsHaveFiveRolesAnEmptyLineAndWhereToReport) {
  std::istringstream text(credits_text());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  const char* roles[] = {"总制作=", "图片与美工=", "职业与奶系数据库=", "服务器提供=", "其他建议="};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(lines[i].starts_with(roles[i])) << lines[i];
    // A role with nothing after its equals sign fails, since the line has to be longer than the
    // prefix.
    EXPECT_GT(lines[i].size(), std::string(roles[i]).size());
  }
  EXPECT_EQ(lines[5], "");
  EXPECT_NE(lines[6].find("博客"), std::string::npos);
  EXPECT_NE(lines[6].find("论坛"), std::string::npos);
}

}  // namespace
}  // namespace velk
