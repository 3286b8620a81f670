#pragma once
// The script side of one store page: the page's HTML as the HTML parser reads it, and one script
// engine whose only globals beyond the language's own are `store` (the methods and keys the
// page's script interface names) and `document` (`title`, `getElementById`, elements with
// `idName` and `getAttribute`). No file, timer or network access: only what `store` offers.
//
// Limits: a script run (an inline script, a handler, one evaluation) is stopped after 250 ms of
// its thread's processor time and logged; a script longer than 256 KiB is refused; a script's
// exception is logged and the page goes on.

#include "KUScriptInterface.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class KUPageScriptEngine {
public:
  static constexpr int kRunLimitMilliseconds = 250;
  // Tests whose scripts do real work under a loaded sanitizer build raise the limit (0: the
  // default); the limit's own tests keep it.
  static void setRunLimitForTesting(int milliseconds);
  static int runLimitMilliseconds();
  static constexpr qsizetype kScriptByteLimit = 256 * 1024;

  explicit KUPageScriptEngine(std::shared_ptr<KUScriptInterface> interface);
  ~KUPageScriptEngine();
  KUPageScriptEngine(const KUPageScriptEngine &) = delete;
  KUPageScriptEngine &operator=(const KUPageScriptEngine &) = delete;

  // Reads the page and runs its inline scripts in document order (scripts with a source are not
  // fetched). A second load starts a fresh engine. A page loaded without its interface is plain
  // content: read for its title and pictures, its scripts and handlers never run.
  void loadPage(const QByteArray &html, bool withInterface = true);
  bool hasInterface() const;

  QString title() const;
  KUDOMElementPtr elementWithId(const QString &idName) const;
  // The `src` of every `<img>`, in document order, as written.
  const QStringList &pictureSources() const;
  // The elements with an `onclick` handler, in document order.
  std::vector<KUDOMElementPtr> clickableElements() const;
  // Runs the element's `onclick` handler with `this` the element; false when it has none or the
  // element is not this page's.
  bool click(const KUDOMElementPtr &element);

  // One script run as the page's own; the result as a plain value, or nothing with `error` set
  // (the exception's text, or the refusal or stop).
  std::optional<QVariant> evaluate(const QString &script, QString *error = nullptr);

  const std::shared_ptr<KUScriptInterface> &scriptInterface() const { return m_interface; }

private:
  friend class KUPageScriptBridge;
  struct State;
  struct Watchdog;
  class Objects;

  void startEngine();

  std::shared_ptr<KUScriptInterface> m_interface;
  std::unique_ptr<State> m_state;
};
