/*
 * Runs each piece of work on its own thread, with one mutex behind the lock and all the numbered
 * conditions. The caller holds the lock around a wait, and a join waits for the started threads
 * before it empties their list.
 */
#include "door/thread_workers.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace textio {

namespace {

class ThreadWorkers final : public Workers {
 public:
  explicit ThreadWorkers(std::size_t conditions) : conditions_(conditions) {}
  ThreadWorkers(const ThreadWorkers&) = delete;
  ThreadWorkers& operator=(const ThreadWorkers&) = delete;
  // No joinable thread is left to its destructor, which would end the program.
  ~ThreadWorkers() override { join(); }

  bool start(std::function<void()> work) override {
    try {
      threads_.emplace_back(std::move(work));
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
  }

  // The caller must not hold the lock here while a worker still needs it to finish, or neither
  // goes on.
  void join() override {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }

  void wait(std::size_t condition) override {
    // Adopts the mutex that the caller has already locked, since locking it again here would be
    // undefined. A wait can end without a notification, so the caller has to check its own state
    // again.
    std::unique_lock held(mutex_, std::adopt_lock);
    conditions_[condition].wait(held);
    // The caller still holds the lock, as it did before.
    static_cast<void>(held.release());
  }

  void tellOne(std::size_t condition) override { conditions_[condition].notify_one(); }
  void tellAll(std::size_t condition) override { conditions_[condition].notify_all(); }

 private:
  std::mutex mutex_;
  std::vector<std::condition_variable> conditions_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<Workers> makeThreadWorkers(std::size_t conditions) {
  try {
    return std::make_unique<ThreadWorkers>(conditions);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace textio
