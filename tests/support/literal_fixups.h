// The requirement fix-ups of a damage-dealer vector written out from the rules'
// text, one statement per rule and part, on code texts: the reference that the
// fix-up plan and the scorer are compared with. Slow and plain on purpose.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "const.h"

namespace velk::testing_fixture {

// Edits the caller's vector in place: apply() runs three rule groups in number order, and each
// rule tests exact piece and set codes before it adds to or withdraws from entries. The order
// carries data, since the first group can raise entries 28 and 29, which the last group reads back
// to size its withdrawals. Nothing is remembered between calls, so a second apply() on the same
// vector applies the rules again on top. The vector needs at least 30 entries, as 29 is the
// highest index used.
class LiteralFixups {
 public:
  // All three arguments are kept by reference, so they must outlive this object.
  LiteralFixups(std::vector<double>& v, const std::vector<std::string>& worn,
                const std::vector<std::string>& set_on)
      : v_(v), worn_(worn), set_on_(set_on) {}

  // Gates most withdrawals sized by entry 28, but not those of 11390850 or the loss of set 1322 on
  // entries 13 and 29, which run either way.
  bool check_dark_resistance = true;
  // Gates only the graded loss on entry 8 under set 1202; the loss of 10 on entry 13 there doesn't
  // depend on it.
  bool check_moving_speed = true;

  void apply() {
    rules_1_to_12();
    rules_13_to_28();
    rules_29_to_35();
  }

 private:
  bool worn(const char* code) const { return std::count(worn_.begin(), worn_.end(), code) > 0; }
  bool set(const char* code) const { return std::count(set_on_.begin(), set_on_.end(), code) > 0; }
  // "×−x": multiplicative withdrawal from entry 11.
  void times_minus(double x) { v_[11] = multiply_entry(v_[11], -x); }
  void g() {
    v_[13] += 1;
    v_[29] += 1;
  }
  // Exact floor of a / b for b > 0.
  static double exact_floor(double a, double b) {
    // The quotient is rounded, so its floor can be one off near a whole number. std::fma gives the
    // sign of q * b - a without rounding the product first, which tells whether to step down or
    // up.
    double q = std::floor(a / b);
    if (std::fma(q, b, -a) > 0) q -= 1;
    else if (std::fma(q + 1, b, -a) <= 0) q += 1;
    return q;
  }
  // The part still missing from a bonus that grows by `add` per full `step` of dr, up to `max`.
  // delta(35, 15, 3, 12) has two full steps worth 6, so 6 is withdrawn; from dr 60 on it is 0. A
  // negative dr would give more than `max`, hence the clamping in the callers.
  static double delta(double dr, double step, double add, double max) {
    return max - std::min(exact_floor(dr, step) * add, max);
  }
  // A list of "[n] −x" and "×−x" effects; x < 0 in `times` marks nothing.
  struct Effect {
    int entry;  // -1: ×−amount
    double amount;
  };
  // Effects run in list order and an entry may occur twice: {6, 10} listed twice takes 20 in all.
  // Each X effect is a separate multiplicative step, so two of them must not be merged into one
  // sum.
  void lose(std::initializer_list<Effect> effects) {
    for (const Effect& e : effects) {
      if (e.entry < 0) {
        times_minus(e.amount);
      } else {
        v_[e.entry] -= e.amount;
      }
    }
  }
  static constexpr int X = -1;

