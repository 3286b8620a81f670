#pragma once
// A post as the notebook, posts and calendar screens see it: a post of the local store or one
// the teacher is writing.

#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UIImage.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class EDAssignmentDataSource;
class EDCourseDataSource;

class EDPostDataSource {
public:
  virtual ~EDPostDataSource() = default;

  virtual std::vector<std::shared_ptr<EDAssignmentDataSource>> assignmentDataSources() const = 0;
  virtual NSUInteger assignmentsCount() const = 0;
  virtual std::shared_ptr<EDCourseDataSource> courseDataSource() const = 0;
  virtual NSUInteger discussionsCount() const = 0;
  virtual NSUInteger updatedDiscussionsCount() const = 0;
  virtual std::optional<NSDate> latestDiscussionUpdateTime() const = 0;
  virtual bool isAnnouncement() const = 0;
  virtual bool isFollowed() const = 0;
  virtual bool isRead() const = 0;
  virtual QString message() const = 0;
  virtual QString plainTextMessage() const = 0;
  virtual QString postID() const = 0;
  virtual std::optional<NSDate> publishTime() const = 0;
  virtual QString rootTopicName() const = 0;
  virtual QString title() const = 0;
  virtual QString topicID() const = 0;
  // Numbers holding a boolean.
  virtual void setFollowed(const QVariant &followed) = 0;
  virtual void setRead(const QVariant &read) = 0;

  virtual UIImagePtr authorImage() const { return nullptr; }
  virtual void saveChanges() {}
  // Only a teacher's post answers these; a post that does not is never a draft.
  virtual std::optional<NSDate> modifyDate() const { return std::nullopt; }
  virtual std::optional<bool> isPublished() const { return std::nullopt; }
};

using EDPostDataSourcePtr = std::shared_ptr<EDPostDataSource>;
