#pragma once
// Info page edits of the open course, each followed by a re-fetch of the course. No state.

#include "LMRPageDAO.h"

class LMRPageService {
public:
  // The body comes wrapped by the caller; (result, error) after the re-fetch.
  void addPageWithTitle(const QString &title, const QString &bodyIncludingDivTags, NSInteger currentPageCount,
                        LMRPageDAO::PageCompletion completion);
  // Wraps the body (even a wrapped one) before sending; (result, error) after the re-fetch.
  void updatePage(const LMRPagePtr &page, LMRPageDAO::PageCompletion completion);
  // A delete whose re-fetch brings nothing fails with the page-service delete error.
  void deletePage(const LMRPagePtr &page, LMRPageDAO::BoolCompletion completion);
  static QString formattedHTMLString(const QString &text) { return QStringLiteral("<div>%1</div>").arg(text); }
};
