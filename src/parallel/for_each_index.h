// Independent pieces of work over the indices 0..count-1, in parallel.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "parallel/task_edges.h"

// Runs body(i) once for every i in [0, count), on the threads of the current
// arena; `grain` indices at the least go to one task, and with no more than
// `grain` indices in all the calling thread runs them in order. The bodies
// must not depend on one another, so that the result is the same whichever
// threads run them in whatever order.
//
// No exception leaves a task of the parallel runtime: a body's exception is
// caught inside it, later indices are skipped once one has failed, and after
// the join the exception of the lowest failed index is rethrown here.
//
// Everything the caller did before the call happens before every body, and
// every body happens before the return, in the eyes of the thread sanitizer
// too (see task_edges.h).
template <typename Body>
void parallel_for_each_index(std::size_t count, std::size_t grain, Body&& body) {
    if (grain == 0) grain = 1;
    if (count <= grain) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> failed_at{count};
    std::mutex failure_lock;
    std::exception_ptr failure;
    TaskEdges edges;
    edges.before_fork();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          edges.task_started();
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              if (failed_at.load(std::memory_order_relaxed) < i) break;
                              try {
                                  body(i);
                              } catch (...) {
                                  std::lock_guard<std::mutex> hold(failure_lock);
                                  if (i < failed_at.load(std::memory_order_relaxed)) {
                                      failed_at.store(i, std::memory_order_relaxed);
                                      failure = std::current_exception();
                                  }
                                  break;
                              }
                          }
                          edges.task_ended();
                      });
    edges.after_join();
    if (failure) std::rethrow_exception(failure);
}
