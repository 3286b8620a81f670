#pragma once
// One discussion as the discussion service lists it, read once from its JSON object.

#include "Network/EDDiscussionRecordFields.h"

#include <memory>

class EDDiscussionResponse {
public:
  void populateWithJSON(const QVariantMap &json);
  bool validate() const;
  QString description() const;

  const QString &discussionID() const { return m_discussionID; }
  const QString &courseID() const { return m_courseID; }
  // Set only for a discussion whose parent entity is a post.
  const QString &postID() const { return m_postID; }
  const QString &title() const { return m_title; }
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
  bool isPostLevelDiscussion() const { return !m_postID.isEmpty(); }

private:
  QString m_discussionID;
  QString m_courseID;
  QString m_postID;
  QString m_title;
  ED::EDDiscussionRecordFields m_fields;
};

using EDDiscussionResponsePtr = std::shared_ptr<EDDiscussionResponse>;
