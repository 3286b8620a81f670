#include "CloudSyncAppTest.h"

#include "CloudSync/EDCloudSyncNode.h"
#include "Sync/EDFetchRows.h"

#include "Foundation/NSPropertyListSerialization.h"
#include "UIKit/UIApplication.h"

#include <QFile>

using namespace lumora::test;

class EDNimbralCourseListTest : public CloudSyncAppTest {
protected:
  std::shared_ptr<EDNimbralCourseList> record() { return EDNimbralCourseList::sharedInstance(); }
  static QVariantMap entry(const QString &id, const QString &name, bool subscribed = true) {
    return {
        {"name", name}, {"subscribed", subscribed}, {"feedURL", "https://feeds.lumora.test/" + id}, {"feedURLID", id}};
  }
  std::map<QString, std::pair<NSInteger, bool>> legacyCourses() {
    std::map<QString, std::pair<NSInteger, bool>> out;
    main->reset();
    for (const auto &c : ED::fetchRows<EDLegacyCourse>(main, EDLegacyCourse::entityName, nullptr))
      out[c->feedURLID()] = {c->hidden(), c->subscribed()};
    return out;
  }
  void putCloudList(const QVariant &legacyList, double modified = 400000000.0) {
    QVariantMap value{{"cloudSyncModificationDate", modified}};
    if (legacyList.isValid()) value.insert("legacyList", legacyList);
    kvs->putPayload(kStudent, EDCloudSyncNode::kCourseListKey, value);
  }
};

TEST_F(EDNimbralCourseListTest, TheRecordListsLiveFeedCoursesAndIsSentOnlyWhileDirty) {
  giveURLs();
  addLegacy("https://feeds.lumora.test/f1", "Feed One");
  addLegacy("https://feeds.lumora.test/f2", "Deleted", 3);
  addLegacy("https://feeds.lumora.test/f3", QString()); // no name: no entry
  save();
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariantMap{{"enhancedList", QVariantList{QVariantMap{{"courseID", "e1"}}}}},
      EDNimbralCourseList::legacyCourseSyncFilePath(), NSPropertyListXMLFormat_v1_0, true));
  makeManager();
  settleQueues();
  EXPECT_EQ(requestsTo("/getall"), 1u) << "the first time both URLs are known";

  // Clean: a SET sends no key.
  manager->setCourseList();
  settleQueues();
  EXPECT_EQ(requestsTo("/putall"), 0u);

  record()->updateCloudSyncModificationDate();
  const double stamped = NSDate::date().timeIntervalSinceReferenceDate();
  manager->setCourseList();
  settleQueues();
  ASSERT_EQ(requestsTo("/putall"), 1u);
  const auto stored = kvs->entry(kStudent, kKeyValueDomain, EDCloudSyncNode::kCourseListKey);
  ASSERT_TRUE(stored);
  const QVariantMap sent = KeyValueFixture::payloadOf(stored->value).toMap();
  EXPECT_EQ(sent.value("legacyList").toList(), (QVariantList{QVariantMap{{"name", "Feed One"},
                                                                         {"subscribed", true},
                                                                         {"feedURL", "https://feeds.lumora.test/f1"},
                                                                         {"feedURLID", "f1"}}}));
  EXPECT_EQ(sent.value("enhancedList").toList().size(), 1);
  EXPECT_FALSE(sent.contains("pendingCourses"));
  EXPECT_DOUBLE_EQ(sent.value("cloudSyncModificationDate").toDouble(), stamped);
  // Kept: a pushed record stays dirty and takes the server's version, so the next push sends it again.
  EXPECT_TRUE(record()->cloudSyncDirty());
  EXPECT_EQ(record()->cloudSyncVersion(), stored->version);
  manager->setCourseList();
  settleQueues();
  EXPECT_EQ(requestsTo("/putall"), 2u);
  EXPECT_EQ(requestsOf("/putall").back().status, 0) << "sent with the version it was given";
}

