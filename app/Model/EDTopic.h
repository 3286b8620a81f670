#pragma once
// A node of a course's topic tree.

#include "Model/EDManagedObject.h"
#include "Model/EDTopicDataSource.h"

#include <memory>
#include <vector>

class EDEnhancedCourse;
class EDPost;

class EDTopic : public EDManagedObject, public EDTopicDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDTopic");

  QString topicID() const override { return stringForKey(QStringLiteral("topicID")); }
  void setTopicID(const QString &v) { setValue(v, QStringLiteral("topicID")); }
  QString name() const override { return stringForKey(QStringLiteral("name")); }
  void setName(const QString &v) { setValue(v, QStringLiteral("name")); }
  NSInteger rank() const override { return integerForKey(QStringLiteral("rank")); }
  void setRank(NSInteger v) { setValue(v, QStringLiteral("rank")); }
  NSInteger indentLevel() const { return integerForKey(QStringLiteral("indentLevel")); }
  void setIndentLevel(NSInteger v) { setValue(v, QStringLiteral("indentLevel")); }

  std::shared_ptr<EDEnhancedCourse> course() const;
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &value);
  std::shared_ptr<EDTopic> parentTopic() const;
  void setParentTopic(const std::shared_ptr<EDTopic> &value);
  std::vector<std::shared_ptr<EDTopic>> childrenTopics() const;
  std::shared_ptr<EDTopic> rootTopic() const;
  void setRootTopic(const std::shared_ptr<EDTopic> &value);
  std::vector<std::shared_ptr<EDTopic>> descendentTopics() const;
  std::vector<std::shared_ptr<EDPost>> posts() const;
  std::vector<std::shared_ptr<EDPost>> umbrellaPosts() const;

  bool isRootLevel() const override { return indentLevel() == 0; }
  // Some post filed directly under the topic is unread.
  bool hasUnreadItem() const override;
  NSUInteger numberOfPosts() const override { return posts().size(); }
};

using EDTopicPtr = std::shared_ptr<EDTopic>;
