/*
 * Adds the start vector and the rows of a combination entry by entry, then replaces the two
 * maximum entries with the largest value seen. sum_deal_rows() picks the kernel: 512-bit or
 * 128-bit lanes in SSE2 builds, a scalar loop elsewhere. The choice between the widths is one
 * atomic flag shared by all threads.
 */
#include "deal_row_sums.h"

#include <atomic>

#include "const.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velk {
namespace {

#if defined(__SSE2__)
// Rows live in vectors of 32-double arrays: 16-byte aligned.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16 && sizeof(DealVector) % 16 == 0);

// max(m, r) is r only when r > m, which is what MAXPD(r, m) gives lane by lane,
// NaNs and signed zeros included. The two maximum entries sit side by side.
static_assert(index_deal_increase_percent_crit_damage ==
              index_deal_increase_percent_attack_damage + 1);
constexpr int kMaxima = index_deal_increase_percent_attack_damage;

// Runs after the sums are stored, since it overwrites the two summed entries. It reads the rows
// again, so `out` must not be one of them.
inline void store_maxima(double* out, const DealRows& rows, double a, double c) {
  // _mm_set_pd takes the high lane first: a lands in lane 0 and c in lane 1.
  __m128d maxima = _mm_set_pd(c, a);
  for (const double* row : rows.rows) maxima = _mm_max_pd(_mm_load_pd(row + kMaxima), maxima);
  _mm_store_pd(out + kMaxima, maxima);
}

// Sixteen entries at a time in eight registers.
void sum_rows_128(double* out, const double* start, const DealRows& rows, double a, double c) {
  constexpr int kChunk = 16;
  for (int base = 0; base < deal_entry_count; base += kChunk) {
    __m128d acc[kChunk / 2];
    for (int i = 0; i < kChunk / 2; ++i) acc[i] = _mm_load_pd(start + base + 2 * i);
    for (const double* row : rows.rows) {
      // Rows are added in their given order, because floating-point addition rounds differently
      // when regrouped.
      for (int i = 0; i < kChunk / 2; ++i) acc[i] = _mm_add_pd(acc[i], _mm_load_pd(row + base + 2 * i));
    }
    for (int i = 0; i < kChunk / 2; ++i) _mm_store_pd(out + base + 2 * i, acc[i]);
  }
  store_maxima(out, rows, a, c);
}

// All 32 entries in four registers.
[[gnu::target("avx512f")]] void sum_rows_512(double* out, const double* start, const DealRows& rows,
                                              double a, double c) {
  __m512d acc[4];
  // Unaligned loads are needed, as the vectors promise 16 bytes of alignment and not 64.
  for (int i = 0; i < 4; ++i) acc[i] = _mm512_loadu_pd(start + 8 * i);
  for (const double* row : rows.rows) {
    for (int i = 0; i < 4; ++i) acc[i] = _mm512_add_pd(acc[i], _mm512_loadu_pd(row + 8 * i));
  }
  for (int i = 0; i < 4; ++i) _mm512_storeu_pd(out + 8 * i, acc[i]);
  store_maxima(out, rows, a, c);
}

bool cpu_has_avx512f() {
  static const bool has = [] {
    // The initialiser of wide_sums calls this during static initialisation, when the processor
    // data may not be set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return has;
}

std::atomic<bool> wide_sums{cpu_has_avx512f()};
#else
void sum_rows_scalar(double* out, const double* start, const DealRows& rows, double a, double c) {
  for (int i = 0; i < deal_entry_count; ++i) {
    double acc = start[i];
    for (const double* row : rows.rows) acc += row[i];
    out[i] = acc;
  }
  for (const double* row : rows.rows) {
    a = use_max_entry(a, row[index_deal_increase_percent_attack_damage]);
    c = use_max_entry(c, row[index_deal_increase_percent_crit_damage]);
  }
  out[index_deal_increase_percent_attack_damage] = a;
  out[index_deal_increase_percent_crit_damage] = c;
}
#endif

}  // namespace

void sum_deal_rows(double* out, const double* start, const DealRows& rows, double a, double c) {
#if defined(__SSE2__)
  // Relaxed order is enough: the flag guards no other data, and both widths give the same bits.
  if (wide_sums.load(std::memory_order_relaxed)) {
    sum_rows_512(out, start, rows, a, c);
  } else {
    sum_rows_128(out, start, rows, a, c);
  }
#else
  sum_rows_scalar(out, start, rows, a, c);
#endif
}

void use_wide_row_sums(bool on) {
#if defined(__SSE2__)
  // The processor check keeps `on` from selecting instructions the machine lacks.
  wide_sums.store(on && cpu_has_avx512f());
#else
  (void)on;
#endif
}

}  // namespace velk
