/*
 * Runs one calculation from the user's choices to the shown and exported rankings. Run works in
 * two halves: prepare() checks the input and fills the search state, then search_and_collect()
 * searches it while the pool works on the items and fetching threads gather the rankings, and
 * hands the results to the callbacks. prepare_search_state uses the first half without a search.
 * Unusable input ends a run early with a message, while exceptions reach calc_with_try_except,
 * which reports them with the step noted last. The shared exit flag ties a run to stop_calc.
 */
#include "calc_run.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include <cxxabi.h>

#include "buf_run.h"
#include "calc_buf.h"
#include "calc_core.h"
#include "common.h"
#include "config.h"
#include "equipment.h"
#include "json.h"
#include "data_struct.h"
#include "logic.h"
#include "parallel_dfs.h"
#include "producer_consumer.h"
#include "search_share.h"
#include "search_work.h"
#include "setting.h"
#include "version.h"
#include "worker_pool.h"
#include "xlsx.h"

namespace velk {
namespace {

// `put` that also notes on `board` the share of the search its items cover
// (kept from the live state, so the hand-over still passes no copies).
Producer noting_search_share(Producer put, CalcProgressBoard* board) {
  const PrefixProducer* prefix = prefix_producer(put);
  // Without a board, or with a producer of another kind, there is nothing to note and `put` goes
  // back unchanged.
  if (board == nullptr || prefix == nullptr) return put;
  // The closure holds its own copy of the inner producer, so it doesn't depend on `put`, which
  // ends with this call.
  return PrefixProducer{[inner = *prefix, board](const CalcStepData& state) {
    inner.put(state);
    // Noted after inner.put, which may wait for room in the pool, so the share doesn't run ahead
    // of what is queued.
    const double share = search_share_through(state);
    // The share moves only forwards: after 0.40, a value of 0.38 is dropped.
    if (share > board->produced_share.load(std::memory_order_relaxed)) board->produced_share.store(share);
  }};
}

// Python-like text of a list of texts: ['a', 'b'].
template <class Range>
std::string repr_list(const Range& values) {
  std::string text = "[";
  bool first = true;
  for (const auto& value : values) {
    if (!first) text += ", ";
    first = false;
    text += '\'';
    text += std::string_view(value);
    text += '\'';
  }
  return text + "]";
}

// Two slots, the second empty, give [['a'], []].
std::string repr_lists(const SlotLists& lists) {
  std::vector<std::string> parts;
  for (const auto& list : lists) parts.push_back(repr_list(list));
  return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
}

std::string repr_sets(const std::vector<std::set<std::string>>& sets) {
  std::vector<std::string> parts;
  for (const auto& set : sets) {
    // In the Python notation {} would be an empty dict, so an empty set needs its own text.
    if (set.empty()) {
      parts.emplace_back("set()");
      continue;
    }
    std::string text = "{";
    for (const std::string& code : set) {
      // More than the opening brace means that an element is already there.
      if (text.size() > 1) text += ", ";
      text += '\'';
      text += code;
      text += '\'';
    }
    text += '}';
    parts.push_back(std::move(text));
  }
  return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
}

std::string repr_bool(bool value) { return value ? "True" : "False"; }

std::string repr_bools(const std::vector<bool>& values) {
  std::vector<std::string> parts;
  for (bool value : values) parts.push_back(repr_bool(value));
  return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
}

std::string demangled_type(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates the name with malloc and leaves it to the caller. It is copied into
  // `text` before it is freed; on failure the pointer is null, which free accepts, and the raw
  // type name is used.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return text;
}

// The failure as text: its type and message, then where in the run it happened.
std::string describe_failure(const std::exception_ptr& failure, const std::string& step) {
  std::string what;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // typeid on the reference gives the type that was thrown, such as std::invalid_argument, and
    // not std::exception.
    what = demangled_type(typeid(e)) + ": " + e.what();
  } catch (...) {
    what = "unknown exception";
  }
  return fmt::format("Traceback (calculation thread):\n  in calc, {}\n{}", step, what);
}

// Weapon and cell checks of the run.
bool is_whole(double value) { return std::isfinite(value) && value == std::trunc(value); }

// Sets the finished flag and joins the fetching threads, also when the run fails.
class FetchingThreads {
 public:
  // Keeps a reference, so the flag must outlive this object, as must every ranking given to
  // start().
  explicit FetchingThreads(StopFlag& finished) : finished_(finished) {}
  ~FetchingThreads() { finish(); }
  void start(MinHeapWithQueue& ranking) {
    threads_.emplace_back([&ranking, this] {
      // An exception that left the thread function would end the whole process. After a logged
      // failure the ranking's queue is no longer read here, but run_search still drains it at the
      // end.
      try {
        try_fetch_result_in_background(ranking, finished_);
      } catch (const std::exception& e) {
        LOG_ERROR("try_fetch_result_in_background {} failed: {}", ranking.name, e.what());
      }
    });
  }
  // May be called twice: run_search calls it once the items are done, and the destructor then
  // finds no threads left. The flag must be set before the joins, which would otherwise wait for
  // threads that haven't been told to end.
  void finish() {
    finished_.set();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

 private:
  StopFlag& finished_;
  std::vector<std::thread> threads_;
};

// Opens the calculation's slot and queues in the pool and forgets them at the end.
class PoolCalculation {
 public:
  // Opens the calculation with empty tables, because the real ones can be serialised only after
  // the queues from this call are built into the search state. run_search sets them before the
  // first item is put.
  PoolCalculation(WorkerPool& pool, int calc_index, int ranking_count)
      : pool_(pool), calc_index_(calc_index), queues_(pool.open_calculation(calc_index, ranking_count, {})) {}
  ~PoolCalculation() { pool_.close_calculation(calc_index_); }
  const ResultQueues& queues() const { return queues_; }