TEST_F(EDNimbralCourseListTest, ACloudListAddsUpdatesAndRemovesOnlyWhatItVouchedFor) {
  giveURLs();
  addLegacy("https://feeds.lumora.test/local", "Only here");
  addLegacy("https://feeds.lumora.test/vouched", "Vouched")->setCloudSyncAddedToCourseList(true);
  addLegacy("https://feeds.lumora.test/placeholder", "Placeholder", 2, true);
  addLegacy("https://feeds.lumora.test/existing", "Existing", 0, true);
  save();
  record()->addCloudAddBlacklistEntryWithID("blacklisted");
  putCloudList(QVariantList{entry("placeholder", "Placeholder", false), entry("existing", "Existing", false),
                            entry("fresh", "Fresh"), entry("blacklisted", "Deleted by the user"),
                            QVariantMap{{"name", "no feed"}, {"feedURLID", "x"}}});
  makeManager(); // the first GET of the course list
  settleQueues();
  const std::map<QString, std::pair<NSInteger, bool>> afterFirst{
      {"local", {0, true}},       // this device's, not yet in the cloud: kept
      {"placeholder", {2, true}}, // a placeholder keeps its subscription
      {"existing", {0, false}},   // the cloud's subscription
      {"fresh", {1, true}},       // added, waiting for its feed
  };
  auto courses = legacyCourses();
  // Listed before and no longer: deleted (the delete operation may have removed the row already).
  if (courses.count("vouched")) {
    EXPECT_EQ(courses.at("vouched").first, 3);
    courses.erase("vouched");
  }
  EXPECT_EQ(courses, afterFirst);

  // Once the blacklist is emptied at resign, a list that still holds the course adds it.
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification);
  EXPECT_TRUE(record()->shouldAddCourseFromCloudWithID("blacklisted"));
  putCloudList(QVariantList{entry("existing", "Existing", false), entry("fresh", "Fresh"),
                            entry("blacklisted", "Deleted by the user")});
  manager->getCourseList();
  settleQueues();
  EXPECT_EQ(legacyCourses().count("blacklisted"), 1u);

  // Removals only when the record carries a list: none, or one of another type, removes nothing.
  // Each merge takes the cloud's modification date (a merge that deletes a course is stamped
  // again by the deletion).
  double modified = 400000000.0;
  for (const QVariant &odd : {QVariant(), QVariant("not a list"), QVariant(QVariantMap{{"a", 1}})}) {
    SCOPED_TRACE(odd.typeName() ? odd.typeName() : "missing");
    putCloudList(odd, ++modified);
    manager->getCourseList();
    settleQueues();
    EXPECT_EQ(legacyCourses().count("fresh"), 1u);
    EXPECT_EQ(legacyCourses().at("blacklisted").first, 1);
    EXPECT_DOUBLE_EQ(record()->cloudSyncModificationDate()->timeIntervalSinceReferenceDate(), modified);
  }
}

TEST_F(EDNimbralCourseListTest, SyncStateKeepsInItsFileAndAMemoryWarningSavesBeforeDropping) {
  auto list = record();
  EXPECT_FALSE(list->cloudSyncDirty()); // missing file: empty, clean
  EXPECT_TRUE(list->isCacheDirty());
  list->updateCloudSyncModificationDate();
  list->setCloudSyncVersion("v7");
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_FALSE(list->isCacheDirty());
  const QVariantMap file =
      NSPropertyListSerialization::propertyListWithContentsOfFile(EDNimbralCourseList::courseListFilePath()).toMap();
  EXPECT_EQ(file.value("cloudDirty").toBool(), true);
  EXPECT_EQ(file.value("cloudVersion").toString(), "v7");
  // Reloaded from the file.
  EXPECT_EQ(list->cloudSyncVersion(), "v7");
  EXPECT_TRUE(list->cloudSyncDirty());
  // Another record reads the same state; an unreadable file starts empty.
  EXPECT_EQ(EDNimbralCourseList().cloudSyncVersion(), "v7");
  QFile bad(EDNimbralCourseList::courseListFilePath());
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
  bad.write("garbage");
  bad.close();
  EDNimbralCourseList fresh;
  EXPECT_TRUE(fresh.cloudSyncVersion().isNull());
  EXPECT_FALSE(fresh.cloudSyncDirty());

  // The entry forms: required fields, and a course URL without query or fragment.
  EXPECT_TRUE(
      EDNimbralCourseList::courseListLegacyEntryWithProperties({{"longName", "A"}, {"feedURL", "u"}}).isEmpty());
  EXPECT_EQ(EDNimbralCourseList::courseListEnhancedEntryWithProperties(
                {{"longName", "E"}, {"courseURL", "https://c.lumora.test/c/9?x=1#f"}, {"courseID", "9"}}),
            (QVariantMap{
                {"name", "E"}, {"subscribed", false}, {"courseURL", "https://c.lumora.test/c/9"}, {"courseID", "9"}}));
}
