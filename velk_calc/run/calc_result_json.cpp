#include "calc_result_json.h"

#include <fmt/format.h>

#include <cmath>

#include "version.h"

namespace velk {
namespace {

class JsonWriter {
 public:
  std::string& out() { return out_; }
  void raw(std::string_view text) { out_ += text; }
  void key(std::string_view name) {
    separate();
    out_ += json_string(name);
    out_ += ':';
    fresh_ = true;
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    fresh_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    fresh_ = false;
  }
  void value(std::string_view literal) {
    separate();
    out_ += literal;
  }
  void string(std::string_view text) { value(json_string(text)); }
  void number(double number) { value(json_number(number)); }
  template <class Range>
  void strings(const Range& texts) {
    open('[');
    for (const auto& text : texts) string(text);
    close(']');
  }

 private:
  void separate() {
    if (!fresh_) out_ += ',';
    fresh_ = false;
  }
  std::string out_;
  bool fresh_ = true;
};

void write_record(JsonWriter& w, JobKind kind, const ResultRecord& record) {
  w.open('{');
  w.key("weapon");
  w.string(record.equips.empty() ? std::string() : record.equips.front());
  w.key("equips");
  w.open('[');
  for (std::size_t i = 1; i < record.equips.size(); ++i) w.string(record.equips[i]);
  w.close(']');
  if (kind == JobKind::deal) {
    w.key("vector");
    w.open('[');
    for (double value : record.base_array) w.number(value);
    w.close(']');
  } else {
    // the four overview texts, then the two increases
    w.key("overview");
    w.open('[');
    for (const std::string& text : record.overview_texts) w.string(text);
    for (double value : record.overview_values) w.number(value);
    w.close(']');
  }
  w.key("baibianguai");
  if (record.baibianguai) {
    w.string(*record.baibianguai);
  } else {
    w.value("null");
  }
  w.key("not_owned");
  w.strings(record.not_owned_equips);
  if (kind == JobKind::buf) {
    w.key("huanzhuang");
    w.strings(record.huanzhuang_equips);
  }
  w.close('}');
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  return fmt::format("{}", value);
}

std::string calc_result_json(const CalcOutcome& outcome, const SaveRef& save) {
  JsonWriter w;
  w.open('{');
  w.key("version");
  w.string(now_version);
  w.key("save");
  w.open('{');
  w.key("index");
  w.value(std::to_string(save.index));
  w.key("name");
  w.string(save.name);
  w.close('}');
  w.key("job");
  w.string(outcome.job);
  w.key("kind");
  w.string(job_kind_name(outcome.kind));
  w.key("weapons");
  w.strings(outcome.weapon_names);
  w.key("ele_skill");
  w.value(std::to_string(outcome.ele_skill));
  w.key("counts");
  w.open('{');
  w.key("total");
  w.value(to_string(outcome.counts.total()));
  w.key("original");
  w.value(to_string(outcome.counts.original));
  w.key("baibianguai");
  w.value(to_string(outcome.counts.baibianguai));
  w.key("work_uniforms");
  w.value(to_string(outcome.counts.work_uniforms));
  w.close('}');
  w.key("work_items");
  w.value(std::to_string(outcome.work_items));
  w.key("failed_work_items");
  w.value(std::to_string(outcome.failed_work_items));
  w.key("lost_work_items");
  w.value(std::to_string(outcome.lost_work_items));
  w.key("rankings");
  w.open('[');
  for (const RankingResult& ranking : outcome.rankings) {
    w.open('{');
    w.key("name");
    w.string(ranking.name);
    w.key("processed");
    w.value(std::to_string(ranking.processed_result_count));
    w.key("entries");
    w.open('[');
    for (const ResultEntry& entry : ranking.entries) {
      w.open('{');
      w.key("score");
      w.number(entry.score);
      w.key("record");
      write_record(w, outcome.kind, entry.record);
      w.close('}');
    }
    w.close(']');
    w.close('}');
  }
  w.close(']');
  w.close('}');
  w.raw("\n");
  return std::move(w.out());
}

}  // namespace velk
