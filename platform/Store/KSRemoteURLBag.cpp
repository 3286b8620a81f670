#include "Store/KSRemoteURLBag.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSStoreThread.h"
#include "Store/KSURLConnectionRequest.h"

namespace {
const QString kTTLKey = QStringLiteral("ttl");
constexpr double kDefaultTTL = 3600;

NSErrorPtr bagError(KSURLBagError code, const QString &why) {
  return NSError::errorWithDomain(KSURLBagErrorDomain, code, {{NSLocalizedDescriptionKey, why}});
}
} // namespace

std::shared_ptr<KSURLBag> KSURLBag::makeSubstitute() { return std::make_shared<KSRemoteURLBag>(); }

std::shared_ptr<KSURLBag> KSURLBag::URLBagForContext(const std::shared_ptr<KSURLBagContext> &context) {
  if (!context || context->bagType() != 0) return nullptr;
  return platform::ServiceRegistry::service<KSURLBag>();
}

void KSRemoteURLBag::loadValueForKey(const QString &key, Completion completion) {
  std::weak_ptr<KSRemoteURLBag> weak = weak_from_this();
  platform::performOnStoreThread([weak, key, completion = std::move(completion)] {
    auto self = weak.lock();
    if (!self) {
      completion({}, bagError(KSURLBagErrorUnavailable, QStringLiteral("the bag is gone")));
      return;
    }
    if (self->m_values && NSDate::date() < self->m_expires) {
      self->answer(key, completion);
      return;
    }
    self->m_waiting.emplace_back(key, completion);
    if (!self->m_fetching) self->fetch();
  });
}

void KSRemoteURLBag::fetch() {
  m_fetching = true;
  KSMutableURLRequestProperties properties(KSStoreSettings::current().bagURL);
  properties.setTimeoutInterval(30);
  auto request = std::make_shared<KSURLConnectionRequest>(properties);
  std::weak_ptr<KSRemoteURLBag> weak = weak_from_this();
  const bool started =
      request->startWithConnectionResponseBlock([weak](const KSURLConnectionResponsePtr &r, const NSErrorPtr &e) {
        if (auto self = weak.lock()) self->fetched(r ? r->bodyData() : QByteArray(), e);
      });
  if (!started) fetched({}, bagError(KSURLBagErrorUnavailable, QStringLiteral("the bag URL cannot be loaded")));
}

void KSRemoteURLBag::fetched(const QByteArray &body, const NSErrorPtr &error) {
  m_fetching = false;
  NSErrorPtr failure = error;
  if (!failure && body.size() > kMaximumDocumentBytes)
    failure = bagError(KSURLBagErrorUnavailable, QStringLiteral("the bag document is too large"));
  if (!failure) {
    NSErrorPtr parseError;
    const QVariant document = NSPropertyListSerialization::propertyListWithData(body, 0, nullptr, &parseError);
    if (document.typeId() == QMetaType::QVariantMap) {
      QVariantMap values = document.toMap();
      bool ok = false;
      double ttl = values.take(kTTLKey).toDouble(&ok);
      if (!ok || ttl < 0) ttl = kDefaultTTL;
      m_values = std::move(values);
      m_expires = NSDate::dateWithTimeIntervalSinceNow(ttl);
    } else {
      failure =
          parseError ? parseError : bagError(KSURLBagErrorUnavailable, QStringLiteral("the bag is no dictionary"));
    }
  }
  if (failure)
    NSLog(QStringLiteral("Store bag: not loaded (%@); %@"), failure->localizedDescription(),
          m_values ? QStringLiteral("keeping the bag loaded before") : QStringLiteral("no bag yet"));
  auto waiting = std::move(m_waiting);
  m_waiting.clear();
  for (const auto &[key, completion] : waiting) {
    if (m_values)
      answer(key, completion);
    else
      completion({}, failure);
  }
}

void KSRemoteURLBag::answer(const QString &key, const Completion &completion) const {
  const QVariant value = m_values->value(key);
  if (!value.isValid()) {
    completion({}, bagError(KSURLBagErrorNoSuchKey, QStringLiteral("the bag has no value for ") + key));
    return;
  }
  completion(value, nullptr);
}
