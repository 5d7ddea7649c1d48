#pragma once

// The forms of the byte scans for typed tests: every form this build has (the portable
// one and the processor's own), each case named by its form.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "textio/byte_scan.h"

namespace vestra::testing {

template <typename>
struct TypesOf;
template <typename... Forms>
struct TypesOf<std::tuple<Forms...>> {
  using type = ::testing::Types<Forms...>;
};

using ScanForms = TypesOf<scan::BuiltForms>::type;

struct FormName {
  template <typename Form>
  static std::string GetName(int) {
    return Form::kName;
  }
};

}  // namespace vestra::testing
