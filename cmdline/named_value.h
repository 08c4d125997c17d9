#pragma once
// A table of an enumeration's values, each with the word a front end prints or reads for it and
// its text for --help and the manual page; and the look-up of a value's row.

#include <cstddef>

namespace CommandLine {

template <class TValue>
struct SNamedValue {
  TValue value;
  const char* name;
  const char* text;
};

// The row of `table` for `value`, or nullptr where it has none.
template <class TValue, size_t N>
constexpr const SNamedValue<TValue>* FindNamed(const SNamedValue<TValue> (&table)[N], TValue value) {
  for (const SNamedValue<TValue>& row : table) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

}  // namespace CommandLine
