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
// the same bits).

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

// The damage formula of every lane of the fixed-up vectors `v`, into `damage`.
// Group g keeps its factors in memos[g % memo_groups].
template <class V>
void lane_damage(const double* v, double* damage, const LaneCoefficients& k, int groups, LaneDamageMemo* memos,
                 int memo_groups) {
  constexpr int L = V::kLanes;
  using R = typename V::reg;
  const R c100 = V::set1(100);
  const R c1 = V::set1(1);
  for (int g = 0; g < groups; ++g, v += 32 * L, damage += L) {
    LaneDamageMemo& memo = memos[g % memo_groups];
    const auto over_100 = [&](const R* x) { return V::div(x[0], c100); };
    const R attack = memo_factor<V>(memo, 6, v, {30, 2}, [&](const R* x) { return V::div(V::add(x[0], x[1]), c100); });
    const R crit = memo_factor<V>(memo, 7, v, {31, 3}, [&](const R* x) { return V::div(V::add(x[0], x[1]), c100); });
    const R element = V::add(V::mul(V::load(v + 9 * L), V::set1(0.0045)), V::set1(1.05));
    const R additional = memo_factor<V>(memo, 8, v, {4, 5, 9}, [&](const R* x) {
      return V::div(V::add(x[0], V::mul(x[1], V::add(V::mul(x[2], V::set1(0.0045)), V::set1(1.05)))), c100);
    });
    const R entry_6 = memo_factor<V>(memo, 9, v, {6}, over_100);
    const R entry_7 = memo_factor<V>(memo, 10, v, {7}, over_100);
    const R entry_8 = memo_factor<V>(memo, 11, v, {8}, over_100);
    const R entry_10 = memo_factor<V>(memo, 1, v, {10}, over_100);
    const R entry_11 = memo_factor<V>(memo, 12, v, {11}, over_100);
    const R entry_12 = memo_factor<V>(memo, 2, v, {12}, over_100);
    const R active_part = memo_factor<V>(memo, 13, v, {21, 22, 23, 24, 25, 26, 27}, [&](const R* x) {
      R active = V::add(x[0], V::mul(x[1], V::set1(k.job_lv[0])));
      for (int i = 1; i < 6; ++i) active = V::add(active, V::mul(x[1 + i], V::set1(k.job_lv[i])));
      return V::div(active, c100);
    });
    const R level = memo_factor<V>(memo, 5, v, {0}, [&](const R* x) {
      return V::div(V::add(V::set1(54500), V::mul(V::set1(3.31), x[0])), V::set1(54500));
    });
    const R stats = memo_factor<V>(memo, 0, v, {1}, [&](const R* x) {
      return V::div(V::add(V::set1(4800), x[0]), V::set1(4800));
    });
    const R cool = memo_factor<V>(memo, 3, v, {20}, [&](const R* x) { return V::div(V::mul(V::set1(k.cool_on), x[0]), c100); });
    const R passive = memo_factor<V>(memo, 4, v, {16, 17, 18, 19}, [&](const R* x) {
      R product = V::div(V::add(c100, V::mul(x[0], V::set1(k.job_pas[0]))), c100);
      for (int i = 1; i < 4; ++i) product = V::div(V::mul(product, V::add(c100, V::mul(x[i], V::set1(k.job_pas[i])))), c100);
      return product;
    });
    R product = V::mul(V::add(attack, c1), V::add(crit, c1));
    product = V::mul(product, V::add(additional, c1));
    product = V::mul(product, V::add(entry_6, c1));
    product = V::mul(product, V::add(entry_7, c1));
    product = V::mul(product, V::add(entry_8, c1));
    product = V::mul(product, element);
    product = V::mul(product, V::add(entry_10, c1));
    product = V::mul(product, V::add(entry_11, c1));
    product = V::mul(product, V::add(entry_12, c1));
    product = V::mul(product, V::add(active_part, c1));
    product = V::mul(product, passive);
    product = V::mul(product, level);
    product = V::mul(product, stats);
    product = V::mul(product, V::add(c1, cool));
    V::store(damage, V::div(product, V::set1(k.element_divisor)));
  }
}

template <class V>
constexpr LaneKernel lane_kernel_of() {
  return {V::kLanes, &lane_advance<V>, &lane_fix<V>, &lane_skill<V>, &lane_damage<V>};
}
