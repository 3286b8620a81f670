#include "Network/EDEnrollPreviewData.h"

#include "Foundation/dispatch.h"
#include "Network/EDDiscussionRecordFields.h"
#include "Sync/EDSyncOperation.h"
#include "UIKit/UIImage.h"

void EDEnrollPreviewData::populateWithJSON(const QVariantMap &json, std::function<void()> completion) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self = shared_from_this(), json,
                                                                                 completion = std::move(completion)] {
    const NSURL art = ED::discussionJSONURL(json, QStringLiteral("artUrl"));
    if (!art.isNil())
      self->m_courseArt = UIImage::imageWithData(EDSyncOperation::synchronousDataWithURL(art).value_or(QByteArray()));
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
