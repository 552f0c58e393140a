/*
 * Pins down the text a score is printed as: a percentage, then, when the switch is on, a damage
 * figure worked out from a rate given as an arithmetic expression. A save name can bring its own
 * rate, and the percentage can be cut back out of the finished text. Each test fills its own
 * Config, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "damage_text.h"

namespace velk {
namespace {

TEST(DamageTextTest, PercentAndDamageWithTheRateOfTheSaveName) {
  Config config;
  config.twenty_seconds_damage.enable = true;
  config.twenty_seconds_damage.score_to_damage_rate = "2 * 50";
  // With the first entry, 1.239 x 10 = 12.39 gives 12; the second would give 122, so the expected
  // text shows which one was used.
  config.twenty_seconds_damage.save_name_configs = {{{}, "召唤", "10"}, {{}, "召唤", "99"}};
  // 100 x 1.239 = 123.9 -> 123; 1.239 x 100 = 123.9 -> 123
  EXPECT_EQ(format_damage(config, "存档1", 1.239), "123% 123亿");
  // the first entry of the name wins
  EXPECT_EQ(format_damage(config, "召唤", 1.239), "123% 12亿");
  EXPECT_EQ(extract_score_from_score_damage(config, "123% 12亿"), "123%");
}

TEST(DamageTextTest, PercentOnlyWhenSwitchedOff) {
  Config config;
  config.twenty_seconds_damage.enable = false;
  config.twenty_seconds_damage.score_to_damage_rate = "1 / 0";  // never evaluated
  EXPECT_EQ(format_damage(config, "存档1", 2.5), "250%");
  // Switched off, the text comes back whole, even with a damage part in it.
  EXPECT_EQ(extract_score_from_score_damage(config, "250% 1亿"), "250% 1亿");
}

// A score far beyond any damage, or none at all, prints as what it is.
TEST(DamageTextTest, ScoresWithoutAWholeNumberPrintTheirName) {
  Config config;
  config.twenty_seconds_damage.enable = true;
  config.twenty_seconds_damage.score_to_damage_rate = "1";
  EXPECT_EQ(format_damage(config, "存档1", std::nan("")), "nan% nan亿");
  EXPECT_EQ(format_damage(config, "存档1", -std::numeric_limits<double>::infinity()), "-inf% -inf亿");
  // 1e17 x 100 = 1e19 is above the signed 64-bit maximum of about 9.22e18, so the percentage
  // cannot pass through such an integer.
  EXPECT_EQ(format_damage(config, "存档1", 1e17), "10000000000000000000% 100000000000000000亿");
}

TEST(DamageTextTest, UnusableRateFailsInsteadOfPrintingAWrongNumber) {
  Config config;
  config.twenty_seconds_damage.score_to_damage_rate = "1 / 0";
  EXPECT_THROW(format_damage(config, "存档1", 1.0), std::runtime_error);
}

}  // namespace
}  // namespace velk
