// Arithmetic expressions: numbers (decimal, optional fraction and exponent),
// + - * /, parentheses, unary minus and optional named constants. "/" is true
// division. Hostile input (deep nesting, huge texts, division by zero) yields an
// error text, never a crash. Pure; any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velk {

using ExpressionNames = std::map<std::string, double, std::less<>>;

struct ExpressionResult {
  bool ok = false;
  double value = 0.0;
  std::string error;  // readable reason when !ok
};

ExpressionResult evaluate_expression(std::string_view text,
                                     const ExpressionNames* names = nullptr);

}  // namespace velk
