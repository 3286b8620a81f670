#pragma once
// The posts of the teacher's current course, drafts included, wrapped as post adapters and put in
// sections in memory; never reports changes. For the post reorder screen it adds a placeholder
// first row per top-level topic, and moves, deletes and renumbers rows in the adapters.

#include "Controllers/Posts/EDPostsTableDataController.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Teacher/LMRTopic.h"

#include <QList>

#include <optional>
#include <vector>

class EDTeacherPostsTableDataController : public EDPostsTableDataController {
public:
  using Sections = std::vector<std::vector<EDTeacherPostPtr>>;

  // Loads the session course's posts at once.
  explicit EDTeacherPostsTableDataController(std::weak_ptr<EDPostsTableDataControllerDelegate> viewController = {});

  // Wraps every post of the session course afresh; edits not yet sent are dropped.
  void reloadData() override;
  void setFilterTopicID(const QString &topicID) override;
  void setOrdering(std::int32_t ordering) override;
  void setPublishedState(std::int32_t state) override;
  bool insertDummyFirstPosts() const { return m_insertDummyFirstPosts; }
  void setInsertDummyFirstPosts(bool insert);

  // The discussions of the library's posts of the rows' IDs, counted at once, and each row's
  // assignments; nil without a library.
  std::shared_ptr<const EDPostRowCounts> rowCounts() const override;
  NSUInteger numberOfSections() const override;
  NSUInteger numberOfRowsInSection(NSUInteger section) const override;
  EDPostDataSourcePtr postForIndexPath(const NSIndexPath &indexPath) const override;

  // The session course's topics of level 0 by rank, read once for the controller's life.
  const QList<LMRTopicPtr> &topics() const;
  void setTopics(const QList<LMRTopicPtr> &topics) { m_topics = topics; }
  // Built on first use after a change of the rows or filters.
  const Sections &filteredPostsBySection() const;
  void setFilteredPostsBySection(const std::optional<Sections> &sections);
  const std::vector<EDTeacherPostPtr> &posts() const { return m_posts; }
  void setPosts(const std::vector<EDTeacherPostPtr> &posts);

  // Within a section the row moves; into another section it takes the topic of that section's
  // rows. Paths outside the sections or rows change nothing. Then the ranks are renumbered.
  void movePostFromSourceIndexPathToDestinationIndexPath(const NSIndexPath &source, const NSIndexPath &destination);
  // The section stays, even empty. Then the ranks are renumbered.
  void deletePostAtIndexPath(const NSIndexPath &indexPath);
  // Row i of every section gets the rank i - 1: a placeholder -1, the posts 0, 1, 2 ...
  void updateRankForTopics();

private:
  void buildSections() const;

  bool m_insertDummyFirstPosts = false;
  // What the rows' adapters answer as their course (they hold it weakly).
  std::shared_ptr<EDCourseDataSource> m_course;
  std::vector<EDTeacherPostPtr> m_posts;
  mutable std::optional<Sections> m_filteredPostsBySection;
  // The topic of each section's rows when it was built, for moves into a section emptied since.
  mutable std::vector<QString> m_sectionTopicIDs;
  mutable std::optional<QList<LMRTopicPtr>> m_topics;
};

using EDTeacherPostsTableDataControllerPtr = std::shared_ptr<EDTeacherPostsTableDataController>;
