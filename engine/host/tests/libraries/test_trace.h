// Shared between the test programs and the test libraries: a trace that the
// libraries' hooks append to, reached through a data slot that no library of
// the system reads.
#pragma once

#include <cstring>

#include "include/service_record.h"

constexpr int TEST_TRACE_SLOT = ServiceSlot::SvcData123;

struct TestTrace {
  char text[2048];
};

// Appends a word and a space, never past the end.
inline void AppendTrace(TestTrace* trace, const char* word) {
  if (trace == nullptr) return;
  std::size_t used = std::strlen(trace->text);
  std::size_t room = sizeof trace->text - used - 1;
  std::size_t length = std::strlen(word);
  if (length + 1 > room) return;
  std::memcpy(trace->text + used, word, length);
  trace->text[used + length] = ' ';
  trace->text[used + length + 1] = '\0';
}
