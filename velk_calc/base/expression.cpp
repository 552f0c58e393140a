/*
 * Evaluates an expression while parsing it, without building a tree: each parse method consumes
 * its part of the text at the shared cursor pos_ and returns that part's value. Control descends
 * from sums through products and unary minus to primaries, and a parenthesised group starts again
 * at sums, so the deeper methods bind tighter. A problem throws ExpressionError where it is found,
 * and evaluate_expression turns that into the result's error text.
 */
#include "expression.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velk {
namespace {

// Each open parenthesis and each pending unary minus takes one level, so 200 are accepted and the
// next one fails. This keeps recursion from exhausting the stack.
constexpr int kMaxDepth = 200;

// A type of its own lets evaluate_expression catch expression problems alone; something like
// std::bad_alloc still reaches the caller.
struct ExpressionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The cast matters for bytes above 127: passing a negative char to the cctype functions is
// undefined.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Grammar (left-grouping, usual precedence):
//   sum     := product (('+' | '-') product)*
//   product := unary (('*' | '/') unary)*
//   unary   := '-' unary | primary
//   primary := number | name | '(' sum ')'
class Parser {
 public:
  Parser(std::string_view text, const ExpressionNames* names) : text_(text), names_(names) {}

  double parse_all() {
    skip_blanks();
    if (at_end()) throw ExpressionError("empty expression");
    const double value = parse_sum();
    skip_blanks();
    // parse_sum stops at the first thing it can't use, so "2 3" is refused here instead of
    // yielding 2.
    if (!at_end()) fail_unexpected();
    return value;
  }

 private:
  double parse_sum() {
    double value = parse_product();
    for (;;) {
      skip_blanks();
      // Folding into value as it goes groups to the left: "8-3-2" is (8-3)-2 = 3.
      if (accept('+')) value += parse_product();
      else if (accept('-')) value -= parse_product();
      else return value;
    }
  }

  double parse_product() {
    double value = parse_unary();
    for (;;) {
      skip_blanks();
      if (accept('*')) {
        value *= parse_unary();
      } else if (accept('/')) {
        const std::size_t at = pos_;
        const double divisor = parse_unary();
        // The test is on the computed divisor, so "1/(2-2)" is refused as well. The position is
        // the one just after the slash: 2 for "6/0".
        if (divisor == 0) throw ExpressionError(fmt::format("division by zero at position {}", at));
        value /= divisor;
      } else {
        return value;
      }
    }
  }

  double parse_unary() {
    skip_blanks();
    if (accept('-')) {
      // Lives until the inner call returns, so a chain of minus signs adds up towards the limit.
      DepthGuard guard(*this);
      return -parse_unary();
    }
    return parse_primary();
  }

  double parse_primary() {
    skip_blanks();
    if (at_end()) throw ExpressionError("unexpected end of expression");
    const char c = text_[pos_];
    if (c == '(') return parse_group();
    if (is_digit(c) || c == '.') return parse_number();
    if (is_name_start(c)) return parse_name();
    fail_unexpected();
  }

  double parse_group() {
    DepthGuard guard(*this);
    // Keeps the position of the parenthesis for the error message and steps past it.
    const std::size_t open = pos_++;
    const double value = parse_sum();
    skip_blanks();
    if (!accept(')')) {
      throw ExpressionError(fmt::format("missing ')' for '(' at position {}", open));
    }
    return value;
  }

  double parse_number() {
    const std::size_t start = pos_;
    const std::size_t integer_digits = skip_digits();
    std::size_t fraction_digits = 0;
    if (accept('.')) fraction_digits = skip_digits();
    // ".5" and "5." both pass; a lone "." has no digits on either side and fails.
    if (integer_digits + fraction_digits == 0) {
      throw ExpressionError(fmt::format("malformed number at position {}", start));
    }
    // An "e" right after the digits is taken as an exponent, never as a name, so "2e" is an error.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!accept('+')) accept('-');
      if (skip_digits() == 0) {
        throw ExpressionError(fmt::format("malformed exponent at position {}", start));
      }
    }
    return to_double(text_.substr(start, pos_ - start), start);
  }

  static double to_double(std::string_view token, std::size_t at) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) {
      // from_chars refuses both overflow and underflow; tiny values read as zero.
      value = std::strtod(std::string(token).c_str(), nullptr);
      if (std::isinf(value)) throw ExpressionError(fmt::format("number too large at position {}", at));
      return value;
    }
    if (error != std::errc() || end != token.data() + token.size()) {
      throw ExpressionError(fmt::format("malformed number at position {}", at));
    }
    return value;
  }

  double parse_name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    // With no map given, every name is unknown.
    if (names_ != nullptr) {
      if (auto found = names_->find(name); found != names_->end()) return found->second;
    }
    throw ExpressionError(fmt::format("unknown name '{}'", name));
  }

  // Bounds the recursion of nested groups and chained unary minus.
  struct DepthGuard {
    explicit DepthGuard(Parser& parser) : parser_(parser) {
      // When this throws, the destructor doesn't run and depth_ stays raised; that does no harm
      // because the exception abandons the whole parse.
      if (++parser_.depth_ > kMaxDepth) {
        throw ExpressionError(fmt::format("expression nested deeper than {} levels", kMaxDepth));
      }
    }
    ~DepthGuard() { --parser_.depth_; }
    Parser& parser_;
  };

  [[noreturn]] void fail_unexpected() const {
    // Reads the current character, so callers must first make sure the text isn't at its end.
    throw ExpressionError(fmt::format("unexpected '{}' at position {}", text_[pos_], pos_));
  }

  std::size_t skip_digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ - start;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  // Moves the cursor only on a match and skips no blanks; callers do that where blanks are
  // allowed.
  bool accept(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }

  std::string_view text_;
  const ExpressionNames* names_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

ExpressionResult evaluate_expression(std::string_view text, const ExpressionNames* names) {
  ExpressionResult result;
  try {
    // ok is set only after the parse returns, so a failure leaves value at 0.0 and ok false.
    result.value = Parser(text, names).parse_all();
    result.ok = true;
  } catch (const ExpressionError& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace velk
