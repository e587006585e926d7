/*
 * Turns a caller's fn into one job on the database thread. The job holds a shared reference, so
 * the Database outlives it, and fn's result or exception reaches the task.
 */
#pragma once
// Template parts of database.h.

#include "platform/async/worker.h"

namespace platform::db {

namespace detail {
JobQueue& dbQueue();
}

template <typename F>
auto DbWorker::run(F fn) -> Task<std::invoke_result_t<F&>> {
  return detail::dbQueue().run(std::move(fn));
}

template <typename F>
auto Database::withConnection(F fn) -> Task<std::invoke_result_t<F&, Connection&>> {
  auto self = shared_from_this();
  return DbWorker::run([self, fn = std::move(fn)]() mutable {
    // Checked when the job runs, since a close() queued earlier may have cleared the handle.
    if (!self->db_) throw DbError("database is closed");
    Connection c(self->db_);
    return fn(c);
  });
}

template <typename F>
auto Database::transaction(F fn) -> Task<std::invoke_result_t<F&, Connection&>> {
  auto self = shared_from_this();
  using R = std::invoke_result_t<F&, Connection&>;
  return DbWorker::run([self, fn = std::move(fn)]() mutable -> R {
    if (!self->db_) throw DbError("database is closed");
    Connection c(self->db_);
    // Stays outside the try: a failed BEGIN leaves nothing to roll back.
    self->begin();
    try {
      if constexpr (std::is_void_v<R>) {
        fn(c);
        self->commit();
      } else {
        R r = fn(c);
        // A failed COMMIT also reaches the catch, so r is never returned for uncommitted work.
        self->commit();
        return r;
      }
    } catch (...) {
      self->rollback();
      throw;
    }
  });
}

}  // namespace platform::db
