#pragma once
// A topic of the teacher's current course as the posts screens see it: a copy of the web-API
// topic whose post count is that of the session course's published posts under it, counted once.

#include "Model/EDTopicDataSource.h"
#include "Teacher/LMRTopic.h"

#include <cstdint>
#include <memory>

class EDTeacherTopic;
using EDTeacherTopicPtr = std::shared_ptr<EDTeacherTopic>;

class EDTeacherTopic : public LMRTopic, public EDTopicDataSource {
public:
  EDTeacherTopic() = default;
  // A copy of every declared property of the web-API topic.
  static EDTeacherTopicPtr initWithTopic(const LMRTopicPtr &topic);

  // -1 until counted; nothing resets it (a new count needs a new adapter).
  std::int32_t postsCount() const { return m_postsCount; }
  void setPostsCount(std::int32_t count) { m_postsCount = count; }

  QString name() const override { return LMRTopic::name(); }
  QString topicID() const override { return externalId(); }
  NSInteger rank() const override { return LMRTopic::rank().toLongLong(); }
  // A topic without a level is at the top.
  bool isRootLevel() const override { return indentationLevel().toInt() == 0; }
  bool hasUnreadItem() const override { return false; }
  NSUInteger numberOfPosts() const override;

private:
  mutable std::int32_t m_postsCount = -1;
};
