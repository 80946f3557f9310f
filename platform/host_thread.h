// Host threads: the guest's main thread, thread names and stack bounds.
//
// Guest code runs on one real thread created with an explicit large stack so
// that deep guest call nesting (translated bodies call each other natively)
// fits and the sanitizers know the stack's bounds.
#pragma once
#include <cstddef>
#include <cstdint>

// 256 MiB: deep enough for the guest's recursive call chains through
// translated bodies and the interpreter.
constexpr size_t kGuestMainStackBytes = size_t(256) << 20;

// Runs fn(arg) on a new thread with the given stack size and waits for it;
// returns fn's result, or -1 when the thread could not be created.
int host_run_on_guest_main_thread(int (*fn)(void*), void* arg,
                                  size_t stack_bytes = kGuestMainStackBytes);

// Names the calling thread (truncated to the host's 15 characters).
void host_thread_set_name(const char* name);

// Highest address of the calling thread's stack (stacks grow down) and the
// current stack position; their difference is the depth in use.
uintptr_t host_thread_stack_base();
uintptr_t host_thread_stack_position();
size_t host_thread_stack_size();
