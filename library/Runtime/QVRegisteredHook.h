#pragma once
// A function that a higher layer (or a later part of the application) registers at start-up, for
// code that must call it before it exists. Until it is registered, get() says so in the log once
// and answers an empty function, so that the caller takes its nil path.

#include "Foundation/NSLog.h"

#include <QString>

#include <functional>
#include <mutex>
#include <utility>

template <class Signature> class QVRegisteredHook {
public:
  using Function = std::function<Signature>;
  // `missing` is the line logged at the first call without a registered function.
  explicit QVRegisteredHook(QString missing) : m_missing(std::move(missing)) {}

  // An empty function unregisters.
  void set(Function function) {
    std::lock_guard lock(m_mutex);
    m_function = std::move(function);
  }
  Function get() {
    std::lock_guard lock(m_mutex);
    if (!m_function && !m_missingLogged) {
      NSLogString(m_missing);
      m_missingLogged = true;
    }
    return m_function;
  }

private:
  std::mutex m_mutex;
  Function m_function;
  const QString m_missing;
  bool m_missingLogged = false;
};
