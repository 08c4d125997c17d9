#include "bench/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements of the global new and delete live in the same object as AllocationCount,
// so that every executable that asks for the count also gets the counting allocator.

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

uint64_t Bench::AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

// The replacements pair malloc with free themselves; GCC cannot see that across them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
