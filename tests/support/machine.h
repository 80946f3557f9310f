// Test helpers over the runtime's global state.
#pragma once
#include <cstdint>
#include <string>

// Resets every global block the built subsystems own, the environment cache
// and the file fault seam; every test that touches global state calls it.
void test_reset_machine();
// The guest execution core's part of it (run loop, poll point, threads).
void test_reset_guest_core();

// Arms the code-text guard over the whole compiled game range with the
// bytes guest RAM holds now (as if the executable's text were that).
void test_arm_guard_from_ram();

// A fresh, empty folder for this test case's files (under VT_TEST_TMP).
std::string test_temp_dir();

// Writes bytes to a file, creating or truncating it; asserts on failure.
void test_write_file(const std::string& path, const void* data, size_t size);
