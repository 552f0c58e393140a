/*
 * Finds a job's kind by exact text comparison, so even one differing character selects damage
 * dealing.
 */
#include "options.h"

#include <algorithm>

namespace velk {

JobKind job_kind_of(std::string_view job) {
  return std::find(buf_jobs.begin(), buf_jobs.end(), job) != buf_jobs.end() ? JobKind::buf
                                                                            : JobKind::deal;
}

}  // namespace velk
