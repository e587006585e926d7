/*
 * Feeds a fixed set of threads from one queue guarded by mutex_. post() appends a job and wakes
 * one thread; loop() takes the front job and runs it unlocked, so a job may itself post more.
 * Destruction lets queued jobs finish before joining.
 */
#include "platform/async/worker.h"

namespace platform {

JobQueue::JobQueue(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

JobQueue::~JobQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void JobQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobQueue::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void JobQueue::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Raised under the lock that removes the job, so drain() can't see an empty queue and zero
      // busy_ while it still runs.
      ++busy_;
    }
    job();
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    idle_.notify_all();
  }
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: jobs may still be running when the process ends.
  static auto* pool = new WorkerPool(4);
  return *pool;
}

}  // namespace platform
