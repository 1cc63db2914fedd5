// The texts driver control shows: system messages with a number or a name
// put in. The message texts come from the system message part, a file, so a
// text is never used as a printf format: only %d, %i, %u and %s (each taking
// the next argument) and %% are replaced; anything else is copied as it is.
#pragma once

#include <cstddef>
#include <initializer_list>

struct MessageArgument {
  MessageArgument(long n) : number(n) {}
  MessageArgument(const char* t) : text(t == nullptr ? "" : t), isText(true) {}
  long number = 0;
  const char* text = nullptr;
  bool isText = false;
};

// Writes `format` with the arguments into out (always terminated). A number
// conversion given a text argument, or the other way round, writes the
// argument as it is.
void FormatDriverMessage(char* out, std::size_t size, const char* format,
                         std::initializer_list<MessageArgument> arguments);

// Field n (counted from 0) of a list whose fields are separated by
// backslashes, at most size - 1 characters; empty when there is none.
void DriverListField(int n, const char* list, char* out, std::size_t size);
