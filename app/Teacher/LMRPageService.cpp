#include "LMRPageService.h"

#include "LMRCourseService.h"

void LMRPageService::addPageWithTitle(const QString &title, const QString &bodyIncludingDivTags,
                                      NSInteger currentPageCount, LMRPageDAO::PageCompletion completion) {
  LMRPageDAO::addPageWithTitle(title, bodyIncludingDivTags, currentPageCount,
                               [completion](const LMRPagePtr &page, const NSErrorPtr &error) {
                                 LMRCourseService().refetchCurrentFullCourse([completion, page, error](const LMRCoursePtr &) {
                                   if (completion) completion(page, error);
                                 });
                               });
}

void LMRPageService::updatePage(const LMRPagePtr &page, LMRPageDAO::PageCompletion completion) {
  if (page) page->setBody(formattedHTMLString(page->body()));
  LMRPageDAO::updatePage(page, [completion](const LMRPagePtr &result, const NSErrorPtr &error) {
    LMRCourseService().refetchCurrentFullCourse([completion, result, error](const LMRCoursePtr &) {
      if (completion) completion(result, error);
    });
  });
}

void LMRPageService::deletePage(const LMRPagePtr &page, LMRPageDAO::BoolCompletion completion) {
  LMRPageDAO::deletePage(page, [completion](bool deleted, const NSErrorPtr &error) {
    if (error) {
      if (completion) completion(deleted, error);
      return;
    }
    LMRCourseService().refetchCurrentFullCourse([completion, deleted](const LMRCoursePtr &course) {
      if (!completion) return;
      completion(deleted, course ? nullptr : NSError::errorWithDomain(QStringLiteral("com.zelvar.lumora.pageservice.delete"), -1));
    });
  });
}