 private:
  WorkerPool& pool_;
  int calc_index_;
  ResultQueues queues_;
};

// Holds the state of one calculation and serves for one call only: run() moves the outcome out and
// prepared_state() the search state. The references given to it must stay valid for that long.
class Run {
 public:
  // `step` belongs to the caller, so that its text can still be read after an exception has
  // destroyed this object. The configuration is fetched once and kept, so that all steps of the
  // run work from the same one.
  Run(const CalcInputs& inputs, CalcEnvironment& env, CalcCallbacks& callbacks, std::string& step,
      bool prepare_only = false)
      : in_(inputs), env_(env), cb_(callbacks), step_(step), config_(config()), prepare_only_(prepare_only) {
    out_.job = inputs.job;
    out_.weapon_names = inputs.weapons;
    out_.kind = inputs.kind;
  }

  CalcOutcome run() {
    if (env_.game_data == nullptr || env_.shared == nullptr || env_.pool == nullptr) {
      throw std::invalid_argument("calc: the environment lacks game data, shared state or pool");
    }
    // When prepare() ends early the outcome goes back as it is, with the reason in its message and
    // no rankings.
    if (prepare()) search_and_collect();
    return std::move(out_);
  }

  // Needs only the game data from the environment: with prepare_only_ set, prepare() returns
  // before it touches the shared state.
  std::optional<CalcStepData> prepared_state() {
    if (env_.game_data == nullptr) throw std::invalid_argument("calc: the environment lacks game data");
    if (!prepare()) return std::nullopt;
    prepare_branch();
    // The queues are null and there is one per ranking, because fill_calc_data makes as many deal
    // heaps as it gets queues. They are cleared again below, so whoever searches the state must
    // first supply one queue per heap, as the benchmark does.
    fill_calc_data(std::vector<std::shared_ptr<HeapQueue>>(ranking_names(out_.kind).size()));
    step_data_.calc_data.minheap_queues.clear();
    return std::move(step_data_);
  }

  const std::string& message() const { return out_.message; }

 private:
  // Called before a step begins, so that an exception is reported with the step that threw it.
  void at(std::string step) { step_ = std::move(step); }

  // The fixed false lets prepare() store the reason and leave in one return statement.
  bool end_early(std::string why) {
    out_.message = std::move(why);
    return false;
  }

  // Only shows the message; the caller still has to end the run.
  void bad_parameters(std::string_view message) {
    cb_.show_message(MessageIcon::error, std::string(title_bad_parameters), std::string(message));
  }

