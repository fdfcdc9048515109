#pragma once
// GoogleTest shows a Result it cannot print as raw bytes; this shows the error text instead, so that a
// failed EXPECT_EQ(.., Status{}) says why. GoogleTest finds a printer by argument-dependent lookup only,
// which for a standard type means namespace std. Include it in every file of a test binary that compares
// Results, or in none: the printer has to be the same wherever a Result is printed.
#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <string>
#include <type_traits>

namespace std {

template <class T>
void PrintTo(const expected<T, string>& result, ostream* out) {
  if (!result) {
    *out << "error " << ::testing::PrintToString(result.error());
  } else if constexpr (is_void_v<T>) {
    *out << "success";
  } else {
    *out << ::testing::PrintToString(*result);
  }
}

}  // namespace std
