#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDWebPage.h"
#include "Sync/EDCoursePayload.h"
#include "Sync/EDWebViewCache.h"
#include "Text/QVHTMLStripper.h"

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

NSUInteger EDEnhancedCourseMerge::orderFromPageType(const QString &pageType) {
  if (pageType == QLatin1String("desc")) return 0;
  if (pageType == QLatin1String("instructor")) return 1;
  if (pageType == QLatin1String("outline")) return 2;
  return 1000;
}

void EDEnhancedCourseMerge::syncParsedPageDataToCourse(const QVariantMap &page) {
  if (isCancelled()) return;
  const QString body = P::string(page, QStringLiteral("body"));
  const QString pageType = P::trimmedString(page, QStringLiteral("pageType"));
  const std::optional<NSDate> created = P::date(page, QStringLiteral("createDate"));
  if (P::isBlank(pageType)) return;
  QString pageID, title;
  if (pageType == QLatin1String("custom")) {
    pageID = P::string(page, QStringLiteral("externalId"));
    title = P::string(page, QStringLiteral("title"));
  } else {
    pageID = EDWebPage::standardPageIDWithCourseID(m_course->courseID(), pageType);
    if (pageType == QLatin1String("desc"))
      title = NSLocalizedString(QStringLiteral("Overview"));
    else if (pageType == QLatin1String("instructor"))
      title = NSLocalizedString(QStringLiteral("Instructor"));
    else if (pageType == QLatin1String("outline"))
      title = NSLocalizedString(QStringLiteral("Outline"));
  }
  if (P::isBlank(pageID) || P::isBlank(title)) return;
  auto row = fetchFirst<EDWebPage>(
      m_moc, EDWebPage::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("pageID == %@ AND course == %@"), pageID, m_course));
  if (!row) {
    row = NSEntityDescription::insertNewObjectForEntityForName<EDWebPage>(EDWebPage::entityName, m_moc);
    row->setPageID(pageID);
    row->setCourse(m_course);
  }
  putText(row, QStringLiteral("title"), title);
  putText(row, QStringLiteral("body"), body);
  putText(row, QStringLiteral("plainTextBody"), body.isNull() ? QString() : QVHTMLStripper::extractPlainTextBody(body));
  putInteger(row, QStringLiteral("order"), qint64(orderFromPageType(pageType)));
  putText(row, QStringLiteral("pageType"), pageType);
  putDate(row, QStringLiteral("dateCreated"), created);
  // Starts copying the page's pictures; the stored body keeps the addresses it came with.
  if (!body.isNull()) (void)EDWebViewCache::replaceAndCacheImagesInHTML(body, m_course);
}
