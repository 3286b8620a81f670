#pragma once
// What the accessibility overlays rely on in the application's classes, checked from outside as
// an overlay would: members read by key, and call sites that run a grafted hook before the
// method's own work.

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSObject.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lumora::test {

// One member read by key and the value it must give: an object (compared by identity) or a plain
// value.
struct KeyRead {
  NSObjectPtr object;
  const char *key;
  QVariant expected;
};

// Every read must give a valid value equal to the expected one (an invalid expectation is a fault
// of the table, since an absent key reads as invalid too).
inline void expectKeyReads(const std::vector<KeyRead> &reads) {
  for (const auto &read : reads) {
    SCOPED_TRACE(read.object ? read.object->className().toStdString() + "." + read.key : std::string(read.key));
    ASSERT_TRUE(read.object);
    ASSERT_TRUE(read.expected.isValid());
    const QVariant value = read.object->valueForKey(QString::fromUtf8(read.key));
    ASSERT_TRUE(value.isValid());
    if (read.expected.metaType() == QMetaType::fromType<NSObjectPtr>())
      EXPECT_EQ(NSObjectFromVariant<NSObject>(value), NSObjectFromVariant<NSObject>(read.expected));
    else
      EXPECT_EQ(value, read.expected);
  }
}

// Grafts hooks that note "Class selector" and then run the previous implementation. The registry
// is emptied before and after, so probes never leak into other tests.
class OverlayProbe {
public:
  OverlayProbe() { NSOverlayResetForTesting(); }
  ~OverlayProbe() { NSOverlayResetForTesting(); }
  OverlayProbe(const OverlayProbe &) = delete;
  OverlayProbe &operator=(const OverlayProbe &) = delete;

  template <typename Signature> bool watch(const QString &className, const QString &selector) {
    return Watch<Signature>::install(*this, className, selector, false);
  }
  template <typename Signature> bool watchClassMethod(const QString &className, const QString &selector) {
    return Watch<Signature>::install(*this, className, selector, true);
  }
  // The calls noted since the last take, in order.
  QStringList take() { return std::exchange(m_calls, {}); }

private:
  template <typename Signature> struct Watch;
  template <typename R, typename... A> struct Watch<R(A...)> {
    static bool install(OverlayProbe &probe, const QString &className, const QString &selector, bool classMethod) {
      const QString name = className + u' ' + selector;
      auto hook = [&probe, name](NSObject &, const NSSuper<R(A...)> &super, A... args) -> R {
        probe.m_calls << name;
        return super(args...);
      };
      return NSOverlayInstall(QStringLiteral("Probe ") + name, className,
                              {NSOverlayMethod::make<R(A...)>(selector, NSOverlayHook<R(A...)>(hook), classMethod)});
    }
  };
  QStringList m_calls;
};

} // namespace lumora::test
