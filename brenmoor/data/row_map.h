#pragma once
// Row maps: records convert to and from database rows as a map of column name to value.

#include <concepts>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/database.h"
#include "platform/log/log.h"

namespace brenmoor::data {

using platform::db::Row;
using platform::db::Rows;

// A record that gives its row map.
template <typename R>
concept HasToMap = requires(const R& r) {
  { r.toMap() } -> std::convertible_to<Row>;
};

template <typename F>
using RecordOf = std::decay_t<std::invoke_result_t<F&, const Row&>>;

// Each row through `fromMap`, in order. A row that the converter rejects (it throws) is left out, so
// one malformed row in a stored table never loses the others.
template <typename F>
std::vector<RecordOf<F>> convertRows(const Rows& rows, F&& fromMap) {
  std::vector<RecordOf<F>> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    try {
      out.push_back(fromMap(row));
    } catch (const std::exception&) {
      platform::log::exception("a malformed row is left out", std::current_exception());
    }
  }
  return out;
}

template <HasToMap R>
Rows toRows(const std::vector<R>& records) {
  Rows rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back(r.toMap());
  return rows;
}

}  // namespace brenmoor::data