  // Steps 1-16: everything up to the branch. False when the run ends early.
  bool prepare() {
    const StartupGameData& game = *env_.game_data;
    at("closing the result window");
    cb_.hide_result_window();

    at("reading the options");
    set_perfect_ = in_.speed == Speed::slow ? 1 : 0;
    cb_.set_status(std::string(txt_status_preparing));
    LOG_INFO("开始计算");
    // Taken before the tables are loaded, so the elapsed time shown at the end includes the
    // preparation.
    start_time_ = now_seconds();
    LOG_DEBUG("loading data.xlsx");

    at("loading data.xlsx");
    std::optional<CalcGameData> tables = load_calc_game_data(env_.game_data_path);
    if (!tables) return end_early("data.xlsx could not be read");
    tables_ = std::move(*tables);

    at("loading the buffer custom values");
    std::optional<CustomBufData> custom_buf = load_buf_custom_data(env_.save_path);
    if (!custom_buf) return end_early(std::string(msg_buf_custom_not_whole));
    custom_buf_ = *custom_buf;

    at("loading preset.xlsx");
    LOG_DEBUG("loading preset.xlsx");
    // Kept open as a member, since two later steps read sheets of it; search_and_collect releases
    // it.
    save_workbook_.emplace(xlsx::Workbook::open(env_.save_path));

    at("checking the job");
    auto ele = game.opt_job_ele.find(in_.job);
    // Three cases are turned down: an unknown job, a row without values, and a first value that
    // isn't whole. is_whole also refuses NaN and infinity.
    if (ele == game.opt_job_ele.end() || ele->second.values.empty() || !is_whole(ele->second.values[0])) {
      bad_parameters(msg_bad_job);
      LOG_WARNING("job_name={} invalid", in_.job);
      return end_early(std::string(msg_bad_job));
    }
    ele_skill_ = static_cast<int>(ele->second.values[0]);
    out_.ele_skill = ele_skill_;

    at("reading the element strength cells");
    std::optional<long long> ele_in = element_strength(save_workbook_->sheet(save_sheet_custom), ele_skill_);
    if (!ele_in) {
      notify_error(true, std::string(msg_bad_element_cells));
      return end_early(std::string(msg_bad_element_cells));
    }
    ele_in_ = *ele_in;

    // Step 8 (the new shared max_setopt) happens when the calculation's slot is
    // opened in the pool, below: opening resets it to 0 for this calculation.

    at("reading the job numbers");
    const NumberRow& job_row = game.opt_job.at(in_.job);
    // The row holds two blocks of six numbers, one per fight time: columns 11 to 16, and 17 to 22
    // for 60 seconds. job_lv1 is thus column 11 or 17, and job_lv6 column 16 or 22. A row that is
    // too short makes at() throw, which ends the run as a failure.
    const int shift = in_.fight_time == FightTime::seconds_60 ? 6 : 0;
    CalcData& data = step_data_.calc_data;
    data.deal.job_lv1 = job_row.at(11 + shift);
    data.deal.job_lv2 = job_row.at(12 + shift);
    data.deal.job_lv3 = job_row.at(13 + shift);
    data.deal.job_lv4 = job_row.at(14 + shift);
    data.deal.job_lv5 = job_row.at(15 + shift);
    data.deal.job_lv6 = job_row.at(16 + shift);
    data.deal.job_pas0 = job_row.at(0);
    data.deal.job_pas1 = job_row.at(1);
    data.deal.job_pas2 = job_row.at(2);
    data.deal.job_pas3 = job_row.at(3);
    data.deal.cool_on = in_.cooldown == Cooldown::off ? 0 : 1;

    at("checking the weapons");
    std::vector<std::string> weapon_codes;
    // An empty selection counts as invalid, just like an unknown name. The loop stops at the first
    // unknown name, so the codes collected so far are used only if every name was found.
    bool weapons_ok = !in_.weapons.empty();
    for (const std::string& name : in_.weapons) {
      auto code = game.weapon_name_to_index.find(name);
      if (code == game.weapon_name_to_index.end()) {
        weapons_ok = false;
        break;
      }
      weapon_codes.push_back(code->second);
    }
    if (!weapons_ok) {
      bad_parameters(msg_bad_weapon);
      LOG_WARNING("weapon_names={} invalid", repr_list(in_.weapons));
      return end_early(std::string(msg_bad_weapon));
    }
    out_.weapon_codes = weapon_codes;
    data.weapon_indexs = weapon_codes;

    at("building the candidate lists");
    std::optional<EquipCandidates> candidates =
        get_equips(in_.select_item, config_->ui.layout, in_.speed, in_.legend_defaults);
    if (!candidates) return end_early("the equipment layout holds an unsupported block");
    // Must run before the slots are reordered, as it gets the candidates in the order get_equips
    // built them.
    std::vector<std::set<std::string>> transfer_slots_equips = get_transfer_slots_equips(
        candidates->items, save_workbook_->sheet(save_sheet_one), in_.transfer_from, env_.save_names);
    const int transfer_max_count = in_.max_transfer_count;
    // All four lists are reordered in the same way, so that a slot index means the same slot in
    // each. Leaving one out would pair the items of one slot with the transfers or uniforms of
    // another.
    modify_slots_order_(candidates->items);
    modify_slots_order_(candidates->not_select_items);
    modify_slots_order_(candidates->work_uniforms_items);
    modify_slots_order_(transfer_slots_equips);
    const bool owns_baibianguai = in_.shapeshifter == Shapeshifter::owned;
    const int work_uniform_nums = in_.work_uniform_upgrades;
    out_.counts = calc_combination_counts(*candidates, owns_baibianguai, work_uniform_nums);

    cb_.set_status(std::string(txt_status_started));
    if (env_.progress != nullptr) env_.progress->counting_start = now_seconds();
    LOG_DEBUG("\nitems={}\nnot_select_items={}\nwork_uniforms_items={}\ntransfer_slots_equips={}\ntransfer_max_count={}",
              repr_lists(candidates->items), repr_lists(candidates->not_select_items),
              repr_list(candidates->work_uniforms_items), repr_sets(transfer_slots_equips), transfer_max_count);

    at("starting the calculation");
    if (!prepare_only_) {
      // a stop pressed while preparing stays in force
      std::atomic<int>& exit_calc = env_.shared->exit_calc();
      // A failed exchange reloads `seen`, so a stop request that arrives between the load and the
      // exchange is noticed and ends the loop. A plain store of 0 would wipe it out. A flag of 1,
      // left by the run before, becomes 0.
      int seen = exit_calc.load();
      while (seen != exit_calc_stop_requested && !exit_calc.compare_exchange_weak(seen, 0)) {
      }
    }

    // Built from the reordered lists, so its flags follow the same slot order.
    const std::vector<bool> has_uniforms =
        pre_calc_has_uniforms(candidates->items, candidates->work_uniforms_items);
    const SpeedFlags flags = speed_flags(in_.speed);
    const bool prefer = prefer_god(in_.speed);
    LOG_INFO(
        "all_list_num={} (original_count={} bbg_count={} work_uniforms_count={})\n"
        "transfer_max_count={} has_baibianguai={}, can_upgrade_work_unifrom_nums={} dont_pruning={}, "
        "dont_prefer_god={}\ntransfer_slots_equips={}\nhas_uniforms={}\njob_name={} weapon_names={}",
        to_string(out_.counts.total()), to_string(out_.counts.original), to_string(out_.counts.baibianguai),
        to_string(out_.counts.work_uniforms), transfer_max_count, repr_bool(owns_baibianguai), work_uniform_nums,
        repr_bool(flags.dont_pruning), repr_bool(!prefer), repr_sets(transfer_slots_equips),
        repr_bools(has_uniforms), in_.job, repr_list(in_.weapons));

    at("building the search state");
    CalcStepData& s = step_data_;
    s.candidates.items = candidates->items;
    s.candidates.has_baibianguai = owns_baibianguai;
    s.candidates.not_select_items = candidates->not_select_items;
    s.candidates.has_uniforms = has_uniforms;
    s.candidates.can_upgrade_work_unifrom_nums = work_uniform_nums;
    s.candidates.work_uniforms_items = candidates->work_uniforms_items;
    s.candidates.transfer_max_count = transfer_max_count;
    s.candidates.transfer_slots_equips = transfer_slots_equips;
    // Set before max_possiable_setopt below, which takes it as input.
    s.candidates.last_god_slot = get_last_god_slot(candidates->items);
    s.position.current_index = 0;
    s.position.has_god = false;
    s.best.local_max_setop = 0;
    s.pruning.dont_pruning = flags.dont_pruning;
    s.pruning.set_perfect = set_perfect_;
    s.pruning.prefer_god = prefer;
    s.best.max_possiable_setopt = max_possiable_setopt(set_perfect_, prefer, s.candidates.last_god_slot);
    s.pruning.prune_cfg = config_->prune;
    s.settings = search_settings_of(*config_);
    // The configuration counts positions from 1 and the search from 0: a setting of 3 becomes 2,
    // and 0 becomes -1, with which no items are handed over.
    s.pruning.start_parallel_computing_at_depth_n = config_->multi_threading.start_parallel_computing_at_depth_n - 1;
    data.deal.ele_skill = ele_skill_;
    // A state that is only prepared takes no calculation number and no handle on the exit flag, so
    // env_.shared may be null up to here.
    if (prepare_only_) return true;
    data.exit_calc = exit_calc_handle(*env_.shared);

    at("numbering the calculation");
    // Each searched run gets a new number. It selects the calculation's slot in the shared state
    // and its entry in the pool.
    calc_index_ = ++producer_data.calc_index;
    producer_data.produced_count = 0;
    finished_ = false;
    return true;
  }

