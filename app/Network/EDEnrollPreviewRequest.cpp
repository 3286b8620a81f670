#include "Network/EDEnrollPreviewRequest.h"

EDEnrollPreviewRequest::EDEnrollPreviewRequest(QString code)
    : EDDiscussionRequestBase(QStringLiteral("EDEnrollPreviewRequest")), m_code(std::move(code)) {}

QString EDEnrollPreviewRequest::genericErrorDescription() const { return QStringLiteral("Code: %1").arg(m_code); }

void EDEnrollPreviewRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                           const NSErrorPtr &error) {
  if (error || !data) {
    QVariantMap userInfo = error ? error->userInfo() : QVariantMap();
    userInfo.insert(kEDEnrollErrorReasonKey, kEDEnrollErrorReasonInvalidCode);
    return callDelegateWithError(NSError::errorWithDomain(
        error ? error->domain() : QStringLiteral("EDEnrollPreviewRequest"), error ? error->code() : -1, userInfo));
  }
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  if (!json.isValid()) return callDelegateWithError(parseError);
  auto preview = std::make_shared<EDEnrollPreviewData>();
  auto self = selfAs<EDEnrollPreviewRequest>();
  const QString text = QString::fromUtf8(*data);
  preview->populateWithJSON(json.toMap(), [self, preview, text] {
    if (preview->validate()) return self->callDelegateWithPreviewData(preview, nullptr);
    self->callDelegateWithError(NSError::errorWithDomain(
        QStringLiteral("EDEnrollPreviewRequest"), -1,
        {{NSLocalizedDescriptionKey, QStringLiteral("Code: %1 JSON: %2").arg(self->m_code, text)},
         {kEDEnrollErrorReasonKey, kEDEnrollErrorReasonInvalidCode}}));
  });
}

void EDEnrollPreviewRequest::callDelegateWithPreviewData(const EDEnrollPreviewDataPtr &preview,
                                                         const NSErrorPtr &error) {
  reportTo(&EDEnrollPreviewRequest::m_delegate, &EDEnrollPreviewRequestDelegate::enrollPreviewDidFinish, preview,
           error);
}
