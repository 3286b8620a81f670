#include "LMRPageDAO.h"

#include "Teacher/LMRDAOCompletion.h"

#include "LMRCourse.h"

#include "Foundation/NSJSONSerialization.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRTeacherMapping.h"
#include "Network/LMRTeacherSessionData.h"

namespace {

NSErrorPtr LMRPageDAO_worldError(const QString &description) {
  return NSError::errorWithDomain(QStringLiteral("world"), 200, {{NSLocalizedDescriptionKey, description}});
}

QString LMRPageDAO_base() {
  return LMRDAOCompletion::base(LMRQXSession::sharedInstance()->teacherSessionData()->serviceURLForCurrentFullCourse());
}

void LMRPageDAO_answerPage(const LMRRESTRequestPtr &request, LMRPageDAO::PageCompletion completion) {
  request->startWithConnectionResponseBlock(LMRDAOCompletion::objectBlock<LMRPage>(std::move(completion), true));
}

} // namespace

void LMRPageDAO::addPageWithTitle(const QString &title, const QString &bodyIncludingDivTags,
                                  NSInteger currentPageCount, PageCompletion completion) {
  const auto course = LMRQXSession::sharedInstance()->teacherSessionData()->currentFullCourse();
  const QString courseId = course ? course->externalId() : QString();
  if (courseId.isEmpty()) {
    const QString description = course ? course->longName() : QStringLiteral("(null)");
    if (completion)
      completion(nullptr,
                 NSError::errorWithDomain(
                     kLMRErrorDomain, 500,
                     {{NSLocalizedFailureReasonErrorKey,
                       QStringLiteral("Add page failed because we don't have a course external Id for course:%1")
                           .arg(description)}}));
    return;
  }
  const QString base = LMRPageDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  QVariantMap page{{QStringLiteral("course"), courseId},
                   {QStringLiteral("type"), QStringLiteral("custom")},
                   {QStringLiteral("externalId"), QStringLiteral("new-%1").arg(currentPageCount)}};
  if (!bodyIncludingDivTags.isNull()) page.insert(QStringLiteral("body"), bodyIncludingDivTags);
  if (!title.isNull()) page.insert(QStringLiteral("title"), title);
  LMRPageDAO_answerPage(LMRRESTRequest::requestForVerb(QStringLiteral("POST"), NSJSONSerialization::dataWithJSONObject(page),
                                                       NSURL::URLWithString(base + "/pages"), 0),
                        std::move(completion));
}

void LMRPageDAO::updatePage(const LMRPagePtr &page, PageCompletion completion) {
  if (!page || !page->isValidForNewPageSave()) {
    if (completion) completion(nullptr, LMRPageDAO_worldError(QStringLiteral("page is missing some data, unable to save.")));
    return;
  }
  const QString base = LMRPageDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRPageDAO_answerPage(LMRRESTRequest::requestForVerbBodyObject(
                            QStringLiteral("PUT"), page, NSURL::URLWithString(base + "/pages/" + page->externalId()), 0),
                        std::move(completion));
}

void LMRPageDAO::deletePage(const LMRPagePtr &page, BoolCompletion completion) {
  const QString base = LMRPageDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("DELETE"), QByteArray(),
                                 NSURL::URLWithString(base + "/pages/" + (page ? page->externalId() : QString())), 0)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        if (response) LMRQXSession::storeLastModifyDateHeader(response);
        if (!completion) return;
        if (error)
          completion(false, error);
        else if (response && response->statusCode() == 204)
          completion(true, nullptr);
        else
          completion(false, LMRPageDAO_worldError(QStringLiteral("Delete failed becuase of wrong status code")));
      });
}
