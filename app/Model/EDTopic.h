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

  ED_ATTRIBUTE_GETTER(QString, topicID, override);
  ED_ATTRIBUTE_SETTER(QString, topicID, TopicID);
  ED_ATTRIBUTE_GETTER(QString, name, override);
  ED_ATTRIBUTE_SETTER(QString, name, Name);
  ED_ATTRIBUTE_GETTER(NSInteger, rank, override);
  ED_ATTRIBUTE_SETTER(NSInteger, rank, Rank);
  ED_ATTRIBUTE(NSInteger, indentLevel, IndentLevel);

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
