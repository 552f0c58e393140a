/*
 * Writes the outcome of a calculation as one JSON text, top down in a single pass through a
 * JsonWriter. calc_result_json writes the head and the counts, then walks the rankings and leaves
 * each entry's record and window texts to write_record and write_display. The job kind decides
 * which fields those two write.
 */
#include "calc_result_json.h"

#include "json.h"
#include "version.h"

namespace velk {
namespace {

// The first of the record's equips is the weapon and the rest are the equipment. A record without
// equips gives an empty weapon text and an empty list, as the loop then has nothing from index 1
// on.
void write_record(JsonWriter& w, JobKind kind, const ResultRecord& record) {
  w.start_object();
  w.key("weapon");
  w.string(record.equips.empty() ? std::string() : record.equips.front());
  w.key("equips");
  w.start_array();
  for (std::size_t i = 1; i < record.equips.size(); ++i) w.string(record.equips[i]);
  w.end_array();
  if (kind == JobKind::deal) {
    w.key("vector");
    w.start_array();
    for (double value : record.base_array) w.number(value);
    w.end_array();
  } else {
    // the four overview texts, then the two increases
    w.key("overview");
    w.start_array();
    for (const std::string& text : record.overview_texts) w.string(text);
    for (double value : record.overview_values) w.number(value);
    w.end_array();
  }
  w.key("baibianguai");
  if (record.baibianguai) {
    w.string(*record.baibianguai);
  } else {
    w.null();
  }
  w.key("not_owned");
  w.strings(record.not_owned_equips);
  if (kind == JobKind::buf) {
    // Present for buf only; a deal record lacks the key instead of holding an empty list.
    w.key("huanzhuang");
    w.strings(record.huanzhuang_equips);
  }
  w.end_object();
}

// The result window's texts of the entry.
void write_display(JsonWriter& w, JobKind kind, const RankDisplay& display) {
  w.key("display");
  w.start_object();
  const std::pair<const char*, const std::string*> deal[] = {
      {"row_score", &display.row_score}, {"detail_score", &display.detail_score}, {"stats", &display.stats},
      {"skills", &display.skills},       {"summary", &display.summary},           {"names", &display.names}};
  const std::pair<const char*, const std::string*> buf[] = {
      {"row_score", &display.row_score}, {"detail_score", &display.detail_score}, {"bless", &display.bless},
      {"sun", &display.sun},             {"passive", &display.passive},           {"summary", &display.summary},
      {"names", &display.names}};
  // Generic because the two field arrays have different lengths, 6 and 7, and so different types.
  // The pairs hold pointers into `display`, so no text is copied before it is written.
  const auto write = [&w](const auto& fields) {
    for (const auto& [key, value] : fields) {
      w.key(key);
      w.string(*value);
    }
  };
  if (kind == JobKind::deal) {
    write(deal);
  } else {
    write(buf);
  }
  w.end_object();
}

}  // namespace

std::string calc_result_json(const CalcOutcome& outcome, const SaveRef& save) {
  JsonWriter w;
  w.start_object();
  w.key("version");
  w.string(now_version);
  w.key("save");
  w.start_object();
  w.key("index");
  w.integer(save.index);
  w.key("name");
  w.string(save.name);
  w.end_object();
  w.key("job");
  w.string(outcome.job);
  w.key("kind");
  w.string(job_kind_name(outcome.kind));
  w.key("weapons");
  w.strings(outcome.weapon_names);
  w.key("ele_skill");
  w.integer(outcome.ele_skill);
  w.key("counts");
  w.start_object();
  w.key("total");
  // The counts are written as their own decimal digits. Going through number() would make them
  // doubles, which no longer hold every whole number above 2^53.
  w.raw_number(to_string(outcome.counts.total()));
  w.key("original");
  w.raw_number(to_string(outcome.counts.original));
  w.key("baibianguai");
  w.raw_number(to_string(outcome.counts.baibianguai));
  w.key("work_uniforms");
  w.raw_number(to_string(outcome.counts.work_uniforms));
  w.end_object();
  w.key("work_items");
  w.integer(static_cast<std::int64_t>(outcome.work_items));
  w.key("failed_work_items");
  w.integer(static_cast<std::int64_t>(outcome.failed_work_items));
  w.key("lost_work_items");
  w.integer(static_cast<std::int64_t>(outcome.lost_work_items));
  w.key("rankings");
  w.start_array();
  for (const RankingResult& ranking : outcome.rankings) {
    w.start_object();
    w.key("name");
    w.string(ranking.name);
    w.key("processed");
    w.integer(static_cast<std::int64_t>(ranking.processed_result_count));
    w.key("entries");
    w.start_array();
    for (const ResultEntry& entry : ranking.entries) {
      w.start_object();
      w.key("score");
      w.number(entry.score);
      w.key("record");
      write_record(w, outcome.kind, entry.record);
      // The position comes from the entry's address, so the loop variable must stay a reference
      // into ranking.entries; a copy would give a meaningless index.
      const std::size_t index = static_cast<std::size_t>(&entry - ranking.entries.data());
      // The texts are matched to the entries by position. A ranking with fewer texts than entries
      // leaves the key out for the rest.
      if (index < ranking.display.size()) write_display(w, outcome.kind, ranking.display[index]);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.text() + "\n";
}

}  // namespace velk
