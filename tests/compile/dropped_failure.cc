// Compiled by the test suite, never run: a host outcome that its caller
// drops must not compile, so that no failure of a write or a read goes
// unseen.  As it is, the outcomes are set aside on purpose and it compiles;
// with SRFSN_DROP_STATUS or SRFSN_DROP_RESULT one of them is dropped and the
// compiler refuses it.
#include "host/text/result.h"

namespace {

srfsn::host::Status Write() {
  return srfsn::host::Failure{"no se pudo escribir"};
}

srfsn::host::Result<int> Read() {
  return 1;
}

}  // namespace

int main() {
#ifdef SRFSN_DROP_STATUS
  Write();
#else
  static_cast<void>(Write());
#endif
#ifdef SRFSN_DROP_RESULT
  Read();
#else
  static_cast<void>(Read());
#endif
}
