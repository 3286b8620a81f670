#pragma once
// The preview of a course to join, with its cover art.

#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class UIImage;

class EDEnrollPreviewData : public std::enable_shared_from_this<EDEnrollPreviewData> {
public:
  // Fills itself on a global background queue (downloading the cover art over http(s), at most
  // 30 s and 8 MiB, else the default cover) and then runs `completion` there.
  void populateWithJSON(const QVariantMap &json, std::function<void()> completion);
  // A join URL, a title, an institution and instructor names.
  bool validate() const;

  const std::shared_ptr<UIImage> &courseArt() const { return m_courseArt; }
  const QString &courseTitle() const { return m_courseTitle; }
  const QString &institution() const { return m_institution; }
  const QString &instructorNames() const { return m_instructorNames; }
  const NSURL &joinURL() const { return m_joinURL; }
  bool isPrivateCourse() const { return m_privateCourse; }

private:
  std::shared_ptr<UIImage> m_courseArt;
  QString m_courseTitle;
  QString m_institution;
  QString m_instructorNames;
  NSURL m_joinURL;
  bool m_privateCourse = false;
};

using EDEnrollPreviewDataPtr = std::shared_ptr<EDEnrollPreviewData>;
