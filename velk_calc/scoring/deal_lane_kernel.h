// The arithmetic of the lane scorer (deal_lanes.h), written once over a vector
// type V of L doubles: every lane runs the scalar scorer's operations on one
// weapon, in the same order, so every lane's bits are the scalar ones.
//
// Included by the translation units of each instruction set, inside their
// anonymous namespace, so that no function here gets external linkage and code
// built for a wider instruction set can't be linked into a narrower caller.
// Rows of lanes: entry e of lane l at [e * L + l].
//
// V provides: kLanes, reg, load, store, set1, add, sub, mul, div, max(r, m)
// (r where r > m, else m: the maximum entries' rule), same(a, b) (every lane
// the same bits), first_lanes(r) (lane i holds lane 0 of r[i]), lane(r, i)
// (lane i of r in every lane).

// multiply_entry's step on a skill-attack value: (s / 100 + 1) x factor (or / factor)
// x 100 - 100; sign 0 keeps it.
template <class V>
typename V::reg lane_skill_step(typename V::reg s, const LaneStep& step) {
  const typename V::reg c100 = V::set1(100);
  const typename V::reg c1 = V::set1(1);
  if (step.sign > 0) return V::sub(V::mul(V::mul(V::add(V::div(s, c100), c1), V::set1(step.factor)), c100), c100);
  if (step.sign < 0) return V::sub(V::mul(V::div(V::add(V::div(s, c100), c1), V::set1(step.factor)), c100), c100);
  return s;
}

// The per-weapon sums after pieces first+1..end from those after `first`
// (block d of `sums`, `block` doubles apart, holds the sums after d pieces):
// piece d's row `rows[d]` added on the listed entries, its skill step `steps[d]`
// on entry 11, its entries 30 and 31 by maximum; for `groups` groups of L weapons.
template <class V>
void lane_advance(double* sums, long block, int first, int end, const double* const* rows, const LaneStep* steps,
                  const int* entries, int entry_count, int groups) {
  constexpr int L = V::kLanes;
  using R = typename V::reg;
  for (int g = 0; g < groups; ++g) {
    double* at = sums + g * 32 * L + first * block;
    for (int i = 0; i < entry_count; ++i) {
      const int e = entries[i];
      R r = V::load(at + e * L);
      for (int d = first; d < end; ++d) {
        r = V::add(r, V::set1(rows[d][e]));
        V::store(at + (d + 1 - first) * block + e * L, r);
      }
    }
    R s = V::load(at + 11 * L);
    R a = V::load(at + 30 * L);
    R c = V::load(at + 31 * L);
    for (int d = first; d < end; ++d) {
      s = lane_skill_step<V>(s, steps[d]);
      a = V::max(V::set1(rows[d][30]), a);
      c = V::max(V::set1(rows[d][31]), c);
      double* to = at + (d + 1 - first) * block;
      V::store(to + 11 * L, s);
      V::store(to + 30 * L, a);
      V::store(to + 31 * L, c);
    }
  }
}

// The summed vectors into `v` from the stack's block `x` after ten pieces, which
// holds the sums of the chained entries and the start (weapon and set-bonus
// rows) of the exact ones: every entry adds `add` (the last piece's row on the
// chained entries; its row, the pieces' sum and the folded fix-up steps on the
// exact ones), but entry 11 takes the last piece's skill step `last_step` and
// 30 and 31 its row's `last_30` and `last_31` by maximum; then the fix-up steps
// of rules 1-28 left in `program`, but for those of entry 11 (lane_skill).
template <class V>
void lane_fix(const double* x, const double* add, double last_30, double last_31, LaneStep last_step, double* v,
              const LaneFixProgram& program, int groups) {
  constexpr int L = V::kLanes;
  using R = typename V::reg;
  for (int g = 0; g < groups; ++g, x += 32 * L, v += 32 * L) {
    const R s = lane_skill_step<V>(V::load(x + 11 * L), last_step);
    const R max_30 = V::max(V::set1(last_30), V::load(x + 30 * L));
    const R max_31 = V::max(V::set1(last_31), V::load(x + 31 * L));
    for (int e = 0; e < 32; ++e) V::store(v + e * L, V::add(V::load(x + e * L), V::set1(add[e])));
    V::store(v + 11 * L, s);
    V::store(v + 30 * L, max_30);
    V::store(v + 31 * L, max_31);
    for (int i = 0; i < program.entry_count; ++i) {
      const int e = program.entries[i];
      R r = V::load(v + e * L);
      for (int a = program.begin[i]; a < program.begin[i + 1]; ++a) r = V::add(r, V::set1(program.amounts[a]));
      V::store(v + e * L, r);
    }
  }
}

// The fix-up steps of entry 11 of each leaf's program on its vectors (`block`
// doubles apart): chains of dependent divisions, so the leaves' chains run side by side.
template <class V>
void lane_skill(double* v, long block, const LaneFixProgram* programs, int leaves, int groups) {
  constexpr int L = V::kLanes;
  int longest = 0;
  for (int b = 0; b < leaves; ++b) longest = programs[b].skill_count > longest ? programs[b].skill_count : longest;
  for (int i = 0; i < longest; ++i) {
    for (int b = 0; b < leaves; ++b) {
      if (i >= programs[b].skill_count) continue;
      const LaneFixup& f = programs[b].skill[i];
      for (int g = 0; g < groups; ++g) {
        double* at = v + b * block + g * 32 * L + 11 * L;
        const typename V::reg s = V::load(at);
        V::store(at, f.withdraws ? lane_skill_step<V>(s, f.step) : V::add(s, V::set1(f.amount)));
      }
    }
  }
}

