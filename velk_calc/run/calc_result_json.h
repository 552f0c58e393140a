// The result document of a headless run:
//  {"version", "save": {"index", "name"}, "job", "kind", "weapons", "ele_skill",
//   "counts": {"total", "original", "baibianguai", "work_uniforms"}, "work_items",
//   "failed_work_items", "lost_work_items",
//   "rankings": [{"name", "processed", "entries": [{"score", "record"}]}]}
// An entry also holds "display": the result window's texts of that rank
// (result_texts.h), when the run computed them.
// A record: {"weapon", "equips", "vector": [32 numbers] (deal) or "overview":
// [4 texts, 2 numbers] (buf), "baibianguai", "not_owned", "huanzhuang" (buf)}.
// Every number is written in its shortest round-trip form; a number that JSON
// can't hold (NaN, infinity) is written as null. Pure; any thread.
#pragma once

#include <string>

#include "calc_run.h"
#include "json.h"

namespace velk {

struct SaveRef {
  int index = 0;
  std::string name;
};

std::string calc_result_json(const CalcOutcome& outcome, const SaveRef& save);

}  // namespace velk