  // Step 17 and 18.
  void search_and_collect() {
    // The bonuses must be in the vector and the tables before run_search moves these into the
    // search state and serialises it.
    prepare_branch();
    run_search();
    if (!out_.finished) return;

    at("finishing");
    save_workbook_.reset();
    const double elapsed = now_seconds() - start_time_;
    out_.elapsed_seconds = elapsed;
    const bool incomplete = out_.failed_work_items > 0 || out_.lost_work_items > 0;
    cb_.set_status(std::string(out_.stopped ? txt_status_stopped : txt_status_done) + format_time(elapsed) +
                   (incomplete ? std::string(txt_result_incomplete) : ""));
    // Marks the calculation as over: stop_calc changes only a flag of 0, so a later stop has no
    // effect. run_search has already read whether the user stopped, so that isn't lost here.
    env_.shared->exit_calc().store(1);
    LOG_INFO("工作进程数：{}个 共处理workItem：{}个", env_.workers_started, produced_->load());
    LOG_INFO("计算耗时时间 = {}秒", elapsed);
  }

  // Account bonuses of the kind added to `base`; the per-code equipment
  // corrections go entry by entry into the code's row of `table`. Returns the
  // per-slot corrections of the bless outfit.
  FixupMap add_account_bonuses(JobKind kind, BaseArray& base, NumberTable& table) {
    at("adding the account bonuses");
    FixupMap equip_fixup;
    FixupMap huanzhuang_slot_fixup;
    BonusOptions options;
    options.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate =
        config_->data_fixup.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate;
    options.use_negative_equip_fixup_setting = config_->misc.use_negative_equip_fixup_setting;
    options.use_huanzhuang_slot_fixup = config_->misc.use_huanzhuang_slot_fixup;
    std::shared_ptr<const SettingMap> settings = all_settings();
    add_bonus_attributes_to_base_array(kind, base, in_.title, in_.pet, in_.save_name, equip_fixup,
                                       env_.game_data->equip_index_to_realname, huanzhuang_slot_fixup, *settings,
                                       options);
    for (const auto& [code, fixup] : equip_fixup) {
      auto row = table.find(code);
      // Codes without a row in this kind's table are skipped.
      if (row == table.end()) continue;
      std::vector<double>& values = row->second.values;
      // The shorter of the two lists sets the limit: a correction of 3 values changes the first 3
      // columns of a row of 30.
      for (std::size_t i = 0; i < values.size() && i < fixup.size(); ++i) values[i] += fixup[i];
    }
    return huanzhuang_slot_fixup;
  }

  // Branch steps before the rankings: starting vector and account bonuses.
  void prepare_branch() {
    at("building the starting vector");
    if (out_.kind == JobKind::deal) {
      BaseArray base = make_base_array(JobKind::deal);
      // The element strength from the save's cells enters only the deal vector; the buf branch
      // below starts from its own base values.
      base[index_deal_extra_all_element_strength] += static_cast<double>(ele_in_);
      add_account_bonuses(JobKind::deal, base, tables_.opt_one);
      CalcData& data = step_data_.calc_data;
      data.job_kind = JobKind::deal;
      data.deal.base_array_with_deal_bonus_attributes = std::move(base);
      // Moved only after add_account_bonuses has corrected the rows in place.
      data.deal.opt_one = std::move(tables_.opt_one);
      return;
    }
    buf_inputs_.job_name = in_.job;
    // Everything for buf is gathered in buf_inputs_ first; fill_calc_data then moves it into the
    // search state as a whole.
    buf_inputs_.base_values = buf_base_values(config_->initital_data, custom_buf_);
    BaseArray base = buf_start_vector(buf_inputs_.base_values);
    buf_inputs_.huanzhuang_slot_fixup = add_account_bonuses(JobKind::buf, base, tables_.opt_buf);
    buf_inputs_.base_array_with_buf_bonus_attributes = std::move(base);
    buf_inputs_.opt_buf = std::move(tables_.opt_buf);
    buf_inputs_.opt_buflvl = std::move(tables_.opt_buflvl);
  }