  void rules_1_to_12() {
    if ((set("1311") || set("1312")) && worn("11311")) {
      v_[13] += 5;
      v_[29] += 5;
    }
    if ((set("1082") || set("1083")) && worn("12080") && worn("15080")) v_[29] += 5;
    if (set("1301") || set("1302")) {
      if (worn("11301")) {
        // Partners count separately: with both missing, entry 7 gains 20 and entry 4 loses 20.
        for (const char* partner : {"22300", "31300"}) {
          if (!worn(partner)) {
            v_[7] += 10;
            v_[4] -= 10;
          }
        }
      }
      // Each worn piece of the trio calls g() once per missing partner, and a missing 11300 adds
      // one more, or two under set 1302. With 22300 and 31300 worn under 1301 alone that makes
      // three calls; with the full trio, none.
      if (worn("11300")) {
        if (!worn("22300")) g();
        if (!worn("31300")) g();
      }
      if (worn("22300")) {
        if (!worn("11300")) g();
        if (!worn("31300")) g();
      }
      if (worn("31300")) {
        if (!worn("11300")) g();
        if (!worn("22300")) g();
      }
      if (!worn("11300")) g();
      if (set("1302") && !worn("11300")) g();
    }
    if (worn("33230") || worn("33231")) {
      if (!worn("31230")) v_[4] -= 10;
      if (!worn("32230")) v_[9] -= 40;
    }
    // At most one branch applies, in this order of priority: 15340 together with 23340 costs only
    // the 20 on entry 9. The last branch is left for 33341.
    if ((worn("15340") || worn("23340") || worn("33340") || worn("33341")) &&
        !(set("1341") || set("1342"))) {
      if (worn("15340")) {
        v_[9] -= 20;
      } else if (worn("23340")) {
        v_[2] -= 10;
      } else if (worn("33340")) {
        v_[6] -= 5;
      } else {
        lose({{9, 4}, {2, 2}, {6, 1}, {8, 1.93}});
      }
    }
    if (worn("11111") && (set("1112") || set("1113"))) v_[20] += 10;
    if (worn("11011")) {
      if (worn("12010")) v_[28] += 10;
      if (worn("15010")) v_[29] += 6;
      if (worn("14010")) v_[13] += 6;
    }
    if ((set("1261") || set("1262")) && worn("21261")) {
      v_[13] += 12;
      v_[29] += 12;
    }
    if (!worn("11440")) {
      if (set("1441")) {
        v_[6] -= 5;
        v_[7] += 5;
      } else if (set("1442")) {
        lose({{6, 5}, {7, 3}});
      }
    }
    if (!worn("21450") && set("1451")) lose({{8, 6}, {4, 1}});
    if (!worn("33460") && set("1461")) {
      v_[8] -= 10;
      v_[3] += 5;
    }
    if (!worn("11410100") && !worn("11410110") && !worn("11410120") && !worn("11410130") &&
        !worn("11410140") && !worn("11410150") && set("1412")) {
      lose({{0, 200}, {7, 7}, {6, 5}});
      v_[14] += 8;
      v_[4] += 7;
    }
  }

  void rules_13_to_28() {
    if (worn("22400150") && !set("1513"))
      lose({{0, 500}, {3, 10}, {8, 40}, {2, 30}, {X, 28}, {9, 42}, {16, 2}, {17, 2}, {18, 2},
            {22, 2}, {23, 2}, {24, 2}, {25, 2}, {27, 2}, {X, 18}});
    if (worn("22400250") && !set("1523"))
      lose({{0, 500}, {6, 10}, {17, 3}, {23, 3}, {25, 3}, {27, 3}, {9, 50}, {8, 13}, {3, 30},
            {2, 30}, {X, 42}, {6, 10}});
    if (worn("22400350") && !set("1533"))
      lose({{0, 500}, {6, 10}, {8, 28}, {9, 50}, {X, 20}, {7, 32}, {6, 17}, {5, 25}});
    if (worn("22400450") && !set("1543"))
      lose({{0, 500}, {2, 10}, {4, 18}, {6, 40}, {X, 30}, {3, 38}, {7, 10}, {8, 45}});
    if (worn("22400550") && !set("1553"))
      lose({{0, 500}, {6, 10}, {9, 50}, {17, 2}, {18, 2}, {23, 2}, {24, 2}, {25, 2}, {27, 2},
            {8, 19}, {2, 22}, {X, 28}, {8, 63}});
    if (worn("21400640") && !set("1562"))
      lose({{0, 300}, {3, 8}, {4, 13}, {7, 25}, {9, 60}, {8, 37}});
    if (worn("31400750") && !set("1573"))
      lose({{0, 500}, {6, 10}, {8, 15}, {5, 35}, {3, 20}, {6, 26}, {X, 10}});
    if (worn("31400850") && !set("1583"))
      lose({{0, 500}, {7, 10}, {6, 32}, {18, 3}, {24, 3}, {7, 30}, {X, 20}, {X, 10}});
    // Without 31400850 the five pieces are charged one by one, and set 1583 adds its own loss on
    // top. This can't coincide with the rule just above, which needs that piece.
    if (!worn("31400850")) {
      if (worn("11580")) v_[1] -= 80;
      if (worn("12580")) v_[14] -= 12;
      if (worn("13580")) lose({{13, 10}, {29, 10}});
      if (worn("14580")) v_[9] -= 20;
      if (worn("15580")) v_[0] -= 120;
      if (set("1583")) lose({{0, 620}, {13, 20}, {29, 20}, {4, 40}});
    }
    if (worn("31400950") && !set("1593"))
      lose({{0, 500}, {8, 10}, {3, 35}, {2, 20}, {8, 20}, {X, 20}, {2, 10}, {4, 65}});
    if (worn("31401050") && !set("1603"))
      lose({{0, 500}, {6, 10}, {2, 10}, {8, 35}, {6, 5}, {8, 15}, {X, 20}, {4, 25}, {6, 27},
            {3, 50}});
    if (worn("31401150") && !set("1613"))
      lose({{0, 500}, {6, 10}, {3, 40}, {7, 10}, {X, 20}, {8, 33}, {X, 40}, {6, 8}});
    if (!worn("31401150")) {
      if (worn("11610")) v_[20] += 4.199999999999999;
      if (worn("12610")) v_[20] += 3.5;
      if (worn("14610")) v_[20] += 3.5;
    }
    if (worn("32401240") && !set("1622"))
      lose({{0, 300}, {3, 8}, {2, 25}, {X, 15}, {8, 22}, {6, 28}, {6, 58}});
    if (worn("32401340") && !set("1632"))
      lose({{0, 300}, {2, 8}, {3, 22}, {2, 13}, {7, 40}, {6, 20}, {9, 57}, {16, 2}, {17, 2},
            {18, 2}, {22, 2}, {23, 2}, {24, 2}, {25, 2}, {27, 2}});
    if (worn("32401440") && !set("1642"))
      lose({{0, 300}, {6, 8}, {2, 14}, {3, 28}, {6, 21}, {7, 38}});
  }

