#pragma once
// The calling thread's stack for diagnostics, innermost frame first, one line per frame.

#include <QStringList>

QStringList NSCallStackSymbols();
