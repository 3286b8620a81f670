/*
 * Joins a stored discussion item to the interface of the replies screens. Attributes are read and
 * written by key through the macros, while moderation flags and author data come from
 * EDDiscussionItem through forwarding overrides. The read state is worked out from the discussion,
 * not stored with the reply.
 */
#pragma once
// A reply in a discussion.

#include "Model/EDDiscussionItem.h"
#include "Model/EDDiscussionReplyDataSource.h"

#include <memory>
#include <vector>

class EDDiscussion;
class EDInstructor;
class EDStudent;

class EDDiscussionReply : public EDDiscussionItem, public EDDiscussionReplyDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDDiscussionReply");

  // Getter and setter are declared apart because the interface has the getter alone; ED_ATTRIBUTE
  // would put override on the setter too, which would not compile.
  ED_ATTRIBUTE_GETTER(QString, replyID, override);
  ED_ATTRIBUTE_SETTER(QString, replyID, ReplyID);
  ED_ATTRIBUTE_GETTER(QString, body, override);
  ED_ATTRIBUTE_SETTER(QString, body, Body);
  ED_ATTRIBUTE_GETTER(std::optional<NSDate>, createDate, override);
  ED_ATTRIBUTE_SETTER(std::optional<NSDate>, createDate, CreateDate);
  ED_ATTRIBUTE_GETTER(QString, createDateString, override);
  ED_ATTRIBUTE_SETTER(QString, createDateString, CreateDateString);
  ED_ATTRIBUTE(bool, hidden, Hidden);
  ED_ATTRIBUTE(bool, anonymous, Anonymous);
  ED_ATTRIBUTE_GETTER(bool, redacted);
  // Takes a QVariant to match the interface's signature; boolForKey() turns the stored value back
  // into a bool.
  void setRedacted(const QVariant &v) override { setValue(v, QStringLiteral("redacted")); }

  std::shared_ptr<EDDiscussion> discussion() const;
  void setDiscussion(const std::shared_ptr<EDDiscussion> &value);
  std::shared_ptr<EDDiscussion> discussionDataSource() const override { return discussion(); }
  std::shared_ptr<EDStudent> studentAuthor() const;
  void setStudentAuthor(const std::shared_ptr<EDStudent> &value);
  std::shared_ptr<EDInstructor> instructorAuthor() const;
  void setInstructorAuthor(const std::shared_ptr<EDInstructor> &value);

  // Seen: not later than the newest item the student viewed in its discussion.
  bool isRead() const override;

  // Both bases declare these functions, and a version inherited from one does not implement the
  // other's pure virtual, so without the forwarders the class would stay abstract.
  bool isHidden() const override { return EDDiscussionItem::isHidden(); }
  bool isAnonymous() const override { return EDDiscussionItem::isAnonymous(); }
  bool isRedacted() const override { return EDDiscussionItem::isRedacted(); }
  bool authorIsInstructor() const override { return EDDiscussionItem::authorIsInstructor(); }
  QString authorDisplayName() const override { return EDDiscussionItem::authorDisplayName(); }
  UIImagePtr authorImage() const override { return EDDiscussionItem::authorImage(); }
  QString authorPersonID() const override { return EDDiscussionItem::authorPersonID(); }
  // The interface's own versions of this and saveChanges() do nothing, so a redaction asked for
  // through the interface would be lost without these two overrides.
  void clearToRedactedState() override { EDDiscussionItem::clearToRedactedState(); }
  void saveChanges() override { EDDiscussionItem::saveChanges(); }

protected:
  QStringList redactedKeys() const override { return {QStringLiteral("body")}; }
};

using EDDiscussionReplyPtr = std::shared_ptr<EDDiscussionReply>;
