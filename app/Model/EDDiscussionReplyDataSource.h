/*
 * Gives abstract access to a reply's text, dates, author and moderation flags, plus a redaction
 * and a save that an implementer may leave out.
 */
#pragma once
// A reply as the replies screens see it.

#include "Foundation/NSDate.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class EDDiscussion;

class EDDiscussionReplyDataSource {
public:
  virtual ~EDDiscussionReplyDataSource() = default;

  virtual std::shared_ptr<EDDiscussion> discussionDataSource() const = 0;
  virtual QString replyID() const = 0;
  virtual QString body() const = 0;
  virtual QString createDateString() const = 0;
  virtual std::optional<NSDate> createDate() const = 0;
  virtual bool isHidden() const = 0;
  virtual bool isAnonymous() const = 0;
  virtual bool isRedacted() const = 0;
  virtual bool authorIsInstructor() const = 0;
  virtual bool isRead() const = 0;
  virtual QString authorDisplayName() const = 0;
  virtual UIImagePtr authorImage() const = 0;
  virtual QString authorPersonID() const = 0;
  // A number holding a boolean.
  virtual void setRedacted(const QVariant &redacted) = 0;

  // Redacting and saving are separate steps. Both do nothing by default, so an implementer with
  // nothing stored need not override them; EDDiscussionReply forwards both to EDDiscussionItem.
  virtual void clearToRedactedState() {}
  virtual void saveChanges() {}
};

using EDDiscussionReplyDataSourcePtr = std::shared_ptr<EDDiscussionReplyDataSource>;
