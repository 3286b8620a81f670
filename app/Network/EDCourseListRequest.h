#pragma once
// The signed-in student's courses.

#include "Network/EDCourseListResultItem.h"
#include "Network/EDDiscussionRequestBase.h"

class EDCourseListRequest;

class EDCourseListRequestDelegate {
public:
  virtual ~EDCourseListRequestDelegate() = default;
  // courseListRequest:didFinishWithResult:error: — the courses with enough data, or nullopt.
  virtual void courseListRequestDidFinish(const std::shared_ptr<EDCourseListRequest> &request,
                                          const std::optional<std::vector<EDCourseListResultItemPtr>> &result,
                                          const NSErrorPtr &error) = 0;
};

class EDCourseListRequest : public EDDiscussionRequestBase {
public:
  EDCourseListRequest();

  void setDelegate(std::weak_ptr<EDCourseListRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  bool shouldProcessAuth() const { return m_processAuth; }
  void setShouldProcessAuth(bool value) { m_processAuth = value; }
  const EDCUPRequestPtr &coursesRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override { return true; }
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(std::nullopt, error); }
  void callDelegateWithResult(const std::optional<std::vector<EDCourseListResultItemPtr>> &result,
                              const NSErrorPtr &error);

protected:
  QString courseIDForPath() const override { return QString(); }
  LMRRESTRequestPtr createTeacherRequest() override { return nullptr; }
  EDCUPRequestPtr createCUPRequest() override { return EDCUPRequest::requestForStudentCourses(); }
  bool shouldProcessAuthForCUPRequest() const override { return m_processAuth; }
  QString genericErrorDescription() const override { return QStringLiteral("Get course list failed"); }

private:
  std::weak_ptr<EDCourseListRequestDelegate> m_delegate;
  bool m_processAuth = false;
};
