#pragma once
// The store's URL bag: named values (strings, string lists, numbers) the server publishes. A
// platform service (ServiceRegistry) for bag type 0: the substitute loads one property-list
// document from the bag URL of the store settings; tests of its callers install a fake. Loads
// come from any thread and answer on a thread of the bag's choosing; a key the bag does not hold
// answers an error and no value.

#include "Foundation/NSError.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

inline const QString KSURLBagErrorDomain = QStringLiteral("KSURLBagErrorDomain");
enum KSURLBagError : NSInteger {
  KSURLBagErrorNoSuchKey = 1,
  KSURLBagErrorUnavailable = 2, // no bag loaded and the load failed
  KSURLBagErrorUnknownBagType = 3,
};

class KSURLBagContext {
public:
  explicit KSURLBagContext(qint64 bagType) : m_type(bagType) {}
  static std::shared_ptr<KSURLBagContext> contextWithBagType(qint64 bagType) {
    return std::make_shared<KSURLBagContext>(bagType);
  }
  qint64 bagType() const { return m_type; }

private:
  qint64 m_type;
};

class KSURLBag {
public:
  using Completion = std::function<void(const QVariant &value, const NSErrorPtr &error)>;

  virtual ~KSURLBag() = default;
  static std::shared_ptr<KSURLBag> makeSubstitute();
  // The bag of type 0; nil for the types this platform has none of.
  static std::shared_ptr<KSURLBag> URLBagForContext(const std::shared_ptr<KSURLBagContext> &context);

  // `completion` runs once: the value, or an error.
  virtual void loadValueForKey(const QString &key, Completion completion) = 0;
};
