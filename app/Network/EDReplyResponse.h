#pragma once
// One reply of a discussion as the discussion service lists it, read once from its JSON object.

#include "Network/EDDiscussionRecordFields.h"

#include <memory>

class EDReplyResponse {
public:
  void populateWithJSON(const QVariantMap &json);
  bool validate() const;
  QString description() const;

  const QString &replyID() const { return m_replyID; }
  const QString &body() const { return m_fields.body; }
  const QString &createDateString() const { return m_fields.createDateString; }
  bool isHidden() const { return m_fields.hidden; }
  bool isAnonymous() const { return m_fields.anonymous; }
  bool isRedacted() const { return m_fields.redacted; }
  const QString &authorFirstName() const { return m_fields.authorFirstName; }
  const QString &authorLastName() const { return m_fields.authorLastName; }
  const QString &authorPersonID() const { return m_fields.authorPersonID; }
  const NSURL &authorImageURL() const { return m_fields.authorImageURL; }
  qint32 authorRole() const { return m_fields.authorRole; }

private:
  QString m_replyID;
  ED::EDDiscussionRecordFields m_fields;
};

using EDReplyResponsePtr = std::shared_ptr<EDReplyResponse>;