  // The heaps, the rankings' queues (one per ranking) and the leaf operation.
  void fill_calc_data(std::vector<std::shared_ptr<HeapQueue>> queues) {
    at("filling the calculation data");
    const int capacity = heap_capacity(*config_);
    const int batch_size = config_->data_transfer.batch_size;
    if (out_.kind == JobKind::deal) {
      CalcData& data = step_data_.calc_data;
      // One heap per queue, in the same order, so that an index names the same ranking in both.
      for (std::size_t i = 0; i < queues.size(); ++i) data.minheaps.emplace_back(capacity, batch_size);
      data.minheap_queues = std::move(queues);
      // Comes last, when the heaps, queues and tables it works with are in place.
      use_deal_scoring(step_data_);
      return;
    }
    buf_inputs_.heap_size = capacity;
    buf_inputs_.batch_size = batch_size;
    // buf_inputs_ is completed here and given away in the next statement, so this method can run
    // only once per Run.
    buf_inputs_.minheap_queues = std::move(queues);
    fill_buf_calc_data(step_data_, std::move(buf_inputs_), *config_);
  }

  // Branch steps from the rankings on, common to both kinds: rankings with their
  // fetching threads, calculation data, search, wait, final drain, hand-over.
  void run_search() {
    at("creating the rankings");
    if (env_.progress != nullptr) {
      // Must happen before the progress lambda and the producer below use *produced_; otherwise
      // the items would be counted in own_produced_ and the board would stay at 0.
      produced_ = &env_.progress->produced_items;  // the producer counts into the board
      produced_->store(0);
      env_.progress->produced_share.store(0.0);
    }
    const std::vector<RankingName>& names = ranking_names(out_.kind);
    const int capacity = heap_capacity(*config_);
    const int batch_size = config_->data_transfer.batch_size;
    // Declared before the rankings and the threads, so that it is destroyed after them: when the
    // search throws, the fetching threads are joined before the calculation is closed.
    PoolCalculation calculation(*env_.pool, calc_index_, static_cast<int>(names.size()));
    // Taken after the slot is opened, because opening resets the count it refers to.
    step_data_.best.max_setopt = max_setopt_handle(*env_.shared, calc_index_);

    std::vector<std::shared_ptr<MinHeapWithQueue>> rankings;
    std::vector<std::shared_ptr<HeapQueue>> queues;
    StopFlag finished;
    // Declared after the rankings and the flag, which its threads use, so that the threads are
    // joined before either is destroyed.
    FetchingThreads fetching(finished);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The ranking reads from this queue and the search state holds the same one, which is how
      // results reach the ranking.
      auto queue = ranking_heap_queue(calculation.queues()[i]);
      auto ranking = std::make_shared<MinHeapWithQueue>(
          std::string(names[i].name), MinHeap(capacity, batch_size), queue,
          [this] { return WorkProgress{calc_index_, produced_->load()}; });
      rankings.push_back(ranking);
      queues.push_back(queue);
    }
    if (env_.progress != nullptr) {
      // The board gets its own shared pointers under its lock, so a progress display can keep
      // using the rankings after this method has returned.
      std::lock_guard lock(env_.progress->mutex);
      env_.progress->minheap_with_queues = rankings;
    }
    for (auto& ranking : rankings) fetching.start(*ranking);

    fill_calc_data(std::move(queues));
    // Possible only now that fill_calc_data has put the scoring data into the state, and required
    // before the search puts its first item.
    env_.pool->set_calculation_tables(calc_index_, serialize_search_tables(step_data_));
    step_data_.operations.producer =
        noting_search_share(make_work_producer(*env_.pool, calc_index_, *produced_), env_.progress);

    at("searching");
    if (env_.progress != nullptr) env_.progress->producing = true;
    // Ends the producing phase on the board if the search throws. After a normal end it is
    // disarmed by the null board below.
    struct ProducingEnds {
      CalcProgressBoard* board;
      ~ProducingEnds() {
        if (board != nullptr) board->producing = false;
      }
    } producing_ends{env_.progress};
    parallel_dfs(step_data_);
    producing_ends.board = nullptr;
    if (env_.progress != nullptr) {
      // The share is filled up before the producing flag falls, because the notes taken during the
      // search need not reach 1.0.
      env_.progress->produced_share = 1.0;
      env_.progress->producing = false;
    }

    at("waiting for the work items");
    // The order matters. After join() every result is in its queue; after finish() no other thread
    // touches the heaps; then the drain below can merge what is left from this thread alone.
    // Draining before join() could miss results that are still on their way.
    env_.pool->join();
    fetching.finish();
    // Read before search_and_collect overwrites the flag with 1.
    out_.stopped = env_.shared->exit_calc().load() == exit_calc_stop_requested;

