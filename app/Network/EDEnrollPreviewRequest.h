#pragma once
// The preview of a course by its enrolment code. Failures that mean a bad code carry
// "ErrorReason": "InvalidCode".

#include "Network/EDDiscussionRequestBase.h"
#include "Network/EDEnrollPreviewData.h"

inline const QString kEDEnrollErrorReasonKey = QStringLiteral("ErrorReason");
inline const QString kEDEnrollErrorReasonInvalidCode = QStringLiteral("InvalidCode");

class EDEnrollPreviewRequest;

class EDEnrollPreviewRequestDelegate {
public:
  virtual ~EDEnrollPreviewRequestDelegate() = default;
  // enrollPreview:didFinishWithResult:error:
  virtual void enrollPreviewDidFinish(const std::shared_ptr<EDEnrollPreviewRequest> &request,
                                      const EDEnrollPreviewDataPtr &result, const NSErrorPtr &error) = 0;
};

class EDEnrollPreviewRequest : public EDDiscussionRequestBase {
public:
  explicit EDEnrollPreviewRequest(QString code);

  void setDelegate(std::weak_ptr<EDEnrollPreviewRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &code() const { return m_code; }
  const EDCUPRequestPtr &enrollPreviewRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override { return true; }
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithPreviewData(nullptr, error); }
  void callDelegateWithPreviewData(const EDEnrollPreviewDataPtr &preview, const NSErrorPtr &error);

protected:
  QString courseIDForPath() const override { return QString(); }
  LMRRESTRequestPtr createTeacherRequest() override { return nullptr; }
  EDCUPRequestPtr createCUPRequest() override { return EDCUPRequest::requestForEnrollmentPreviewWithCode(m_code); }
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDEnrollPreviewRequestDelegate> m_delegate;
  QString m_code;
};