// Factor `f` of the memo from the entries `entries` of the group at `v`: kept
// while their bits stay, else worked out by make(entries' values) and kept.
template <class V, int N, class Make>
typename V::reg memo_factor(LaneDamageMemo& memo, int f, const double* v, const int (&entries)[N], Make make) {
  constexpr int L = V::kLanes;
  typename V::reg in[N];
  bool same = memo.valid[f];
  for (int i = 0; i < N; ++i) {
    in[i] = V::load(v + entries[i] * L);
    same = same && V::same(in[i], V::load(memo.entries[f][i]));
  }
  if (same) return V::load(memo.value[f]);
  const typename V::reg value = make(in);
  for (int i = 0; i < N; ++i) V::store(memo.entries[f][i], in[i]);
  V::store(memo.value[f], value);
  memo.valid[f] = true;
  return value;
}

// x[f] / 100 for the listed factors. A factor whose operand has the same bits
// in every lane (bit f of `uniform`) is divided once: L such operands share one
// register, each in a lane of its own, and the quotients go back to every lane.
// Division is exact per lane, so the bits are those of dividing each lane.
template <class V>
void divide_by_100(typename V::reg* x, int count, unsigned uniform) {
  constexpr int L = V::kLanes;
  using R = typename V::reg;
  const R c100 = V::set1(100);
  int packed[32];
  int packed_count = 0;
  for (int f = 0; f < count; ++f) {
    if (uniform >> f & 1u) {
      packed[packed_count++] = f;
    } else {
      x[f] = V::div(x[f], c100);
    }
  }
  for (int first = 0; first < packed_count; first += L) {
    R operands[L];
    for (int i = 0; i < L; ++i) operands[i] = first + i < packed_count ? x[packed[first + i]] : c100;
    const R quotients = V::div(V::first_lanes(operands), c100);
    for (int i = 0; i < L && first + i < packed_count; ++i) x[packed[first + i]] = V::lane(quotients, i);
  }
}

// The damage formula of every lane of the fixed-up vectors `v`, into `damage`.
// Group g keeps its factors in memos[g % memo_groups]; `uniform` lists the
// factors x / 100 (LaneOver100) whose operands are the same in every lane.
template <class V>
void lane_damage(const double* v, double* damage, const LaneCoefficients& k, int groups, LaneDamageMemo* memos,
                 int memo_groups, unsigned uniform) {
  constexpr int L = V::kLanes;
  using R = typename V::reg;
  const R c100 = V::set1(100);
  const R c1 = V::set1(1);
  for (int g = 0; g < groups; ++g, v += 32 * L, damage += L) {
    LaneDamageMemo& memo = memos[g % memo_groups];
    auto e = [v](int index) { return V::load(v + index * L); };
    R active = V::add(e(21), V::mul(e(22), V::set1(k.job_lv[0])));
    for (int i = 1; i < 6; ++i) active = V::add(active, V::mul(e(22 + i), V::set1(k.job_lv[i])));
    const R element = V::add(V::mul(e(9), V::set1(0.0045)), V::set1(1.05));
    R x[kLaneOver100Count];
    x[kOver100Attack] = V::add(e(30), e(2));
    x[kOver100Crit] = V::add(e(31), e(3));
    x[kOver100Additional] = V::add(e(4), V::mul(e(5), element));
    x[kOver100Entry6] = e(6);
    x[kOver100Entry7] = e(7);
    x[kOver100Entry8] = e(8);
    x[kOver100Entry10] = e(10);
    x[kOver100Entry11] = e(11);
    x[kOver100Entry12] = e(12);
    x[kOver100Active] = active;
    x[kOver100Cool] = V::mul(V::set1(k.cool_on), e(20));
    divide_by_100<V>(x, kLaneOver100Count, uniform);
    const R level = memo_factor<V>(memo, 0, v, {0}, [&](const R* in) {
      return V::div(V::add(V::set1(54500), V::mul(V::set1(3.31), in[0])), V::set1(54500));
    });
    const R stats = memo_factor<V>(memo, 1, v, {1}, [&](const R* in) {
      return V::div(V::add(V::set1(4800), in[0]), V::set1(4800));
    });
    const R passive = memo_factor<V>(memo, 2, v, {16, 17, 18, 19}, [&](const R* in) {
      R product = V::div(V::add(c100, V::mul(in[0], V::set1(k.job_pas[0]))), c100);
      for (int i = 1; i < 4; ++i) product = V::div(V::mul(product, V::add(c100, V::mul(in[i], V::set1(k.job_pas[i])))), c100);
      return product;
    });
    R product = V::mul(V::add(x[kOver100Attack], c1), V::add(x[kOver100Crit], c1));
    product = V::mul(product, V::add(x[kOver100Additional], c1));
    product = V::mul(product, V::add(x[kOver100Entry6], c1));
    product = V::mul(product, V::add(x[kOver100Entry7], c1));
    product = V::mul(product, V::add(x[kOver100Entry8], c1));
    product = V::mul(product, element);
    product = V::mul(product, V::add(x[kOver100Entry10], c1));
    product = V::mul(product, V::add(x[kOver100Entry11], c1));
    product = V::mul(product, V::add(x[kOver100Entry12], c1));
    product = V::mul(product, V::add(x[kOver100Active], c1));
    product = V::mul(product, passive);
    product = V::mul(product, level);
    product = V::mul(product, stats);
    product = V::mul(product, V::add(c1, x[kOver100Cool]));
    V::store(damage, V::div(product, V::set1(k.element_divisor)));
  }
}

template <class V>
constexpr LaneKernel lane_kernel_of() {
  return {V::kLanes, &lane_advance<V>, &lane_fix<V>, &lane_skill<V>, &lane_damage<V>};
}
