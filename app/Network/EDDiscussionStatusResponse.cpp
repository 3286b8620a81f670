#include "Network/EDDiscussionStatusResponse.h"

#include "Library/EDUtil.h"
#include "Network/EDDiscussionRecordFields.h"

void EDDiscussionStatusResponse::populateWithJSON(const QVariantMap &json) {
  m_courseID = ED::discussionJSONText(json, QStringLiteral("courseId"));
  m_refreshURL = ED::discussionJSONURL(json, QStringLiteral("refreshUrl"));
  const QVariant list = EDUtil::valueOrNilForKey(QStringLiteral("discussionStatuses"), json);
  if (list.typeId() != QMetaType::QVariantList) return;
  for (const QVariant &element : list.toList()) {
    if (element.typeId() != QMetaType::QVariantMap) continue;
    auto item = std::make_shared<EDDiscussionStatusItem>();
    item->populateWithJSON(element.toMap());
    if (item->validate()) m_statuses.push_back(std::move(item));
  }
}

bool EDDiscussionStatusResponse::validate() const { return !m_courseID.isEmpty() && !m_refreshURL.isNil(); }

QString EDDiscussionStatusResponse::description() const {
  QStringList items;
  for (const auto &item : m_statuses)
    items.append(item->description());
  return QStringLiteral("<EDDiscussionStatusResponse: %1> courseID: %2 refreshURL: %3 statuses: (%4)")
      .arg(quintptr(this), 0, 16)
      .arg(m_courseID, m_refreshURL.isNil() ? QStringLiteral("(null)") : m_refreshURL.absoluteString(),
           items.join(QStringLiteral(", ")));
}
