#pragma once
// The script side of one store page: the page's HTML as the HTML parser reads it, and its inline
// scripts run in a helper process (lumora-pagescript) whose only globals beyond the language's own
// are `store` (the methods and keys the page's script interface names) and `document` (`title`,
// `getElementById`, elements with `idName` and `getAttribute`). No file, timer or network access:
// only what `store` offers, and every `store` call comes back here as one message, its arrays and
// plain objects copied into it (up to a bound, past which they are read from the helper as other
// objects are), answered by the interface with its own checks (the helper is not trusted).
//
// Limits: a script run (an inline script, a tap's handler, one evaluation, each with the promise
// reactions it queues) is stopped after 250 ms of processor time and logged, and the page goes on;
// a script's exception is logged and the page goes on; a script longer than 256 KiB is refused.
// The load of a page (all its scripts and their reactions) has one budget of 1 s. A page past its
// load budget, past the helper's memory limit, or whose helper ended or stopped answering, is
// ended: its scripts run no more and `failed()` says so. Each page load starts a fresh helper.

#include "KUScriptInterface.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KUPageScriptEngine {
public:
  static constexpr int kRunLimitMilliseconds = 250;
  static constexpr int kLoadBudgetMilliseconds = 1000;
  static constexpr qint64 kMemoryLimitBytes = 256LL << 20;
  // Tests whose scripts do real work under a loaded sanitizer build raise the limit (0: the
  // default), and the budgets with it; the limit's own tests keep it.
  static void setRunLimitForTesting(int milliseconds);
  static int runLimitMilliseconds();
  static int loadBudgetMilliseconds();
  // The helper beside the running executable, else the one this build made; empty when missing.
  static QString helperProgram();
  static int helperProcessesStarted();
  static constexpr qsizetype kScriptByteLimit = 256 * 1024;

  explicit KUPageScriptEngine(std::shared_ptr<KUScriptInterface> interface);
  ~KUPageScriptEngine();
  KUPageScriptEngine(const KUPageScriptEngine &) = delete;
  KUPageScriptEngine &operator=(const KUPageScriptEngine &) = delete;

  // Reads the page and runs its inline scripts in document order (scripts with a source are not
  // fetched). A second load starts afresh. A page loaded without its interface is plain content:
  // read for its title and pictures, its scripts and handlers never run.
  void loadPage(const QByteArray &html, bool withInterface = true);
  bool hasInterface() const;
  // The page's scripts were ended (see above); the reason is logged.
  bool failed() const;

  QString title() const;
  KUDOMElementPtr elementWithId(const QString &idName) const;
  // The `src` of every `<img>`, in document order, as written.
  const QStringList &pictureSources() const;
  // The elements with an `onclick` handler, in document order.
  std::vector<KUDOMElementPtr> clickableElements() const;
  // Runs the element's `onclick` handler with `this` the element, and the reactions it queues;
  // false when it has none or the element is not this page's.
  bool click(const KUDOMElementPtr &element);

  // One script run as the page's own; the result as a plain value, or nothing with `error` set
  // (the exception's text, or the refusal or stop).
  std::optional<QVariant> evaluate(const QString &script, QString *error = nullptr);

  const std::shared_ptr<KUScriptInterface> &scriptInterface() const { return m_interface; }

private:
  friend class KUPageScriptEngine_Objects;
  struct State;

  std::shared_ptr<KUScriptInterface> m_interface;
  std::unique_ptr<State> m_state;
};
