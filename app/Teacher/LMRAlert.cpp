#include "LMRAlert.h"

#include "NSString+LMR.h"

#include <QHash>

const LMRModelClass &LMRAlert::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRAlert>(
      QStringLiteral("LMRAlert"), nullptr,
      {text(QStringLiteral("alertId")), text(QStringLiteral("type")), date(QStringLiteral("alertCreateDate")),
       date(QStringLiteral("alertExpiryDate")), object(QStringLiteral("data"), &LMRAlertData::modelClass),
       object(QStringLiteral("operations"), &LMRAlertOperationsHolder::modelClass),
       object(QStringLiteral("sender"), &LMRAlertSender::modelClass), dictionary(QStringLiteral("actions"))});
  return cls;
}

NSUInteger LMRAlert::alertType() const {
  if (const NSUInteger known = m_myType.load(); known != kUnknownAlertType) return known;
  static const QHash<QString, NSUInteger> kinds = {
      {QStringLiteral("COURSE_COPY_OFFER"), 0},        {QStringLiteral("CONTRIBUTOR_REQUEST"), 1},
      {QStringLiteral("COURSE_TRANSFER_OFFER"), 2},    {QStringLiteral("COURSE_TRANSFER_COMPLETED"), 3},
      {QStringLiteral("COURSE_TRANSFER_DECLINED"), 4}, {QStringLiteral("COURSE_TRANSFER_IN_PROGRESS"), 5},
      {QStringLiteral("COURSE_TRANSFER_FAILED"), 6}};
  const NSUInteger kind = kinds.value(type().toUpper(), kUnknownAlertType);
  if (kind != kUnknownAlertType) m_myType.store(kind);
  return kind;
}

bool LMRAlert::isContributorRequest() const { return type().toUpper() == QLatin1String("CONTRIBUTOR_REQUEST"); }
bool LMRAlert::isCourseCopyOffer() const { return type().toUpper() == QLatin1String("COURSE_COPY_OFFER"); }

QString LMRAlert::uniqueKey() const {
  QVariant url;
  if (const auto holder = operations()) {
    url = holder->acceptURL();
    if (LMR::isEmptyString(url)) url = holder->dismissURL();
    if (LMR::isEmptyString(url)) url = holder->declineURL();
  }
  if (url.typeId() != QMetaType::QString) return alertId();
  return url.toString();
}

bool LMRAlert::isEqualAlert(const LMRModelObjectPtr &other) const {
  const auto alert = std::dynamic_pointer_cast<LMRAlert>(other);
  return alert && alert->uniqueKey() == uniqueKey();
}

size_t LMRAlert::hash() const { return qHash(uniqueKey()); }
