/*
 * Captures raw return addresses, then turns them into text.
 */
#include "NSCallStack.h"

#include <cstdlib>
#include <execinfo.h>

QStringList NSCallStackSymbols() {
  // Stacks deeper than 64 lose their outermost frames.
  void *frames[64];
  const int count = backtrace(frames, 64);
  QStringList symbols;
  char **names = backtrace_symbols(frames, count);
  // Null when allocation fails: callers get an empty list.
  if (!names) return symbols;
  for (int i = 0; i < count; ++i)
    symbols << QString::fromLocal8Bit(names[i]);
  std::free(names); // one block from backtrace_symbols
  return symbols;
}
