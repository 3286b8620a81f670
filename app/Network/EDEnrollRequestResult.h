#pragma once
// The answer to joining a course.

#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class EDEnrollRequestResult {
public:
  void populateWithJSON(const QVariantMap &json);
  // 2 enrolled, 1 waiting for approval, -1 blocked, 0 no usable status.
  static qint32 enrollStatusFromServerResponseString(const QVariant &status);
  QString description() const;

  const NSURL &courseURL() const { return m_courseURL; }
  qint32 status() const { return m_status; }

private:
  NSURL m_courseURL;
  qint32 m_status = 0;
};

using EDEnrollRequestResultPtr = std::shared_ptr<EDEnrollRequestResult>;
