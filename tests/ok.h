// A host outcome as a GoogleTest assertion, so that a failed call shows
// its reason: ASSERT_TRUE(Ok(CreateSchema(db))).
#pragma once

#include <gtest/gtest.h>

#include "host/text/result.h"

namespace srfsn::testing_ok {

inline ::testing::AssertionResult Ok(const host::Status& outcome) {
  if (outcome) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << outcome.why();
}

template <class T>
::testing::AssertionResult Ok(const host::Result<T>& outcome) {
  return Ok(outcome.status());
}

}  // namespace srfsn::testing_ok

namespace srfsn {
using testing_ok::Ok;
}  // namespace srfsn
