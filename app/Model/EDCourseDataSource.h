#pragma once
// A course as the posts, assignments and discussions screens see it, so that one set of screens
// shows a course of the local store and a course the teacher edits alike.

#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class EDPostDataSource;
class EDTopicDataSource;

class EDCourseDataSource {
public:
  virtual ~EDCourseDataSource() = default;

  virtual std::vector<std::shared_ptr<EDPostDataSource>> postDataSources() const = 0;
  virtual std::vector<std::shared_ptr<EDTopicDataSource>> topicDataSources() const = 0;
  virtual bool isAllowingDiscussion() const = 0;
  virtual QString courseID() const = 0;
  virtual bool currentlyInSession() const = 0;
  virtual QString discussionStatusRefreshURL() const = 0;
  virtual std::optional<NSDate> endDate() const = 0;
  virtual QString hostname() const = 0;
  virtual bool isInSession() const = 0;
  virtual QString shortName() const = 0;
  virtual std::optional<NSDate> startDate() const = 0;

  // A course without drafts or badges answers NO and 0, as the screens read a missing answer.
  virtual bool hasDrafts() const { return false; }
  virtual NSUInteger unreadPostCount() const { return 0; }
  virtual NSUInteger uncheckedAssignmentCount() const { return 0; }
  virtual NSUInteger unreadDraftsCount() const { return 0; }
};

using EDCourseDataSourcePtr = std::shared_ptr<EDCourseDataSource>;
