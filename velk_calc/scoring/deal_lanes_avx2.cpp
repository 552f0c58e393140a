// The lane scorer's kernels on 256-bit registers: four weapons side by side.
// Built with -mavx2 (see velk_calc/CMakeLists.txt) and called only where the
// processor has AVX2; holds nothing but these kernels.
#include "deal_lane_types.h"

#include <immintrin.h>

namespace velk {
namespace {

struct Avx2 {
  static constexpr int kLanes = 4;
  using reg = __m256d;
  static reg load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, reg a) { _mm256_storeu_pd(p, a); }
  static reg set1(double x) { return _mm256_set1_pd(x); }
  static reg add(reg a, reg b) { return _mm256_add_pd(a, b); }
  static reg sub(reg a, reg b) { return _mm256_sub_pd(a, b); }
  static reg mul(reg a, reg b) { return _mm256_mul_pd(a, b); }
  static reg div(reg a, reg b) { return _mm256_div_pd(a, b); }
  static reg max(reg r, reg m) { return _mm256_max_pd(r, m); }
  static reg first_lanes(const reg* r) {
    return _mm256_permute2f128_pd(_mm256_unpacklo_pd(r[0], r[1]), _mm256_unpacklo_pd(r[2], r[3]), 0x20);
  }
  static reg lane(reg r, int i) {
    switch (i) {
      case 0: return _mm256_permute4x64_pd(r, 0x00);
      case 1: return _mm256_permute4x64_pd(r, 0x55);
      case 2: return _mm256_permute4x64_pd(r, 0xAA);
      default: return _mm256_permute4x64_pd(r, 0xFF);
    }
  }
  static bool same(reg a, reg b) {
    return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)))) == 0xF;
  }
};

#include "deal_lane_kernel.h"

constexpr LaneKernel kKernel = lane_kernel_of<Avx2>();

}  // namespace

const LaneKernel& avx2_lane_kernel() { return kKernel; }

}  // namespace velk
