#pragma once
// A topic as the posts screens see it: one of the local store or one the teacher is editing.

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>

class EDTopicDataSource {
public:
  virtual ~EDTopicDataSource() = default;

  virtual QString name() const = 0;
  virtual QString topicID() const = 0;
  virtual NSInteger rank() const = 0;
  virtual bool isRootLevel() const = 0;
  virtual bool hasUnreadItem() const = 0;
  virtual NSUInteger numberOfPosts() const = 0;
};

using EDTopicDataSourcePtr = std::shared_ptr<EDTopicDataSource>;
