// The request from outside to end the run.
#include "host/platform/stop_request.h"

#include <atomic>

namespace srfsn::host {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may set it");

}  // namespace

void RequestStop(int signal) noexcept {
  int none = 0;
  requested.compare_exchange_strong(none, signal);
}

int StopRequested() noexcept {
  return requested.load(std::memory_order_relaxed);
}

void ClearStopRequest() noexcept {
  requested.store(0);
}

}  // namespace srfsn::host
