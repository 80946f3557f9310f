// The stand-ins' call log (stubs/stub_calls.h).
#include "stubs/stub_calls.h"

std::vector<std::string>& stub_call_log() {
  static std::vector<std::string> log;
  return log;
}

void stub_call_note(const std::string& text) { stub_call_log().push_back(text); }
