// The order in which start-up reached the stand-ins, for the start-up tests:
// each stand-in the main routine calls notes its name (with what it saw)
// here.  Goes away with the last stand-in that notes.
#pragma once
#include <string>
#include <vector>

void stub_call_note(const std::string& text);
std::vector<std::string>& stub_call_log();
