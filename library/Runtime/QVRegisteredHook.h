#pragma once
// A function that a higher layer (or a later part of the application) registers at start-up, for
// code that must call it before it exists. Until it is registered, get() says so in the log once
// and answers an empty function, so that the caller takes its nil path.
//
// How a later screen registers itself: the class that calls it keeps one hook (a function-local
// static beside its own code, with the log line that names what is missing) and a static
// setMaker() that sets it; the screen's folder sets it in its folder installer
// (EDCourseScreens::install() is one), which the application calls at launch and screen tests
// call too. Nothing in the shell sets a maker.
//
// Every hook made so far is listed (QVRegisteredHooks), so a test can ask which are set.

#include "Foundation/NSLog.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class QVRegisteredHookBase {
public:
  QVRegisteredHookBase(const QVRegisteredHookBase &) = delete;
  QVRegisteredHookBase &operator=(const QVRegisteredHookBase &) = delete;

  // The line logged at the first call without a registered function; it names the hook.
  const QString &missingLine() const { return m_missing; }
  virtual bool isSet() = 0;
  virtual void unset() = 0;

protected:
  explicit QVRegisteredHookBase(QString missing) : m_missing(std::move(missing)) { list(this, true); }
  virtual ~QVRegisteredHookBase() { list(this, false); }

private:
  friend struct QVRegisteredHooks;
  struct List {
    std::mutex mutex;
    std::vector<QVRegisteredHookBase *> hooks;
  };
  // Made before the first hook, so it outlives every hook.
  static List &hooks() {
    static List list;
    return list;
  }
  static void list(QVRegisteredHookBase *hook, bool add) {
    auto &all = hooks();
    std::lock_guard lock(all.mutex);
    if (add)
      all.hooks.push_back(hook);
    else
      all.hooks.erase(std::remove(all.hooks.begin(), all.hooks.end(), hook), all.hooks.end());
  }

  const QString m_missing;
};

template <class Signature> class QVRegisteredHook final : public QVRegisteredHookBase {
public:
  using Function = std::function<Signature>;
  // `missing` is the line logged at the first call without a registered function.
  explicit QVRegisteredHook(QString missing) : QVRegisteredHookBase(std::move(missing)) {}

  // An empty function unregisters; the next call without one is logged again.
  void set(Function function) {
    std::lock_guard lock(m_mutex);
    m_function = std::move(function);
    if (!m_function) m_missingLogged = false;
  }
  Function get() {
    std::lock_guard lock(m_mutex);
    if (!m_function && !m_missingLogged) {
      NSLogString(missingLine());
      m_missingLogged = true;
    }
    return m_function;
  }
  bool isSet() override {
    std::lock_guard lock(m_mutex);
    return bool(m_function);
  }
  void unset() override { set({}); }

private:
  std::mutex m_mutex;
  Function m_function;
  bool m_missingLogged = false;
};

struct QVRegisteredHooks {
  // The missing lines of the hooks that hold a function now, sorted.
  static QStringList setHooks() {
    QStringList set;
    for (QVRegisteredHookBase *hook : snapshot())
      if (hook->isSet()) set << hook->missingLine();
    set.sort();
    return set;
  }
  // Unregisters every hook (a test's clean slate).
  static void unsetAll() {
    for (QVRegisteredHookBase *hook : snapshot())
      hook->unset();
  }

private:
  static std::vector<QVRegisteredHookBase *> snapshot() {
    auto &all = QVRegisteredHookBase::hooks();
    std::lock_guard lock(all.mutex);
    return all.hooks;
  }
};
