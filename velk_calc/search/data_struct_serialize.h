// cereal support for the search records, heaps and result entries, so that a
// copied search state and full heaps can travel between processes.
//
// The wire form of a search state goes part by part and leaves out what can't
// travel: the shared handles (`max_setopt`, `minheap_queues`, `exit_calc`; the
// transport re-attaches them with attach_shared_handles), the `operations` (the
// receiver sets its own) and the `runtime` part. Of the configuration it carries only
// SearchSettings, and of the job's scoring data only the part of the job's kind.
// Include only where records are archived.
//
// search_prefix_fields() is the part of a search state that differs between the
// work items of one search; the rest stays as the search started.
#pragma once

#include "config_serialize.h"
#include "data_struct.h"
#include "set_map_wire.h"

#include <cereal/cereal.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/set.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/unordered_map.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/vector.hpp>

#include <set>
#include <string>
#include <type_traits>

namespace velk {

template <class Archive>
void serialize(Archive& archive, NumberRow& row) {
  archive(CEREAL_NVP_("key", row.key), CEREAL_NVP_("sheet", row.sheet), CEREAL_NVP_("row", row.row),
          CEREAL_NVP_("values", row.values), CEREAL_NVP_("non_numbers", row.non_numbers));
}

template <class Archive>
void serialize(Archive& archive, ResultRecord& r) {
  archive(CEREAL_NVP_("equips", r.equips), CEREAL_NVP_("base_array", r.base_array),
          CEREAL_NVP_("overview_texts", r.overview_texts), CEREAL_NVP_("overview_values", r.overview_values),
          CEREAL_NVP_("baibianguai", r.baibianguai), CEREAL_NVP_("not_owned_equips", r.not_owned_equips),
          CEREAL_NVP_("huanzhuang_equips", r.huanzhuang_equips));
}

template <class Archive>
void serialize(Archive& archive, ResultEntry& e) {
  archive(CEREAL_NVP_("score", e.score), CEREAL_NVP_("tie_breaker", e.tie_breaker),
          CEREAL_NVP_("record", e.record));
}

template <class Archive>
void save(Archive& archive, const MinHeap& heap) {
  archive(CEREAL_NVP_("length", heap.length()), CEREAL_NVP_("batch_size", heap.batch_size()),
          CEREAL_NVP_("processed_result_count", heap.processed_result_count()),
          CEREAL_NVP_("h", heap.entries()));
}

template <class Archive>
void load(Archive& archive, MinHeap& heap) {
  std::int64_t length = 0, batch_size = 0, processed = 0;
  std::vector<ResultEntry> entries;
  archive(CEREAL_NVP_("length", length), CEREAL_NVP_("batch_size", batch_size),
          CEREAL_NVP_("processed_result_count", processed), CEREAL_NVP_("h", entries));
  heap.assign(length, batch_size, std::move(entries), processed);
}

template <class Archive>
void serialize(Archive& archive, DealJobData& d) {
  archive(
      CEREAL_NVP_("base_array_with_deal_bonus_attributes", d.base_array_with_deal_bonus_attributes),
      CEREAL_NVP_("opt_one", d.opt_one), CEREAL_NVP_("job_lv1", d.job_lv1),
      CEREAL_NVP_("job_lv2", d.job_lv2), CEREAL_NVP_("job_lv3", d.job_lv3),
      CEREAL_NVP_("job_lv4", d.job_lv4), CEREAL_NVP_("job_lv5", d.job_lv5),
      CEREAL_NVP_("job_lv6", d.job_lv6), CEREAL_NVP_("job_pas0", d.job_pas0),
      CEREAL_NVP_("job_pas1", d.job_pas1), CEREAL_NVP_("job_pas2", d.job_pas2),
      CEREAL_NVP_("job_pas3", d.job_pas3), CEREAL_NVP_("cool_on", d.cool_on),
      CEREAL_NVP_("ele_skill", d.ele_skill));
}

template <class Archive>
void serialize(Archive& archive, BufJobData& d) {
  archive(
      CEREAL_NVP_("base_array_with_buf_bonus_attributes", d.base_array_with_buf_bonus_attributes),
      CEREAL_NVP_("job_name", d.job_name), CEREAL_NVP_("const", d.const_),
      CEREAL_NVP_("huan_zhuang", d.huan_zhuang),
      CEREAL_NVP_("huanzhuang_slot_fixup", d.huanzhuang_slot_fixup),
      CEREAL_NVP_("opt_buf", d.opt_buf), CEREAL_NVP_("opt_buflvl", d.opt_buflvl),
      CEREAL_NVP_("base_job_passive_lv15_bless", d.base_job_passive_lv15_bless),
      CEREAL_NVP_("base_job_passive_lv15_taiyang", d.base_job_passive_lv15_taiyang),
      CEREAL_NVP_("base_stat_custom_bless_data_minus_taiyang_data",
                  d.base_stat_custom_bless_data_minus_taiyang_data),
      CEREAL_NVP_("base_stat_physical_and_mental", d.base_stat_physical_and_mental),
      CEREAL_NVP_("base_stat_intelligence", d.base_stat_intelligence),
      CEREAL_NVP_("base_bless_level", d.base_bless_level),
      CEREAL_NVP_("base_taiyang_level", d.base_taiyang_level),
      CEREAL_NVP_("base_job_passive_lv15", d.base_job_passive_lv15),
      CEREAL_NVP_("base_naiba_protect_badge_lv25", d.base_naiba_protect_badge_lv25));
}

template <class Archive>
void serialize(Archive& archive, SearchSettings& s) {
  archive(CEREAL_NVP_("data_transfer", s.data_transfer),
          CEREAL_NVP_("check_dayouhun_dark_resistance", s.check_dayouhun_dark_resistance),
          CEREAL_NVP_("check_junshen_moving_speed", s.check_junshen_moving_speed));
}

// Only the part of the job's kind travels: job_kind comes first, so that a
// reader knows which part follows.
template <class Archive>
void serialize(Archive& archive, CalcData& d) {
  archive(CEREAL_NVP_("selected_combination", d.selected_combination),
          CEREAL_NVP_("baibianguai", d.baibianguai),
          CEREAL_NVP_("upgrade_work_uniforms", d.upgrade_work_uniforms),
          CEREAL_NVP_("transfered_equips", d.transfered_equips),
          CEREAL_NVP_("selected_set_2_equips_map", d.selected_set_2_equips_map),
          CEREAL_NVP_("weapon_indexs", d.weapon_indexs), CEREAL_NVP_("job_kind", d.job_kind));
  if (d.job_kind == JobKind::deal) {
    archive(CEREAL_NVP_("deal", d.deal));
  } else {
    archive(CEREAL_NVP_("buf", d.buf));
  }
  archive(CEREAL_NVP_("minheaps", d.minheaps));
}

template <class Archive>
void serialize(Archive& archive, SearchCandidates& c) {
  archive(CEREAL_NVP_("items", c.items), CEREAL_NVP_("has_baibianguai", c.has_baibianguai),
          CEREAL_NVP_("not_select_items", c.not_select_items), CEREAL_NVP_("has_uniforms", c.has_uniforms),
          CEREAL_NVP_("can_upgrade_work_unifrom_nums", c.can_upgrade_work_unifrom_nums),
          CEREAL_NVP_("work_uniforms_items", c.work_uniforms_items),
          CEREAL_NVP_("transfer_max_count", c.transfer_max_count),
          CEREAL_NVP_("transfer_slots_equips", c.transfer_slots_equips), CEREAL_NVP_("last_god_slot", c.last_god_slot),
          CEREAL_NVP_("owned_set_2_equips_map", c.owned_set_2_equips_map));
}

template <class Archive>
void serialize(Archive& archive, SearchPosition& p) {
  archive(CEREAL_NVP_("current_index", p.current_index), CEREAL_NVP_("has_god", p.has_god));
}

// Without the shared handle `max_setopt`.
template <class Archive>
void serialize(Archive& archive, SearchBest& b) {
  archive(CEREAL_NVP_("local_max_setop", b.local_max_setop),
          CEREAL_NVP_("max_possiable_setopt", b.max_possiable_setopt));
}

template <class Archive>
void serialize(Archive& archive, SearchPruning& p) {
  archive(CEREAL_NVP_("dont_pruning", p.dont_pruning), CEREAL_NVP_("set_perfect", p.set_perfect),
          CEREAL_NVP_("prefer_god", p.prefer_god), CEREAL_NVP_("prune_cfg", p.prune_cfg),
          CEREAL_NVP_("start_parallel_computing_at_depth_n", p.start_parallel_computing_at_depth_n));
}

// The parts that travel: not `operations` and `runtime`.
template <class Archive>
void serialize(Archive& archive, CalcStepData& s) {
  archive(CEREAL_NVP_("candidates", s.candidates), CEREAL_NVP_("position", s.position),
          CEREAL_NVP_("best", s.best), CEREAL_NVP_("calc_data", s.calc_data),
          CEREAL_NVP_("pruning", s.pruning), CEREAL_NVP_("settings", s.settings));
}

// A set map read into the map it replaces, keeping the nodes of its keys: the
// items of one search share most keys (every set the search touched so far).
// Travels as one string (see set_map_wire.h); throws cereal::Exception for a
// malformed one.
template <class Map>
struct SetMapInPlace {
  Map& map;
};

template <class Archive>
void save(Archive& archive, const SetMapInPlace<const SetCodeMap>& field) {
  archive(set_map_wire(field.map));
}

template <class Archive>
void load(Archive& archive, SetMapInPlace<SetCodeMap>& field) {
  thread_local std::string wire;
  archive(wire);
  try {
    read_set_map_wire(wire, field.map);
  } catch (const std::invalid_argument& e) {
    throw cereal::Exception(e.what());
  }
}

// The per-item fields of a search state: the placed prefix with its variants,
// the position, the cached best, the heaps and the position the prefix was
// handed over at (D, or deeper for a large subtree). `State` is const when saving.
template <class Archive, class State>
void search_prefix_fields(Archive& archive, State& s) {
  auto& d = s.calc_data;
  SetMapInPlace<std::remove_reference_t<decltype((d.selected_set_2_equips_map))>> set_map{
      d.selected_set_2_equips_map};
  archive(CEREAL_NVP_("selected_combination", d.selected_combination), CEREAL_NVP_("baibianguai", d.baibianguai),
          CEREAL_NVP_("upgrade_work_uniforms", d.upgrade_work_uniforms),
          CEREAL_NVP_("transfered_equips", d.transfered_equips),
          CEREAL_NVP_("selected_set_2_equips_map", set_map),
          CEREAL_NVP_("current_index", s.position.current_index),
          CEREAL_NVP_("has_god", s.position.has_god),
          CEREAL_NVP_("local_max_setop", s.best.local_max_setop), CEREAL_NVP_("minheaps", d.minheaps),
          CEREAL_NVP_("start_parallel_computing_at_depth_n", s.pruning.start_parallel_computing_at_depth_n));
}

}  // namespace velk