  void rules_29_to_35() {
    if (worn("11390850")) {
      // The 35 must be added before entry 28 is read, here and for the rules below. Starting from
      // 10, the entry becomes 45, three full steps give 9 of 12, and entries 13 and 29 lose 3
      // each.
      v_[28] += 35;
      const double dr = std::max(v_[28], 0.0);
      v_[13] -= delta(dr, 15, 3, 12);
      v_[29] -= delta(dr, 15, 3, 12);
    }
    const double dr = std::max(v_[28], 0.0);
    if (check_dark_resistance) {
      if (worn("11280") || worn("11281")) v_[6] -= delta(dr, 10, 7, 35);
      if (worn("22280")) v_[8] -= delta(dr, 13, 10, 40);
      if (worn("31280")) v_[7] -= delta(dr, 7, 6, 42);
      if (set("1281") || set("1282")) {
        for (int entry : {16, 17, 22}) v_[entry] -= delta(dr, 28, 1, 2);
      }
      // Set 1282 also matches the condition above, so it pays both parts.
      if (set("1282")) {
        v_[24] -= delta(dr, 30, 1, 2);
        // The limit lies one above the last full step: at dr 60 the loss on entry 24 is already 0,
        // yet these three entries still lose 1.
        if (dr < 61) lose({{23, 1}, {25, 1}, {27, 1}});
      }
      if (worn("12240")) v_[2] -= delta(dr, 14, 7, 35);
      if (worn("21240") || worn("21241")) {
        v_[6] -= delta(dr, 18, 7, 28);
        v_[9] -= delta(dr, 18, 10, 40);
      }
      if (worn("32240")) {
        v_[3] -= delta(dr, 10, 5, 35);
        times_minus(delta(dr, 10, 1, 7));
      }
      if ((set("1241") || set("1242")) && dr < 76) {
        v_[2] -= 12;
        times_minus(10);
      }
      if (set("1242")) {
        v_[14] -= delta(dr, 16, 2, 10);
        if (dr < 81) v_[5] -= 13;
      }
      if (worn("15320")) {
        v_[9] -= delta(dr, 3, 14, 70);
        if (dr < 16) {
          for (int entry : {16, 17, 18, 22, 23, 24, 25, 27}) v_[entry] -= 1;
        }
      }
      if (worn("23320")) v_[3] -= delta(dr, 4, 10, 40);
      if (worn("33320") || worn("33321")) v_[6] -= delta(dr, 3, 7, 42);
      if ((set("1321") || set("1322")) && dr < 21) lose({{6, 10}, {4, 10}});
      if (set("1322")) {
        times_minus(delta(dr, 7, 4, 16));
        v_[9] -= delta(dr, 7, 10, 40);
      }
    }
    if (set("1322")) {
      v_[13] -= delta(dr, 9, 5, 15);
      v_[29] -= delta(dr, 9, 5, 15);
    }
    if (worn("33200") && !worn("31200")) lose({{8, 10}, {29, 10}});
    if (set("1201") && worn("32200")) lose({{3, 5}, {29, 10}, {13, 5}});
    if (worn("31200") && worn("33200")) lose({{29, 5}, {13, 5}});
    if (set("1202")) {
      // Read after every earlier rule that moves entry 29, so those gains and losses decide the
      // band. At 55, entry 13 loses 10 and entry 8 loses 6; from 100 up to below 120 only entry 13
      // pays.
      const double ms = v_[29];
      if (ms < 120) v_[13] -= 10;
      if (check_moving_speed) {
        double d = 0;
        if (ms < 40) {
          d = 8;
        } else if (ms < 60) {
          d = 6;
        } else if (ms < 80) {
          d = 4;
        } else if (ms < 100) {
          d = 2;
        }
        v_[8] -= d;
      }
    }
  }

  std::vector<double>& v_;
  const std::vector<std::string>& worn_;
  const std::vector<std::string>& set_on_;
};

}  // namespace velk::testing_fixture