    at("final drain");
    for (auto& ranking : rankings) {
      log_result_queue_info(spdlog::level::info, "after join", *ranking);
      try_fetch_result(*ranking);
      log_result_queue_info(spdlog::level::info, "after final", *ranking);
    }
    out_.work_items = produced_->load();
    // Works only while the calculation is open, so `calculation` must still be in scope here.
    const WorkFailures failures = env_.pool->work_failures(calc_index_);
    out_.failed_work_items = failures.failed;
    out_.lost_work_items = failures.lost;
    out_.first_work_failure = failures.first;
    if (failures.any()) {
      LOG_ERROR("calc#{}: {} work items failed and {} were lost, the first: {}", calc_index_, failures.failed,
                failures.lost, failures.first);
    }

    at("collecting the results");
    cb_.set_status(std::string(txt_status_collecting));
    // The window gets at most ui_top_n entries per ranking, while the export and the outcome get
    // all that the heap kept.
    ShownResults shown;
    shown.kind = out_.kind;
    shown.ele_skill = ele_skill_;
    shown.partial = out_.stopped;
    shown.incomplete = failures.any();
    shown.job = in_.job;
    shown.cooldown_mode = cooldown_mode_text(in_.cooldown);
    shown.element_correction = element_correction_text(ele_skill_);
    shown.custom_values = buf_custom_values_text(custom_buf_);
    const DisplayContext display_context{config_.get(), in_.save_name, &env_.game_data->equip_index_to_realname};
    const bool deal = out_.kind == JobKind::deal;
    ExportRequest export_request{ele_skill_,
                                 deal ? deal_col_names() : buf_col_names(),
                                 in_.job,
                                 std::string(label(in_.cooldown)),
                                 env_.game_data->equip_index_to_realname,
                                 custom_buf_,
                                 deal ? ExtractRankColsFunc(extract_deal_rank_cols)
                                      : ExtractRankColsFunc(extract_buf_rank_cols),
                                 {}};
    for (std::size_t i = 0; i < rankings.size(); ++i) {
      // getTop fixes the order of the entries; their texts are added below at the same indexes,
      // and later readers match the two by position.
      RankingResult result{rankings[i]->name, std::string(names[i].export_sheet_name),
                           rankings[i]->minheap.getTop(), rankings[i]->minheap.processed_result_count(), {}};
      for (const ResultEntry& entry : result.entries) {
        result.display.push_back(
            rank_display(out_.kind, static_cast<int>(i), entry.score, entry.record, display_context));
      }
      std::vector<ScoredRecord> top;
      std::vector<RankDisplay> top_display;
      for (std::size_t r = 0; r < result.entries.size() && r < static_cast<std::size_t>(ui_top_n); ++r) {
        top.emplace_back(result.entries[r].score, result.entries[r].record);
        top_display.push_back(result.display[r]);
        // r starts at 0, so the status counts 1, 2, 3.
        if (deal) cb_.set_status(fmt::format(fmt::runtime(txt_status_collecting_n), r + 1));
      }
      shown.rankings.push_back(std::move(top));
      shown.display.push_back(std::move(top_display));
      export_request.rankings.push_back({result.export_sheet_name, result.entries});
      // Moved last, since the export request above still copies the entries from it.
      out_.rankings.push_back(std::move(result));
    }
    // The window is filled before the export starts, so a failing export doesn't keep the results
    // from being shown.
    cb_.show_results(shown);
    cb_.export_results(export_request);
    // One message per calculation, however many items failed.
    if (failures.any()) {
      cb_.show_message(MessageIcon::error, std::string(title_error),
                       fmt::format(fmt::runtime(msg_work_items_failed), failures.failed, failures.lost,
                                   failures.first));
    }
    out_.finished = true;
  }

  const CalcInputs& in_;
  CalcEnvironment& env_;
  CalcCallbacks& cb_;
  // Written by at() and read by calc_with_try_except after a failure.
  std::string& step_;
  std::shared_ptr<const Config> config_;
  CalcOutcome out_;

  int set_perfect_ = 0;
  double start_time_ = 0;
  CalcGameData tables_;
  CustomBufData custom_buf_;
  std::optional<xlsx::Workbook> save_workbook_;
  int ele_skill_ = 0;
  long long ele_in_ = 0;
  bool prepare_only_ = false;
  CalcStepData step_data_;
  int calc_index_ = 0;
  // Counts the items when there is no progress board.
  std::atomic<int> own_produced_{0};
  std::atomic<int>* produced_ = &own_produced_;  // the progress board's counter when there is one
  bool finished_ = false;
  BufCalcInputs buf_inputs_;
};

}  // namespace

// The position in this list is the ranking's index everywhere in a run: in the pool's queues, the
// heaps, the window texts and the export. The lists are built on first use and live until the
// program ends, so the reference stays valid.
const std::vector<RankingName>& ranking_names(JobKind kind) {
  static const std::vector<RankingName> deal = {{"输出排行", deal_export_sheet_names()[0]}};
  static const std::vector<RankingName> buf = [] {
    std::vector<RankingName> names;
    for (int i = 0; i < buf_ranking_count; ++i) names.push_back({buf_ranking_names()[i], buf_export_sheet_names()[i]});
    return names;
  }();
  return kind == JobKind::deal ? deal : buf;
}

