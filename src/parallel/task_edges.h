// The order of a fork/join step made visible to the thread sanitizer.
#pragma once

#include <atomic>
#include <cstddef>

// The parallel runtime's scheduler orders a step for us: a task starts after
// the spawn that made it, and the join returns after every task has ended.
// The runtime as installed is not built with the thread sanitizer, so those
// orders are out of its sight and every parallel step would look like a race
// on the data it hands from the caller to the tasks and back. A TaskEdges
// object, one per step, states the same orders with atomic operations that
// the sanitizer sees: a release before the fork taken by each task as it
// starts, and a release as each task ends taken once the join has returned.
//
// Two atomics, so that the tasks of one step are not ordered among
// themselves: a race between two tasks stays a race. In every build the
// cost is one uncontended load at the start of a task and one atomic add at
// its end; they order nothing that the scheduler has not already ordered.
class TaskEdges {
  public:
    // On the calling thread, after it has set up what the tasks read.
    void before_fork() { forked_.store(true, std::memory_order_release); }
    // First thing in every task.
    void task_started() const { (void)forked_.load(std::memory_order_acquire); }
    // Last thing in every task.
    void task_ended() { ended_.fetch_add(1, std::memory_order_release); }
    // On the calling thread, once the parallel call has returned.
    void after_join() const { (void)ended_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> forked_{false};
    std::atomic<std::size_t> ended_{0};
};
