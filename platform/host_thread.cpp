// Host threads on pthreads.
#include "platform/host_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace {
struct MainThreadCall {
  int (*fn)(void*);
  void* arg;
  int result;
};

void* main_thread_entry(void* p) {
  auto* call = static_cast<MainThreadCall*>(p);
  host_thread_set_name("guest-main");
  call->result = call->fn(call->arg);
  return nullptr;
}

struct StackBounds {
  uintptr_t low;
  size_t size;
};

StackBounds query_stack_bounds() {
  static thread_local StackBounds cached{0, 0};
  if (cached.size != 0) return cached;
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  cached = {reinterpret_cast<uintptr_t>(addr), size};
  return cached;
}
}  // namespace

int host_run_on_guest_main_thread(int (*fn)(void*), void* arg, size_t stack_bytes) {
  MainThreadCall call{fn, arg, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, main_thread_entry, &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "vantorine: cannot create the guest main thread (%zu-byte stack): %s\n",
                 stack_bytes, std::strerror(rc));
    return -1;
  }
  pthread_join(thread, nullptr);
  return call.result;
}

void host_thread_set_name(const char* name) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s", name);
  pthread_setname_np(pthread_self(), buf);
}

uintptr_t host_thread_stack_base() {
  StackBounds b = query_stack_bounds();
  return b.low + b.size;
}

size_t host_thread_stack_size() { return query_stack_bounds().size; }

uintptr_t host_thread_stack_position() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
