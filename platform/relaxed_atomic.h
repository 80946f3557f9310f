// A cell that the emulation thread writes and another thread (the phase
// profiler, the freeze watchdog) samples.  Every access is a relaxed atomic:
// on x86 a store stays a plain mov, where `=` on a std::atomic would be an
// exchange.  Copyable, so state blocks holding one can still be reset by
// assignment.
#pragma once
#include <atomic>

template <class T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T()) noexcept : value_(value) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept {
    store(value);
    return *this;
  }
  operator T() const noexcept { return load(); }
  [[nodiscard]] T load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};
