#include "Network/EDEnrollPreviewData.h"

#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"
#include "Foundation/dispatch.h"
#include "Network/EDDiscussionRecordFields.h"
#include "Sync/EDSyncOperation.h"
#include "UIKit/UIImage.h"

namespace {
constexpr long long kMaximumCourseArtBytes = 8LL * 1024 * 1024;

// The cover over http(s) only, within the blocking wait and 8 MiB; empty otherwise.
QByteArray courseArtData(const NSURL &art) {
  if (art.isNil()) return {};
  const QString scheme = art.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return {};
  NSURLRequest request(art, NSURLRequestUseProtocolCachePolicy, kEDSyncBlockingWaitTimeout);
  NSURLResponsePtr response;
  NSErrorPtr error;
  QByteArray data = NSURLConnection::sendSynchronousRequest(request, &response, &error, kMaximumCourseArtBytes);
  if (error) return {};
  if (const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response))
    if (http->statusCode() < 200 || http->statusCode() > 299) return {};
  return data;
}
} // namespace

void EDEnrollPreviewData::populateWithJSON(const QVariantMap &json, std::function<void()> completion) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self = shared_from_this(), json,
                                                                                 completion = std::move(completion)] {
    self->m_courseArt = UIImage::imageWithData(courseArtData(ED::discussionJSONURL(json, QStringLiteral("artUrl"))));
    if (!self->m_courseArt) self->m_courseArt = UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"));
    self->m_courseTitle = ED::discussionJSONText(json, QStringLiteral("name"));
    self->m_institution = ED::discussionJSONText(json, QStringLiteral("institutionName"));
    self->m_instructorNames = ED::discussionJSONText(json, QStringLiteral("ownerName"));
    self->m_privateCourse = ED::discussionJSONText(json, QStringLiteral("visibility")) == QLatin1String("private");
    self->m_joinURL = ED::discussionJSONURL(json, QStringLiteral("joinUrl"));
    if (completion) completion();
  });
}

bool EDEnrollPreviewData::validate() const {
  return !m_joinURL.isNil() && !m_courseTitle.isEmpty() && !m_institution.isEmpty() && !m_instructorNames.isEmpty();
}
