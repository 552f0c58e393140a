// Overhead of the worker pool: item round trips and per-calculation tables.
// The executable is also its own worker program (worker switch).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common.h"
#include "producer_consumer.h"
#include "shared_state.h"
#include "worker_pool.h"

namespace {

// Sends one small result and, for "tables", the size of the tables it got.
void bench_routine(const velk::WorkContext& context, const std::string& item) {
  context.results.put(0, item == "tables" ? std::to_string(context.tables.size()) : item);
}

struct Pool {
  velk::SharedState shared = velk::SharedState::create();
  std::unique_ptr<velk::WorkerPool> pool;
  int calc_index = 0;
  explicit Pool(int workers) {
    velk::WorkerPoolOptions options;
    options.worker_count = workers;
    options.local_routine = bench_routine;
    pool = std::make_unique<velk::WorkerPool>(shared, std::move(options));
  }
};

Pool& pool_of(int workers) {
  static Pool one(1), two(2);
  return workers == 1 ? one : two;
}

// One small item at a time: put, wait, collect its result.
void BM_ItemRoundTrip(benchmark::State& state) {
  Pool& p = pool_of(static_cast<int>(state.range(0)));
  const int calc = ++p.calc_index;
  velk::ResultQueues queues = p.pool->open_calculation(calc, 1, std::string(1 << 20, 't'));
  for (auto _ : state) {
    p.pool->put({calc, "item"});
    p.pool->join();
    benchmark::DoNotOptimize(queues[0]->try_get());
  }
  p.pool->close_calculation(calc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemRoundTrip)->Arg(1)->Arg(2)->UseRealTime();

// A calculation's worth of small items in one go.
void BM_BatchOf100Items(benchmark::State& state) {
  Pool& p = pool_of(2);
  const int calc = ++p.calc_index;
  velk::ResultQueues queues = p.pool->open_calculation(calc, 1, std::string(1 << 20, 't'));
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) p.pool->put({calc, "item"});
    p.pool->join();
    while (queues[0]->try_get()) {
    }
  }
  p.pool->close_calculation(calc);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BatchOf100Items)->UseRealTime();

// The per-item cost of the pool: a calculation of 2,000 small items, each
// answered with one small result (wall time and CPU time of the main process).
void BM_ItemsOfACalculation(benchmark::State& state) {
  constexpr int kItems = 2000;
  Pool& p = pool_of(static_cast<int>(state.range(0)));
  const int calc = ++p.calc_index;
  velk::ResultQueues queues = p.pool->open_calculation(calc, 1, std::string(1 << 10, 't'));
  const std::string item(120, 'i');  // about the size of a search item
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) p.pool->put({calc, item});
    p.pool->join();
    while (queues[0]->try_get()) {
    }
  }
  p.pool->close_calculation(calc);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ItemsOfACalculation)->Arg(1)->Arg(2)->UseRealTime()->MeasureProcessCPUTime();

// A new calculation with 1 MB of tables, one item per worker: each worker
// receives the tables once.
void BM_CalculationWith1MBTables(benchmark::State& state) {
  Pool& p = pool_of(2);
  const std::string tables(1 << 20, 't');
  for (auto _ : state) {
    const int calc = ++p.calc_index;
    velk::ResultQueues queues = p.pool->open_calculation(calc, 1, tables);
    p.pool->put({calc, "tables"});
    p.pool->put({calc, "tables"});
    p.pool->join();
    p.pool->close_calculation(calc);
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(tables.size()));
}
BENCHMARK(BM_CalculationWith1MBTables)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  velk::set_console_level("warning");
  if (auto worker = velk::parse_worker_args(argc, argv)) return velk::run_worker(*worker, bench_routine);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
