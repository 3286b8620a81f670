#include "Network/LMRConcurrentModificationError.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "Network/LMRNetworkHelper.h"

namespace {
QVariantMap conflictTexts() {
  const QString unknown =
      NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_UNKNOWN_TEACHER_MODIFIED_ERROR_MESSAGE"));
  return {{NSLocalizedDescriptionKey, NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE"))},
          {NSLocalizedFailureReasonErrorKey, unknown},
          {NSLocalizedRecoverySuggestionErrorKey, unknown}};
}

} // namespace

LMRConcurrentModificationError::LMRConcurrentModificationError(bool errorPresentedToUser)
    : EDError(kLMRErrorDomain, LMRConcurrentModificationErrorCode, conflictTexts(), errorPresentedToUser) {}

void LMRConcurrentModificationError::populateFromBodyContent(const QByteArray &body) {
  if (body.isEmpty()) return;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(body);
  if (json.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap object = json.toMap();
  m_lastModified = LMRNetworkHelper::textFromJSONValue(object.value(QStringLiteral("versionValue")));
  m_teacherId = LMRNetworkHelper::textFromJSONValue(object.value(QStringLiteral("teacherId")));
  m_teacherFirstName = LMRNetworkHelper::textFromJSONValue(object.value(QStringLiteral("firstName")));
  m_teacherLastName = LMRNetworkHelper::textFromJSONValue(object.value(QStringLiteral("lastName")));
}
