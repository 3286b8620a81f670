#pragma once
// Controllers that write what they hear into one shared trace, for the container tests.

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace lumora::test {

using Trace = std::shared_ptr<QStringList>;

inline QString animatedMark(bool animated) { return animated ? QStringLiteral("~") : QString(); }

// Lines: "B load", "B wA~" (will appear, animated), "B dA", "B wD", "B dD", "B move>" (will move
// to a parent), "B moved>" (did move to one), "B move<" / "B moved<" (to none).
class TracedController : public UIViewController {
public:
  TracedController(QString name, Trace trace) : m_name(std::move(name)), m_trace(std::move(trace)) {}
  QString name() const { return m_name; }
  void viewDidLoad() override { note(QStringLiteral("load")); }
  void viewWillAppear(bool a) override {
    note(QStringLiteral("wA") + animatedMark(a));
    if (auto once = std::move(onWillAppear)) once();
  }
  // Runs inside the next will-appear, once.
  std::function<void()> onWillAppear;
  void viewDidAppear(bool a) override { note(QStringLiteral("dA") + animatedMark(a)); }
  void viewWillDisappear(bool a) override { note(QStringLiteral("wD") + animatedMark(a)); }
  void viewDidDisappear(bool a) override { note(QStringLiteral("dD") + animatedMark(a)); }
  void willMoveToParentViewController(const UIViewControllerPtr &p) override {
    note(p ? QStringLiteral("move>") : QStringLiteral("move<"));
  }
  void didMoveToParentViewController(const UIViewControllerPtr &p) override {
    note(p ? QStringLiteral("moved>") : QStringLiteral("moved<"));
  }

private:
  void note(const QString &what) { m_trace->append(m_name + u' ' + what); }
  QString m_name;
  Trace m_trace;
};
using TracedControllerPtr = std::shared_ptr<TracedController>;

// Lines: "show B~" (will show, animated) and "shown B".
class TracedNavigationDelegate : public UINavigationControllerDelegate {
public:
  explicit TracedNavigationDelegate(Trace trace) : m_trace(std::move(trace)) {}
  void willShowViewControllerAnimated(const UINavigationControllerPtr &, const UIViewControllerPtr &c,
                                      bool animated) override {
    m_trace->append(QStringLiteral("show ") + nameOf(c) + animatedMark(animated));
  }
  void didShowViewControllerAnimated(const UINavigationControllerPtr &, const UIViewControllerPtr &c,
                                     bool animated) override {
    m_trace->append(QStringLiteral("shown ") + nameOf(c) + animatedMark(animated));
  }
  static QString nameOf(const UIViewControllerPtr &c) {
    const auto traced = std::dynamic_pointer_cast<TracedController>(c);
    return traced ? traced->name() : QStringLiteral("?");
  }

private:
  Trace m_trace;
};

// Every will has its did and no line repeats the state a controller is already in. A controller's
// first line may start from either side (the trace may begin on a stack that shows already).
inline ::testing::AssertionResult balanced(const QStringList &trace) {
  static const QStringList kinds{QStringLiteral("wA"), QStringLiteral("dA"), QStringLiteral("wD"),
                                 QStringLiteral("dD")};
  QMap<QString, QString> state; // name -> the last appearance line's kind
  for (const QString &line : trace) {
    const QString name = line.section(u' ', 0, 0), what = line.section(u' ', 1).remove(u'~');
    if (!kinds.contains(what)) continue;
    const QString before = state.value(name, what == QLatin1String("wD") ? QStringLiteral("dA") : QStringLiteral("dD"));
    const bool ok = (what == QLatin1String("wA") && before == QLatin1String("dD")) ||
                    (what == QLatin1String("dA") && before == QLatin1String("wA")) ||
                    (what == QLatin1String("wD") && before == QLatin1String("dA")) ||
                    (what == QLatin1String("dD") && before == QLatin1String("wD"));
    if (!ok)
      return ::testing::AssertionFailure() << line.toStdString() << " after " << before.toStdString() << " in "
                                           << trace.join(QStringLiteral(", ")).toStdString();
    state[name] = what;
  }
  for (auto it = state.begin(); it != state.end(); ++it)
    if (it.value() == QLatin1String("wA") || it.value() == QLatin1String("wD"))
      return ::testing::AssertionFailure() << it.key().toStdString() << " left at " << it.value().toStdString();
  return ::testing::AssertionSuccess();
}

inline std::string joined(const QStringList &trace) { return trace.join(QStringLiteral(", ")).toStdString(); }

} // namespace lumora::test
