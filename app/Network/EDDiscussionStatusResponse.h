#pragma once
// The read statuses of one course's discussions, and where to fetch them next time.

#include "Foundation/NSURL.h"
#include "Network/EDDiscussionStatusItem.h"

#include <vector>

class EDDiscussionStatusResponse {
public:
  // Keeps the valid items only, in the answer's order.
  void populateWithJSON(const QVariantMap &json);
  // A course ID and a refresh URL; an empty list is valid.
  bool validate() const;
  QString description() const;

  const QString &courseID() const { return m_courseID; }
  const NSURL &refreshURL() const { return m_refreshURL; }
  const std::vector<EDDiscussionStatusItemPtr> &statuses() const { return m_statuses; }

private:
  QString m_courseID;
  NSURL m_refreshURL;
  std::vector<EDDiscussionStatusItemPtr> m_statuses;
};

using EDDiscussionStatusResponsePtr = std::shared_ptr<EDDiscussionStatusResponse>;
