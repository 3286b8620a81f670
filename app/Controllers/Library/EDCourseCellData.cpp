#include "Controllers/Library/EDCourseCellData.h"

#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"

#include <QJsonDocument>
#include <QJsonObject>

EDCourseCellData::EDCourseCellData(const std::shared_ptr<EDBaseCourse> &course) {
  if (!course) return;
  m_subscribed = course->subscribed();
  const auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(course);
  const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  if (legacy) m_author = legacy->albumArtist();
  m_category = course->category();
  m_courseDescription = course->courseDescription();
  m_institutionName = course->institutionName();
  m_longName = course->longName();
  if (enhanced) {
    m_unviewedPostsCount = static_cast<unsigned int>(enhanced->numUnreadPosts());
    m_pendingApproval = static_cast<short>(enhanced->enrollState()) == 1;
    m_courseBlocked = enhanced->isBlocked();
  }
  m_coverArt = course->coverArt();
  m_inSession = course->isInSession();
  m_legacy = legacy != nullptr;
  m_binderColor = course->binderColor();
  m_isBinderLight = course->isBinderColorLight();
  m_courseID = course->courseID();
}

QVariantMap EDCourseCellData::fieldDictionary() const {
  QVariantMap fields{{"subscribed", m_subscribed},          {"courseBlocked", m_courseBlocked},
                     {"pendingApproval", m_pendingApproval}, {"unviewedPostsCount", m_unviewedPostsCount},
                     {"inSession", m_inSession},             {"legacy", m_legacy},
                     {"isBinderLight", m_isBinderLight}};
  const std::pair<const char *, const QString *> texts[] = {
      {"author", &m_author},       {"category", &m_category}, {"courseDescription", &m_courseDescription},
      {"institutionName", &m_institutionName}, {"longName", &m_longName}, {"courseID", &m_courseID}};
  for (const auto &[key, value] : texts)
    if (!value->isNull()) fields.insert(QString::fromLatin1(key), *value);
  if (m_coverArt) fields.insert(QStringLiteral("coverArt"), QStringLiteral("<image>"));
  if (m_binderColor) fields.insert(QStringLiteral("binderColor"), QStringLiteral("<colour>"));
  return fields;
}

QString EDCourseCellData::description() const {
  const QString base = QStringLiteral("EDCourseCellData %1 %2").arg(title(), detailText());
  return QStringLiteral("%1\n%2").arg(
      base, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fieldDictionary())).toJson(QJsonDocument::Compact)));
}
