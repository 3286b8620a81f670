#pragma once
// Hands the course-list record to the cloud: GETs ask for its key, SETs send it while it is dirty.
// Not bound to the store account the user accepted for sync.

#include "EDCloudSyncProcessor.h"
#include "EDNimbralCourseList.h"

class EDCourseListCloudSyncProcessor : public EDCloudSyncProcessor {
public:
  // The shared record unless one is given.
  void setCourseList(std::shared_ptr<EDNimbralCourseList> list) { m_list = std::move(list); }
  std::shared_ptr<EDNimbralCourseList> courseList() const {
    return m_list ? m_list : EDNimbralCourseList::sharedInstance();
  }

  std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &t) override;
  std::optional<bool> requiresUserOptInForTransaction(const QVCloudSyncTransactionPtr &) override { return false; }

protected:
  QString versionForNode(EDCloudSyncNode &node) override;
  void populateValueForNode(EDCloudSyncNode &node) override;
  bool mergeDataFromNode(EDCloudSyncNode &node) override;

private:
  std::shared_ptr<EDNimbralCourseList> m_list;
};
