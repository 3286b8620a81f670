#pragma once
// The custom info pages of the open course: adding, updating and deleting them. Class-level only,
// no state; completions on the main queue, early failures on the caller's thread before any
// request. Without an open course (no service URL) a call completes at once with nothing.

#include "LMRPage.h"

#include "Foundation/NSError.h"

#include <functional>

class LMRPageDAO {
public:
  LMRPageDAO() = delete;

  using PageCompletion = std::function<void(const LMRPagePtr &page, const NSErrorPtr &error)>;
  using BoolCompletion = std::function<void(bool done, const NSErrorPtr &error)>;

  // A new custom page "new-<count>" of the open course; code 500 at once when that course has no id.
  static void addPageWithTitle(const QString &title, const QString &bodyIncludingDivTags, NSInteger currentPageCount,
                               PageCompletion completion);
  // Sends the page whole; "page is missing some data, unable to save." at once for one not
  // valid for saving.
  static void updatePage(const LMRPagePtr &page, PageCompletion completion);
  // YES only for a 204.
  static void deletePage(const LMRPagePtr &page, BoolCompletion completion);
};