// The heaps keep as many entries as the larger of the two users needs. With the export off, or set
// to no more ranks than the window shows, that is ui_top_n, so the window isn't cut short by a
// small export setting.
int heap_capacity(const Config& config) {
  const auto& excel = config.export_result_as_excel;
  if (excel.enable && excel.export_rank_count > ui_top_n) return excel.export_rank_count;
  return ui_top_n;
}

// Turns the window's texts into typed values. A text that can't be parsed falls back to a default:
// 20 seconds, cooldown on, middle speed, no shapeshifter, legends when needed. The job and the
// weapons are taken over unchecked, as prepare() turns down unknown ones with a message.
CalcInputs calc_inputs_from(const MainWindowChoices& choices, std::string save_name, TickStateMap select_item) {
  CalcInputs inputs;
  inputs.job = choices.job;
  inputs.kind = job_kind_of(choices.job);
  inputs.weapons = choices.weapons;
  inputs.fight_time = parse_fight_time(choices.fight_time).value_or(FightTime::seconds_20);
  inputs.title = choices.title;
  inputs.pet = choices.pet;
  inputs.cooldown = parse_cooldown(choices.cd).value_or(Cooldown::on);
  inputs.speed = parse_speed(choices.speed).value_or(Speed::middle);
  inputs.shapeshifter =
      parse_shapeshifter(choices.has_baibianguai).value_or(Shapeshifter::not_owned);
  inputs.work_uniform_upgrades =
      get_can_upgrade_work_unifrom_nums(choices.can_upgrade_work_uniforms_nums);
  inputs.transfer_from = choices.transfer_from;
  inputs.max_transfer_count = get_can_transfer_nums(choices.max_transfer_count);
  inputs.legend_defaults = parse_legend_defaults(choices.use_pulei_legend_by_default)
                               .value_or(LegendDefaults::when_needed);
  inputs.save_name = std::move(save_name);
  inputs.select_item = std::move(select_item);
  return inputs;
}

// Sums the cells with the element skill and a fixed 13, B18 being subtracted. With 10, 20 and 30
// in B14 to B16, a skill of 40, 5 in B18 and 15 in B19, the result is 10 + 20 + 30 + 40 - 5 + 15 +
// 13 = 123. B17 isn't read. One cell that isn't a whole number leaves no result, and the run then
// ends early.
std::optional<long long> element_strength(const xlsx::Sheet& custom, int ele_skill) {
  long long cells[5];
  const char* addresses[5] = {"B14", "B15", "B16", "B18", "B19"};
  for (int i = 0; i < 5; ++i) {
    std::optional<long long> value = parse_whole_number(custom.cell(addresses[i]));
    if (!value) return std::nullopt;
    cells[i] = *value;
  }
  return cells[0] + cells[1] + cells[2] + ele_skill - cells[3] + cells[4] + 13;
}

// Lets exceptions through to the caller, and the step text is lost with them; calc_with_try_except
// is the variant that reports.
CalcOutcome calc(const CalcInputs& inputs, CalcEnvironment& env, CalcCallbacks& callbacks) {
  std::string step;
  return Run(inputs, env, callbacks, step).run();
}

// `why` is written only when there is no state, and may be null. The callbacks are used here too:
// the result window is hidden and the status changes.
std::optional<CalcStepData> prepare_search_state(const CalcInputs& inputs, CalcEnvironment& env,
                                                 CalcCallbacks& callbacks, std::string* why) {
  std::string step;
  Run run(inputs, env, callbacks, step, true);
  std::optional<CalcStepData> state = run.prepared_state();
  if (!state && why != nullptr) *why = run.message();
  return state;
}

// Both pointers may be null: without inputs the report has no sections on the choices and the
// equipment, and without game data the item names are looked up in an empty map.
std::string calc_error_report(const std::string& failure_text, const CalcInputs* inputs,
                              const StartupGameData* game_data) {
  const std::shared_ptr<const Config> current = config();
  ReportSections sections;
  sections.context = "calc";
  sections.failure = failure_text;
  sections.config_text = config_to_text(*current);
  sections.settings_json = settings_json();
  if (inputs != nullptr) {
    JsonWriter w;
    w.start_object();
    w.key("speed");
    w.string(label(inputs->speed));
    w.key("weapons");
    w.strings(inputs->weapons);
    // The views point into `inputs` and the label tables, so nothing is copied until the loop
    // writes them.
    const std::pair<const char*, std::string_view> more[] = {
        {"job_name", inputs->job},
        {"shuchu_time", label(inputs->fight_time)},
        {"style", inputs->title},
        {"creature", inputs->pet},
        {"cooldown", label(inputs->cooldown)},
        {"baibianguai", label(inputs->shapeshifter)},
        {"work_uniform", work_uniform_upgrade_labels.at(static_cast<std::size_t>(inputs->work_uniform_upgrades))}};
    for (const auto& [key, value] : more) {
      w.key(key);
      w.string(std::string(value));
    }
    w.key("transfer");
    w.strings(inputs->transfer_from);
    w.key("max_transfer_count");
    // An index outside the labels throws; report_error_with_context catches it and logs that no
    // report was built.
    w.string(std::string(transfer_count_labels.at(static_cast<std::size_t>(inputs->max_transfer_count))));
    w.key("use_pulei");
    w.string(std::string(label(inputs->legend_defaults)));
    w.key("save_name");
    w.string(inputs->save_name);
    w.end_object();
    sections.ui_options_json = w.text();

    // The candidate lists as the run read them; none when they can't be built.
    JsonWriter e;
    e.start_object();
    std::optional<EquipCandidates> candidates;
    // The failure being reported may come from these very lists, so an exception here is only
    // logged and the section stays an empty object.
    try {
      candidates = get_equips(inputs->select_item, current->ui.layout, inputs->speed, inputs->legend_defaults);
    } catch (const std::exception& error) {
      LOG_WARNING("error report: no candidate lists: {}", error.what());
    }
    if (candidates) {
      // A named empty map lets the reference below bind to either map without copying one.
      static const EquipNameMap no_names;
      const EquipNameMap& names = game_data != nullptr ? game_data->equip_index_to_realname : no_names;
      e.key("items");
      e.start_array();
      // The slots come in the order get_equips gives, not in the search order that prepare() makes
      // of it.
      for (const auto& slot : get_equip_slots_with_name(names, candidates->items)) {
        e.start_array();
        for (const auto& [code, name] : slot) {
          e.start_array();
          e.string(code);
          e.string(name);
          e.end_array();
        }
        e.end_array();
      }
      e.end_array();
      e.key("not_select_items");
      e.start_array();
      for (const auto& slot : candidates->not_select_items) e.strings(slot);
      e.end_array();
      e.key("work_uniforms_items");
      e.strings(candidates->work_uniforms_items);
    }
    e.end_object();
    sections.equips_json = e.text();
  }
  return build_report(sections, get_hardward_info());
}

