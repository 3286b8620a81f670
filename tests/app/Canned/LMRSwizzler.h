#pragma once
// Exchanges a class-level method between two classes and back, one pair per process. The one
// pair this build knows is the platform's asynchronous URL send and NSURLConnectionMock's: while
// it is exchanged, every http(s) load of the process is answered from the canned files. Test
// builds only.

#include <QString>

class LMRSwizzler {
public:
  // False (logged) for a pair this build cannot exchange, or while another pair is exchanged.
  [[nodiscard]] bool swizzleClassMethod(const QString &className, const QString &selector,
                                        const QString &swizzleClassName);
  void deswizzle();
  static bool isSwizzled();
};
