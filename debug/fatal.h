// The one fatal-error routine every fatal path ends in.
#pragma once

// Stores the message (or "(fatal)") as the fatal reason on the first call,
// writes the run reports and ends the process with status 1.
[[noreturn]] void psx_fatal(const char* message);
// The reason the first psx_fatal call stored; empty before.
const char* psx_fatal_reason();