// The steps are ordered so that a later one can fail without undoing the earlier: the flag is
// released, the window hidden, the failure logged and shown, and only then is the report built. A
// null target means the configured one.
void report_error_with_context(const std::string& failure_text, CalcEnvironment& env, CalcCallbacks& callbacks,
                               const CalcInputs* inputs, const ReportTarget* target) {
  if (env.shared != nullptr) env.shared->exit_calc().store(1);
  try {
    // A failure to hide the window is swallowed, since it would otherwise take the place of the
    // one being reported.
    callbacks.hide_result_window();
  } catch (...) {
  }
  LOG_ERROR("calc unhandled exception\n{}", failure_text);
  callbacks.show_message(MessageIcon::error, std::string(title_error),
                         fmt::format(fmt::runtime(msg_calc_unhandled), failure_text));
  try {
    const std::string report = calc_error_report(failure_text, inputs, env.game_data);
    deliver_report(report, target != nullptr ? *target : configured_report_target());
  } catch (const std::exception& error) {
    LOG_WARNING("error report of the calculation not built: {}", error.what());
  }
}

CalcOutcome calc_with_try_except(const CalcInputs& inputs, CalcEnvironment& env, CalcCallbacks& callbacks) {
  // Declared first, so its destructor runs last and also flushes what the failure handling logged.
  struct FlushLogsAtEnd {
    ~FlushLogsAtEnd() { flush_logs(); }
  } flush_at_end;
  std::string step = "starting";
  CalcOutcome outcome;
  // Filled in before the run, because an exception destroys the Run together with its own outcome.
  outcome.job = inputs.job;
  outcome.weapon_names = inputs.weapons;
  outcome.kind = inputs.kind;
  try {
    return Run(inputs, env, callbacks, step).run();
  } catch (...) {
    // The exception has to be picked up inside this handler. `step` still holds the name of the
    // step that was running.
    const std::string text = describe_failure(std::current_exception(), step);
    outcome.message = text;
    // Reporting shows a message and can throw as well. Such an exception is only logged, because
    // calc_thread calls this function on a thread of its own, where an escaping exception would
    // end the process.
    try {
      report_error_with_context(text, env, callbacks, &inputs);
    } catch (const std::exception& e) {
      LOG_ERROR("reporting the calculation failure failed: {}", e.what());
    } catch (...) {
      LOG_ERROR("reporting the calculation failure failed");
    }
  }
  return outcome;
}

// The inputs are moved into the thread, but `env` and `callbacks` are held by reference and must
// outlive it. The caller has to join or detach the returned thread. `done` may be empty; otherwise
// it runs on the calculation thread, outside the failure handling, so it must not throw.
std::thread calc_thread(CalcInputs inputs, CalcEnvironment& env, CalcCallbacks& callbacks,
                        std::function<void(CalcOutcome)> done) {
  return std::thread([inputs = std::move(inputs), &env, &callbacks, done = std::move(done)] {
    CalcOutcome outcome = calc_with_try_except(inputs, env, callbacks);
    if (done) done(std::move(outcome));
  });
}

// Both marks can appear together, the one for a stopped run first.
std::string result_window_title(const ShownResults& results) {
  return "计算结果 - ver" + std::string(now_version) + (results.partial ? std::string(txt_result_partial) : "") +
         (results.incomplete ? std::string(txt_result_incomplete) : "");
}

// Only a flag of 0, a running calculation, is changed, and the result is then true. When the flag
// is 1 or a stop is already requested it stays as it is and the result is false, so a second press
// changes nothing.
bool stop_calc(SharedState& shared) {
  LOG_INFO("手动停止计算");
  int running = 0;
  return shared.exit_calc().compare_exchange_strong(running, exit_calc_stop_requested);
}

}  // namespace velk
