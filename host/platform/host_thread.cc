#include "host/platform/host_thread.h"

namespace srfsn::host {

HostThread& ThisThread() {
  thread_local HostThread instance;
  return instance;
}

}  // namespace srfsn::host
