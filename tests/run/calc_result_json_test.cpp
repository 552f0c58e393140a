/*
 * Compares the JSON text of a calculation's outcome with literal fragments, so names, order and
 * number format of the fields are all pinned. One test covers a damage dealer's outcome, the other
 * a buffer's, whose records carry an overview in place of the vector. Each fills an outcome by
 * hand, so no search has to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "calc_result_json.h"

namespace velk {
namespace {

// Fills the fields a damage dealer's record uses. Passing std::nullopt leaves baibianguai unset,
// which the document must show as null.
ResultEntry deal_entry(double score, std::optional<std::string> baibianguai) {
  ResultEntry entry;
  entry.score = score;
  entry.record.equips = {"111001", "11011", "21160", "33200", "12010", "13010", "14010",
                         "15010", "22160", "23160", "31200", "32200"};
  entry.record.base_array.assign(32, 0.0);
  // One nonzero value at index 9 shows that the vector keeps its order: nine zeros, then 0.1.
  entry.record.base_array[9] = 0.1;
  entry.record.baibianguai = std::move(baibianguai);
  entry.record.not_owned_equips = {"11150"};
  return entry;
}

TEST(CalcResultJsonTest, DealDocumentHoldsEveryField) {
  CalcOutcome outcome;
  outcome.finished = true;
  outcome.kind = JobKind::deal;
  outcome.job = "剑魂";
  outcome.weapon_names = {"太刀-一"};
  outcome.ele_skill = 30;
  outcome.counts.original = 12;
  outcome.counts.baibianguai = 3;
  outcome.counts.work_uniforms = 1;
  outcome.work_items = 7;
  outcome.failed_work_items = 2;
  outcome.lost_work_items = 1;
  RankingResult ranking{"输出排行", "伤害排行", {deal_entry(2.5, "12010"), deal_entry(1.25, std::nullopt)}, 99, {}};
  outcome.rankings.push_back(ranking);

  const std::string json = calc_result_json(outcome, {3, "存档4"});
  // rfind with position 0 can match at the start alone, so this tests a prefix. The total isn't
  // set above; it comes from 12 + 3 + 1 = 16.
  EXPECT_EQ(json.rfind("{\"version\":\"4.0.2\",\"save\":{\"index\":3,\"name\":\"存档4\"},\"job\":\"剑魂\","
                       "\"kind\":\"deal\",\"weapons\":[\"太刀-一\"],\"ele_skill\":30,"
                       "\"counts\":{\"total\":16,\"original\":12,\"baibianguai\":3,\"work_uniforms\":1},"
                       "\"work_items\":7,\"failed_work_items\":2,\"lost_work_items\":1,\"rankings\":[{\"name\":\"输出排行\",\"processed\":99,\"entries\":[",
                       0),
            0u)
      << json;
  // The first code of equips becomes the weapon, and the list starts with the second.
  EXPECT_NE(json.find("{\"score\":2.5,\"record\":{\"weapon\":\"111001\",\"equips\":[\"11011\",\"21160\","),
            std::string::npos);
  EXPECT_NE(json.find("\"vector\":[0,0,0,0,0,0,0,0,0,0.1,0,"), std::string::npos);
  EXPECT_NE(json.find("\"baibianguai\":\"12010\",\"not_owned\":[\"11150\"]}"), std::string::npos);
  EXPECT_NE(json.find("{\"score\":1.25,"), std::string::npos);
  EXPECT_NE(json.find("\"baibianguai\":null"), std::string::npos);
  EXPECT_EQ(json.find("huanzhuang"), std::string::npos);
  EXPECT_EQ(json.back(), '\n');
}

TEST(CalcResultJsonTest, BufRecordsCarryOverviewAndBlessSwitchPieces) {
  CalcOutcome outcome;
  outcome.kind = JobKind::buf;
  ResultEntry entry;
  entry.score = 10;
  entry.record.equips = {"111001", "11011"};
  entry.record.overview_texts = {"1300/671\n图内=2700(20级)", "2275 [2663(25级)]", "527  (25级)", "2198/1857/2500"};
  entry.record.overview_values = {3575, 671.5};
  entry.record.huanzhuang_equips = {"12010"};
  outcome.rankings.push_back({"祝福排行", "祝福排行", {entry}, 1, {}});
  const std::string json = calc_result_json(outcome, {2, "奶"});
  EXPECT_NE(json.find("\"kind\":\"buf\""), std::string::npos);
  // Texts and numbers share one array, texts first, and the line break inside a text is escaped.
  EXPECT_NE(json.find("\"overview\":[\"1300/671\\n图内=2700(20级)\",\"2275 [2663(25级)]\",\"527  (25级)\","
                      "\"2198/1857/2500\",3575,671.5],\"baibianguai\":null,\"not_owned\":[],\"huanzhuang\":[\"12010\"]"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("\"vector\""), std::string::npos);
}

}  // namespace
}  // namespace velk
