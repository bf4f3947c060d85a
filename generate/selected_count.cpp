#include "generate/selected_count.h"

#include <new>
#include <system_error>

#include "suite/cores.h"

namespace dorka {

std::int64_t countSelectedNow(suite::Suite& suite, std::span<const suite::Param> values) {
  // One of the suite's own statements, on the session's own connection.
  suite::Statement& count = suite.prepared(kSelectedCountQuery);
  count.execute(values);
  const std::int64_t selected = count.next() ? static_cast<std::int64_t>(count.real(0)) : 0;
  count.release();
  return selected;
}

void SelectedCount::start(suite::Suite& suite, std::span<const suite::Param> values) {
  end();
  pending_ = true;
  made_.store(false);
  rows_ = 0;
  try {
    if (suite::readsOnFewThreads()) {
      rows_ = countSelectedNow(suite, values);
      made_.store(true);
      return;
    }
    statement_ = suite.engine().prepare(kSelectedCountQuery, true);
    statement_->execute(values);
  } catch (const suite::DatabaseError&) {
    statement_.reset();
    made_.store(true);
    return;
  }
  try {
    reader_ = std::thread([this] { read(); });
  } catch (const std::system_error&) {
    read();  // no thread to be had (a memory limit): the count is waited for here
  }
}

void SelectedCount::read() noexcept {
  try {
    rows_ = statement_->next() ? static_cast<std::int64_t>(statement_->real(0)) : 0;
  } catch (const suite::DatabaseError&) {
    rows_ = 0;  // the bar stays empty; the run meets the failure itself
  } catch (const std::bad_alloc&) {
    rows_ = 0;
  }
  made_.store(true, std::memory_order_release);
}

std::int64_t SelectedCount::take(bool wait) {
  if (!pending_) return 0;
  if (!wait && !made_.load(std::memory_order_acquire)) return 0;
  end();
  pending_ = false;
  return rows_;
}

void SelectedCount::end() {
  if (reader_.joinable()) reader_.join();
  statement_.reset();
}

}  // namespace dorka
