/*
 * Counts the nodes a document would have with its aliases written out, without building any of
 * them. yaml-cpp's parser feeds ExpansionCounter event by event: a finished node's size is kept
 * under its anchor, and an alias adds that stored size to the running total. Once the total passes
 * the limit an exception ends the parse, and the caller gets limit + 1.
 */
#include "quennet/yaml_expansion.h"

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

namespace velk::quennet {
namespace {

// Thrown by the counter to stop the parser once the count is past the limit.
struct LimitPassed {};

class ExpansionCounter : public YAML::EventHandler {
 public:
  explicit ExpansionCounter(std::uint64_t limit) : limit_(limit) {}

  std::uint64_t total() const { return total_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { leaf(anchor); }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                const std::string&) override {
    leaf(anchor);
  }
  // The parser rejects an alias to an unknown anchor before this event, so at finds an entry.
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override { add(counts_.at(anchor)); }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(anchor);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct OpenNode {
    YAML::anchor_t anchor;
    std::uint64_t total_before;
  };

  void add(std::uint64_t nodes) {
    total_ += nodes;
    // A total equal to the limit still passes.
    if (total_ > limit_) throw LimitPassed{};
  }

  void leaf(YAML::anchor_t anchor) {
    add(1);
    if (anchor != YAML::NullAnchor) counts_[anchor] = 1;
  }

  // Until the node is closed, an alias to it would repeat it without end.
  void open(YAML::anchor_t anchor) {
    open_.push_back({anchor, total_});
    if (anchor != YAML::NullAnchor) counts_[anchor] = limit_ + 1;
    add(1);
  }

  void close() {
    const OpenNode node = open_.back();
    open_.pop_back();
    // The total before opening excludes the node itself: for &a [x, y] opened at total 4, the
    // count goes to 7 and a stores 3.
    if (node.anchor != YAML::NullAnchor) counts_[node.anchor] = total_ - node.total_before;
  }

  std::uint64_t limit_;
  std::uint64_t total_ = 0;
  std::vector<OpenNode> open_;
  std::unordered_map<YAML::anchor_t, std::uint64_t> counts_;
};

}  // namespace

std::uint64_t expanded_node_count(std::string_view text, std::uint64_t limit) {
  std::istringstream stream{std::string(text)};
  YAML::Parser parser(stream);
  ExpansionCounter counter(limit);
  try {
    // An empty document sends no event that counts, leaving the total at 0.
    parser.HandleNextDocument(counter);
  } catch (const LimitPassed&) {
    return limit + 1;
  }
  return counter.total();
}

bool within_expansion_bound(std::string_view text) {
  return expanded_node_count(text) <= max_expanded_yaml_nodes;
}

}  // namespace velk::quennet
