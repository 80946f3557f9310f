// vantorine-game's main routine: information switches, configuration, disc
// and executable checks, BIOS choice, every subsystem initialised in order,
// the guest run from the BIOS reset vector until the run loop returns, the
// exit trace and an ordered shutdown.  main() runs it on the guest main
// thread (256 MiB stack) and returns its exit code.
#pragma once
#include <cstdint>

// 0 normal end, information switches, audit PASS; 1 a failed start (audit
// FAIL, game.toml or translation tables, unusable explicit disc, mods,
// netplay, BIOS file).
int psx_app_main(int argc, const char* const* argv);

// Highest address of the guest main thread's stack, recorded first thing on
// that thread (the stack-depth checks measure from it).
extern uint64_t psx_main_thread_stack_base;

// The orderly shutdown: overlay work, player data (memory cards) first, then
// netplay, rollback, debug server, and SDL.  A second call returns at once.
void psx_app_shutdown();
// Ends a netplay session's resources: cards, rollback, netplay, then the
// netplay library's shutdown and release; returns the shutdown's answer.
int psx_app_teardown_session();

// Program-start state (tests).
void psx_app_reset_for_tests();
