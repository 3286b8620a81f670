// The merges of shelf payloads and differences into a private context over a real course store,
// driven by the payload files under fixtures/sync.

#include "../Model/CourseStoreFixture.h"
#include "FakeRestrictions.h"
#include "FixturePaths.h"
#include "ServiceRegistryScope.h"
#include "TestImages.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"
#include "UIKit/UIScreen.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <functional>

using namespace lumora::test;

namespace {

QVariantMap loadPayload(const char *name) {
  QFile file(lumora::test::fixturesDirectory() + QStringLiteral("/sync/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return NSJSONSerialization::JSONObjectWithData(file.readAll()).toMap();
}

NSDate serverDate(const char *text) { return *EDUtil::dateForQXServerFormattedString(QString::fromLatin1(text)); }

QString s(const char *text) { return QString::fromUtf8(text); }

class EDEnhancedCourseMergeTest : public CourseStoreTest {
protected:
  void SetUp() override {
    CourseStoreTest::SetUp();
    // Weeks start on Sunday; dates are read in UTC.
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
  }
  void TearDown() override {
    merge.reset();
    moc.reset();
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    CourseStoreTest::TearDown();
  }

  // A course row as the sync finds it: enrolled, with its ID.
  EDEnhancedCoursePtr storedCourse(const QString &courseID) {
    auto course = insert<EDEnhancedCourse>();
    course->setCourseID(courseID);
    course->setEnrollState(0);
    save();
    return course;
  }

  // A fresh private context, as each run of the sync has, with the course row in it.
  EDEnhancedCourseMerge &beginRun(const QString &courseID, EDEnhancedCourseMergeServices services = {}) {
    moc = db->newManagedObjectContext();
    moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID));
    NSErrorPtr error;
    auto found = moc->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    EXPECT_EQ(found.size(), 1u);
    merge = std::make_unique<EDEnhancedCourseMerge>(moc, found.empty() ? nullptr : found.front(), services);
    return *merge;
  }
  void saveRun() {
    NSErrorPtr error;
    ASSERT_TRUE(moc->save(&error)) << (error ? error->description().toStdString() : std::string());
  }
  EDEnhancedCourseMergeResult mergeDifference(const QString &courseID, const QVariantMap &payload) {
    auto result = beginRun(courseID).syncParsedDiffData(payload);
    EXPECT_TRUE(result.accepted) << (result.error ? result.error->description().toStdString() : std::string());
    saveRun();
    return result;
  }

  template <class T> std::vector<std::shared_ptr<T>> rows(const QString &format, const QString &argument) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(T::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(format, argument));
    NSErrorPtr error;
    return moc->executeFetchRequestOf<T>(request, &error);
  }
  template <class T> std::shared_ptr<T> row(const QString &format, const QString &argument) {
    auto found = rows<T>(format, argument);
    return found.size() == 1 ? found.front() : nullptr;
  }
  EDMaterialPtr material(const char *id) { return row<EDMaterial>(s("materialID == %@"), s(id)); }
  EDTopicPtr topic(const char *id) { return row<EDTopic>(s("topicID == %@"), s(id)); }
  EDPostPtr post(const char *id) { return row<EDPost>(s("postID == %@"), s(id)); }
  EDAssignmentPtr assignment(const char *id) { return row<EDAssignment>(s("assignmentID == %@"), s(id)); }

  NSManagedObjectContextPtr moc;
  std::unique_ptr<EDEnhancedCourseMerge> merge;
};

TEST_F(EDEnhancedCourseMergeTest, AShelfPayloadFillsANewCourseRowWithAPlaceholderOwnerAndAnnouncements) {
  // The sync inserts the row of a course it enrols in into its own context.
  moc = db->newManagedObjectContext();
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
  course->setCourseURL(s("https://courses.example.com/c/c7"));
  EDEnhancedCourseMerge run(moc, course, {});
  run.setSyncedShelfPayloadOnly(true);
  auto result = run.syncParsedShelfData(loadPayload("shelf.json"));
  ASSERT_TRUE(result.accepted);
  EXPECT_TRUE(result.changed);

  EXPECT_EQ(course->courseID(), s("c7"));
  EXPECT_EQ(course->shortName(), s("Tide Pools"));
  EXPECT_EQ(course->longName(), s("Tide Pools")) << "a blank long name takes the short one";
  EXPECT_EQ(course->category(), s("Science"));
  EXPECT_EQ(course->institutionName(), s("Harbor College"));
  EXPECT_EQ(course->outlineNumberFormat(), 0);
  EXPECT_EQ(course->publishState(), 3);
  EXPECT_TRUE(course->versionSynced().isNull()) << "a shelf-only run takes no version";
  EXPECT_TRUE(course->enrollmentCode().isNull());
  ASSERT_EQ(course->instructors().size(), 1u);
  auto placeholder = course->instructors().front();
  EXPECT_EQ(placeholder->instructorID(), s("0"));
  EXPECT_EQ(placeholder->role(), s("owner"));
  EXPECT_EQ(placeholder->firstName(), s(""));
  auto announcements = run.announcementsTopic();
  ASSERT_TRUE(announcements);
  EXPECT_EQ(announcements->topicID(), s("OU_ANNOUNCE_c7"));
  EXPECT_EQ(announcements->name(), s("Announcements"));
  EXPECT_EQ(announcements->rank(), -1);
  EXPECT_EQ(announcements->course(), course);
}

TEST_F(EDEnhancedCourseMergeTest, ADifferenceLandsEveryFieldAsMapped) {
  auto stored = storedCourse(s("C1"));
  // The placeholder owner's post moves to the real owner.
  auto placeholder = insert<EDInstructor>();
  placeholder->setInstructorID(s("0"));
  stored->addObjectForKey(placeholder, s("instructors"));
  auto old = insert<EDPost>();
  old->setPostID(s("P0"));
  old->setCourse(stored);
  old->setAuthor(placeholder);
  save();

  auto &run = beginRun(s("C1"));
  run.setCurrentStudentPersonID(s("p-owner"));
  QVariantMap payload = loadPayload("difference.json");
  payload[s("counts")] = QVariantMap{{s("materials"), 7}, {s("posts"), 5}};
  auto result = run.syncParsedDiffData(payload);
  ASSERT_TRUE(result.accepted);
  EXPECT_FALSE(result.refreshRequested) << "seven materials and five posts with the old one";
  saveRun();
  auto course = run.course();

  // Course record.
  EXPECT_EQ(course->enrollmentCode(), s("ABC123"));
  EXPECT_EQ(course->longName(), s("Marine Biology"));
  EXPECT_EQ(course->shortName(), s("MarBio"));
  EXPECT_TRUE(course->allowsDiscussion());
  EXPECT_TRUE(course->inSession());
  EXPECT_EQ(course->institutionName(), s("Harbor College of the Sea")) << "the owner's institution wins";
  EXPECT_EQ(course->startDate(), serverDate("2014-09-01T08:00:00.000 -0700"));
  EXPECT_EQ(course->createDate(), serverDate("2014-06-01T10:00:00.000 +0000"));
  EXPECT_FALSE(course->modifyDate()) << "a date in another layout counts as missing";
  EXPECT_EQ(course->departmentName(), s("Biology"));
  EXPECT_EQ(course->duration(), 12) << "a text of digits";
  EXPECT_EQ(course->outlineNumberFormat(), 1);
  EXPECT_EQ(course->tarvidID(), 987654321u);
  EXPECT_EQ(course->publishState(), 2);
  EXPECT_EQ(course->versionSynced(), s("17"));
  EXPECT_EQ(course->storeURL(), s("https://store.example.com/c1"));
  EXPECT_EQ(course->socialURL(), s("https://share.example.com/c1"));
  EXPECT_EQ(course->reportingParameters(), s("rp=1"));
  EXPECT_EQ(course->courseURL(), s("https://courses.example.com/c/C1?s=abc")) << "no v, no port, no fragment";
  EXPECT_EQ(course->enrollState(), 2) << "the signed-in user owns the course";
  EXPECT_TRUE(run.currentUserTeachesCourse());
  EXPECT_TRUE(course->miscFlags() & EDCourseMiscFlagNativeInfoPageData);
  EXPECT_TRUE(course->checksumFailedVersion().isNull());
  EXPECT_TRUE(course->lastRemoteUpdateTime());
  EXPECT_EQ(course->feedURL(), s("https://feeds.example.com/c1.xml")) << "an upload names the course's feed";

  // Owner and teachers: the placeholder is gone, its post went to the owner; a student is no teacher.
  auto owner = row<EDInstructor>(s("instructorID == %@"), s("I1"));
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->personID(), s("p-owner"));
  EXPECT_EQ(owner->role(), s("owner"));
  EXPECT_EQ(owner->honorific(), s("Dr."));
  EXPECT_EQ(owner->title(), s("Professor"));
  EXPECT_EQ(owner->displayName(), s("Dr. Ada Reef"));
  EXPECT_EQ(owner->email(), s("ada@example.com"));
  EXPECT_FALSE(row<EDInstructor>(s("instructorID == %@"), s("0")));
  EXPECT_EQ(post("P0")->author(), owner);
  auto editor = row<EDInstructor>(s("instructorID == %@"), s("I2"));
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->role(), s("editor"));
  EXPECT_EQ(editor->lastName(), s("Tide"));
  EXPECT_FALSE(row<EDInstructor>(s("instructorID == %@"), s("I3")));
  EXPECT_EQ(course->instructors().size(), 2u);
  EXPECT_TRUE(run.addedCourseInstructor());

  // Pages: the standard ones take their IDs and titles, the outline page is made for the owner.
  auto desc = row<EDWebPage>(s("pageID == %@"), s("C1desc"));
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->title(), s("Overview"));
  EXPECT_EQ(desc->order(), 0);
  EXPECT_EQ(desc->plainTextBody().trimmed(), s("Welcome aboard"));
  EXPECT_EQ(desc->dateCreated(), serverDate("2014-06-02T09:00:00.000 +0000"));
  auto custom = row<EDWebPage>(s("pageID == %@"), s("C1-syllabus"));
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->title(), s("Syllabus"));
  EXPECT_EQ(custom->order(), 1000);
  auto outline = row<EDWebPage>(s("pageID == %@"), s("C1outline"));
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->order(), 2);
  EXPECT_TRUE(outline->body().isNull());
  EXPECT_EQ(course->infoPages().size(), 3u) << "an unknown page type is ignored";

  // Materials.
  auto m1 = std::dynamic_pointer_cast<EDMaterialAV>(material("M1"));
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->materialType(), s("video"));
  EXPECT_EQ(m1->uti(), s("public.movie"));
  EXPECT_EQ(m1->title(), s("Reef Life"));
  EXPECT_EQ(m1->attribution(), s("Ocean Films"));
  EXPECT_EQ(m1->category(), s("Nature"));
  EXPECT_EQ(m1->dateAdded(), serverDate("2014-07-01T00:00:00.000 +0000")) << "createDate goes to dateAdded";
  EXPECT_EQ(m1->dateCreated(), serverDate("2014-05-01T00:00:00.000 +0000")) << "addedDate goes to dateCreated";
  EXPECT_EQ(m1->materialDescription(), s("Coral reefs"));
  EXPECT_EQ(m1->duration(), 1800);
  EXPECT_TRUE(m1->isExplicit());
  EXPECT_EQ(m1->tarvidID(), 555u);
  EXPECT_EQ(m1->storeURL(), s("https://store.example.com/tv/555"));
  EXPECT_EQ(m1->reportingParameters(), s("m=1"));
  EXPECT_EQ(m1->fileSize(), 1000u);
  EXPECT_EQ(m1->thumbnailURL(), s("https://img.example.com/m1.png"));
  EXPECT_EQ(m1->origin(), s("store"));

  auto m2 = std::dynamic_pointer_cast<EDMaterialDocument>(material("M2"));
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->uti(), s("com.adobe.pdf"));
  EXPECT_EQ(m2->targetFilename(), s("Notes.final.pdf"));
  EXPECT_EQ(m2->downloadURL(), s("https://files.example.com/m2"));
  EXPECT_TRUE(m2->streamURL().isNull());
  EXPECT_TRUE(m2->category().isNull()) << "only store items have a category";

  auto m3 = std::dynamic_pointer_cast<EDMaterialLink>(material("M3"));
  ASSERT_TRUE(m3);
  EXPECT_EQ(m3->linkURL(), s("https://aquarium.example.com/"));
  EXPECT_TRUE(m3->uti().isNull());

  auto m4 = std::dynamic_pointer_cast<EDMaterialAV>(material("M4"));
  ASSERT_TRUE(m4);
  EXPECT_EQ(m4->podcastID(), 4242u);
  EXPECT_EQ(m4->tarvidID(), 0u);
  EXPECT_EQ(m4->downloadURL(), s("https://cdn.example.com/e4.mp3"));
  EXPECT_EQ(m4->streamURL(), s("https://cdn.example.com/e4.mp3"));
  EXPECT_EQ(m4->podcastFeedURL(), s("https://feeds.example.com/pod.xml"));
  EXPECT_TRUE(m4->podcastName().isEmpty()) << "no feed name: an empty podcast name";
  EXPECT_EQ(m4->feedItemGUID(), s("guid-4"));

  auto m5 = std::dynamic_pointer_cast<EDMaterialBook>(material("M5"));
  ASSERT_TRUE(m5);
  EXPECT_EQ(m5->assetID(), s("ABCDEF0123"));
  EXPECT_TRUE(m5->isZelvarPub());
  EXPECT_EQ(m5->mimeType(), s("application/x-paginet+zip"));
  auto m6 = std::dynamic_pointer_cast<EDMaterialDocument>(material("M6"));
  ASSERT_TRUE(m6) << "an uploaded book that is a PDF is a document";
  EXPECT_EQ(m6->mimeType(), s("application/pdf"));
  EXPECT_EQ(m6->targetFilename(), s("Handbook.pdf"));
  EXPECT_FALSE(material("M7")) << "a document whose extension has no type";
  EXPECT_FALSE(material("M8")) << "an episode with a blank feed name";
  auto m9 = std::dynamic_pointer_cast<EDMaterialImage>(material("M9"));
  ASSERT_TRUE(m9);
  EXPECT_EQ(m9->rank(), 2147483647) << "no rank sorts last";
  EXPECT_EQ(run.newlyAddedMaterials().size(), 7u);

  // Topics: levels 0 1 2 1 0 in rank order after the announcements.
  auto t1 = topic("T1"), t2 = topic("T2"), t3 = topic("T3"), t4 = topic("T4"), t5 = topic("T5");
  ASSERT_TRUE(t1 && t2 && t3 && t4 && t5);
  EXPECT_FALSE(topic("T6")) << "another course's topic";
  EXPECT_EQ(t1->name(), s("Unit 1"));
  EXPECT_EQ(t5->indentLevel(), 0) << "a negative level counts as 0";
  EXPECT_EQ(t5->rank(), 0);
  EXPECT_FALSE(t1->parentTopic());
  EXPECT_EQ(t2->parentTopic(), t1);
  EXPECT_EQ(t3->parentTopic(), t2);
  EXPECT_EQ(t3->rootTopic(), t1);
  EXPECT_EQ(t4->parentTopic(), t1);
  EXPECT_EQ(t1->descendentTopics().size(), 3u);
  EXPECT_FALSE(t5->parentTopic()) << "rank 0 sorts before T1: a root";

  // Posts.
  auto p1 = post("P1"), p2 = post("P2"), p3 = post("P3"), p4 = post("P4");
  ASSERT_TRUE(p1 && p2 && p3 && p4);
  EXPECT_FALSE(post("P5"));
  EXPECT_EQ(p1->title(), s("Read chapter 1"));
  EXPECT_EQ(p1->topic(), t2);
  EXPECT_EQ(p1->rootTopic(), t1);
  EXPECT_EQ(p1->rankForTopic(), 2);
  EXPECT_EQ(p1->author(), owner);
  EXPECT_EQ(p1->publishTime(), serverDate("2014-09-03T09:00:00.000 +0000"));
  EXPECT_EQ(p1->monthIdentifier(), s("2014009"));
  EXPECT_EQ(p2->title(), s("Assignment"));
  EXPECT_TRUE(p2->isAnnouncement());
  EXPECT_EQ(p3->topic(), t3) << "the first of the topics";
  EXPECT_TRUE(p4->isAnnouncement()) << "an unknown topic";
  EXPECT_EQ(course->numUnreadPosts(), 5u);

  // Assignments.
  auto a1 = assignment("A1");
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1->post(), p1);
  EXPECT_EQ(a1->material(), m1) << "the first material of the list";
  EXPECT_EQ(a1->message(), s("Watch"));
  EXPECT_EQ(a1->order(), 2);
  EXPECT_EQ(a1->dueTime(), serverDate("2014-09-10T23:59:00.000 +0000"));
  EXPECT_EQ(a1->startMark(), s("30"));
  EXPECT_EQ(a1->endMark(), s("90.4"));
  EXPECT_EQ(a1->weekIdentifier(), EDPost::weekIdentifierForDate(serverDate("2014-09-10T23:59:00.000 +0000")));
  auto a2 = assignment("A2");
  ASSERT_TRUE(a2);
  EXPECT_FALSE(a2->material());
  EXPECT_EQ(a2->message(), s(""));
  EXPECT_EQ(a2->dueTime(), EDAssignment::unspecifiedDueTime());
  EXPECT_EQ(a2->weekIdentifier(), s("0"));
  EXPECT_FALSE(assignment("A3"));
  auto a4 = assignment("A4");
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->dueTime(), EDAssignment::unspecifiedDueTime()) << "a due date before 2000";
  EXPECT_EQ(a4->weekIdentifier(), s("0"));
}

TEST_F(EDEnhancedCourseMergeTest, ASecondIdenticalDifferenceChangesNothing) {
  storedCourse(s("C1"));
  const QVariantMap payload = loadPayload("difference.json");
  auto first = mergeDifference(s("C1"), payload);
  EXPECT_TRUE(first.changed);
  auto second = beginRun(s("C1")).syncParsedDiffData(payload);
  ASSERT_TRUE(second.accepted);
  EXPECT_FALSE(second.changed);
  EXPECT_FALSE(moc->hasChanges());
  for (auto &object : moc->updatedObjects())
    ADD_FAILURE() << object->entityDescription()->name().toStdString()
                  << " changed: " << QStringList(object->changedValues().keys()).join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(merge->newlyAddedMaterials().empty());

  // A changed record changes exactly its row.
  QVariantMap changed = payload;
  QVariantMap modified = changed.value(s("modified")).toMap();
  QVariantList materials = modified.value(s("materials")).toList();
  QVariantMap m3 = materials[2].toMap();
  m3[s("name")] = s("Aquarium tour");
  materials[2] = m3;
  modified[s("materials")] = materials;
  changed[s("modified")] = modified;
  advance(60);
  auto third = beginRun(s("C1")).syncParsedDiffData(changed);
  ASSERT_TRUE(third.changed);
  QStringList touched;
  for (auto &object : moc->updatedObjects())
    touched << object->entityDescription()->name() + QLatin1Char(':') +
                   QStringList(object->changedValues().keys()).join(QLatin1Char(','));
  touched.sort();
  // The row stores the changed record's stamp with its value.
  EXPECT_EQ(touched, QStringList({s("EDEnhancedCourse:lastRemoteUpdateTime"), s("EDMaterialLink:mergeStamp,title")}));
}

// A copy of the payload with one value of one record of a modified list set.
QVariantMap withValue(QVariantMap payload, const char *list, int index, const char *key, const QVariant &value) {
  QVariantMap modified = payload.value(s("modified")).toMap();
  QVariantList records = modified.value(s(list)).toList();
  QVariantMap record = records[index].toMap();
  record[s(key)] = value;
  records[index] = record;
  modified[s(list)] = records;
  payload[s("modified")] = modified;
  return payload;
}

TEST_F(EDEnhancedCourseMergeTest, RecordsStoredAsMergedArePassedOverAndChangedOnesNever) {
  storedCourse(s("C1"));
  const QVariantMap payload = loadPayload("difference.json");
  mergeDifference(s("C1"), payload);
  EXPECT_EQ(merge->passedOverRecords(), 0);
  auto stampedRows = [&] {
    int n = 0;
    for (const QString &entity :
         {EDMaterial::entityName, EDTopic::entityName, EDPost::entityName, EDAssignment::entityName}) {
      auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
      request->setPredicate(NSPredicate::predicateWithFormat(s("mergeStamp != nil")));
      NSErrorPtr error;
      n += int(moc->countForFetchRequest(request, &error));
    }
    return n;
  };
  const int stamped = stampedRows();
  // Every merged record of the fixture: 7 materials, 5 topics, 4 posts, 3 assignments.
  EXPECT_EQ(stamped, 19);
  auto again = beginRun(s("C1")).syncParsedDiffData(payload);
  ASSERT_TRUE(again.accepted);
  EXPECT_FALSE(again.changed);
  // A2 names a material the course lacks, which only its full merge finds out.
  EXPECT_EQ(merge->passedOverRecords(), stamped - 1);

  // Each change reaches its row, merged from the unchanged payload's store.
  QVariantMap deletedT2 = payload;
  deletedT2[s("deleted")] = QVariantMap{{s("topics"), QVariantList{s("T2")}}};
  const struct {
    const char *name;
    QVariantMap payload;
    std::function<void()> check;
  } cases[] = {
      {"a material's name", withValue(payload, "materials", 2, "name", s("Aquarium tour")),
       [&] { EXPECT_EQ(material("M3")->title(), s("Aquarium tour")); }},
      // The record's texts are digested four characters at a time: a change in the last, short step
      // of a text as long as the stored one ("Week 1").
      {"a topic's name by its last letter", withValue(payload, "topics", 2, "name", s("Week 2")),
       [&] { EXPECT_EQ(topic("T2")->name(), s("Week 2")); }},
      {"a topic's name", withValue(payload, "topics", 2, "name", s("Week one")),
       [&] { EXPECT_EQ(topic("T2")->name(), s("Week one")); }},
      {"a post's message", withValue(payload, "posts", 0, "message", s("<p>Skim</p>")),
       [&] { EXPECT_EQ(post("P1")->message(), s("<p>Skim</p>")); }},
      {"a post's topic", withValue(payload, "posts", 0, "topic", s("T3")),
       [&] { EXPECT_EQ(post("P1")->topic()->topicID(), s("T3")); }},
      {"an assignment's message", withValue(payload, "activities", 0, "message", s("Listen")),
       [&] { EXPECT_EQ(assignment("A1")->message(), s("Listen")); }},
      {"an assignment's material", withValue(payload, "activities", 0, "materials", QVariantList{s("M3")}),
       [&] { EXPECT_EQ(assignment("A1")->material()->materialID(), s("M3")); }},
      // The topic comes back as a new row: its posts are linked to that one.
      {"a topic deleted and listed again", deletedT2,
       [&] {
         ASSERT_TRUE(post("P1")->topic());
         EXPECT_EQ(post("P1")->topic()->topicID(), s("T2"));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mergeDifference(s("C1"), c.payload);
    EXPECT_LT(merge->passedOverRecords(), stamped - 1);
    c.check();
  }
  mergeDifference(s("C1"), payload);
  EXPECT_EQ(material("M3")->title(), s("Aquarium"));
  EXPECT_EQ(topic("T2")->name(), s("Week 1"));
  EXPECT_EQ(post("P1")->topic()->topicID(), s("T2"));
  EXPECT_EQ(assignment("A1")->material()->materialID(), s("M1"));
  EXPECT_EQ(assignment("A1")->message(), s("Watch"));

  // A row changed outside the merge since (a link in the store, a value in the merge's own
  // context) is set right again.
  auto p1 = row<EDPost>(s("postID == %@"), s("P1"));
  p1->setTopic(topic("T4"));
  saveRun();
  auto &run = beginRun(s("C1"));
  material("M3")->setTitle(s("Edited here"));
  ASSERT_TRUE(run.syncParsedDiffData(payload).accepted);
  saveRun();
  EXPECT_EQ(post("P1")->topic()->topicID(), s("T2"));
  EXPECT_EQ(material("M3")->title(), s("Aquarium"));
}

TEST_F(EDEnhancedCourseMergeTest, AStoreFromBeforeStampsOpensAndItsRowsAreMergedInFullOnce) {
  // The store as the model before stamps left it: a course with a link material.
  const QString path = db->storePath();
  context.reset();
  db.reset();
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(path + QLatin1String(suffix));
  NSManagedObjectModelBuilder builder;
  builder.entity(s("EDBaseCourse"))
      .abstract()
      .attribute(s("courseID"), NSStringAttributeType, {.optional = false, .defaultValue = {}})
      .attribute(s("enrollState"), NSInteger16AttributeType, {.defaultValue = 0})
      .toMany(s("materials"), s("EDMaterial"), {.inverse = s("course")});
  builder.entity(s("EDEnhancedCourse")).parent(s("EDBaseCourse"));
  builder.entity(s("EDMaterial"))
      .abstract()
      .attribute(s("materialID"), NSStringAttributeType)
      .attribute(s("title"), NSStringAttributeType)
      .toOne(s("course"), s("EDBaseCourse"), {.inverse = s("materials")});
  builder.entity(s("EDMaterialLink")).parent(s("EDMaterial")).attribute(s("linkURL"), NSStringAttributeType);
  builder.versionIdentifier(s("Lumora 0"));
  auto older = builder.build();
  qint64 oldRow = 0;
  {
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(older);
    NSErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, QString(), path, {}, &error));
    auto old = std::make_shared<NSManagedObjectContext>();
    old->setPersistentStoreCoordinator(coordinator);
    auto course = NSEntityDescription::insertNewObjectForEntityForName(s("EDEnhancedCourse"), old);
    course->setValue(s("C1"), s("courseID"));
    auto link = NSEntityDescription::insertNewObjectForEntityForName(s("EDMaterialLink"), old);
    link->setValue(s("M3"), s("materialID"));
    link->setValue(s("Old title"), s("title"));
    link->setValue(course, s("course"));
    ASSERT_TRUE(old->save(&error));
    oldRow = link->objectID()->primaryKey();
  }
  db = std::make_unique<EDDatabase>(s("Lumora"));
  context = db->mainManagedObjectContext();
  ASSERT_TRUE(context);
  EXPECT_TRUE(db->storeRecovery().movedAsidePath.isEmpty());

  const QVariantMap payload = loadPayload("difference.json");
  mergeDifference(s("C1"), payload);
  ASSERT_TRUE(material("M3"));
  EXPECT_EQ(material("M3")->objectID()->primaryKey(), oldRow);
  EXPECT_EQ(material("M3")->title(), s("Aquarium"));
  auto again = beginRun(s("C1")).syncParsedDiffData(payload);
  EXPECT_FALSE(again.changed);
  EXPECT_GT(merge->passedOverRecords(), 0);
}

TEST_F(EDEnhancedCourseMergeTest, RefusedCourseRecordsLeaveTheStoreAsItWas) {
  ScopedFake<FakeRestrictions> restrictions;
  restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionRestricted);
  struct Case {
    const char *name;
    QVariantMap changes;
    bool shelfOnly;
    EDEnhancedCourseMergeError code;
  } cases[] = {
      {"explicit on a shelf-only run", {{s("isExplicit"), true}}, true, EDEnhancedCourseMergeExplicitRefused},
      {"another course", {{s("externalId"), s("C2")}}, false, EDEnhancedCourseMergeWrongCourseID},
      {"no course ID", {{s("externalId"), QVariant()}}, false, EDEnhancedCourseMergeWrongCourseID},
      {"no name", {{s("longName"), s(" \t")}, {s("shortName"), QVariant()}}, false, EDEnhancedCourseMergeNoName},
  };
  storedCourse(s("C1"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool shelf : {true, false}) {
      QVariantMap payload = loadPayload("difference.json");
      QVariantMap record = payload.value(s("course")).toMap();
      for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
        record[it.key()] = it.value();
      payload[s("course")] = record;
      auto &run = beginRun(s("C1"));
      run.setSyncedShelfPayloadOnly(c.shelfOnly);
      auto result = shelf ? run.syncParsedShelfData(payload) : run.syncParsedDiffData(payload);
      EXPECT_FALSE(result.accepted);
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->domain(), kEDEnhancedCourseMergeErrorDomain);
      EXPECT_EQ(result.error->code(), c.code);
      EXPECT_FALSE(moc->hasChanges()) << "nothing was written before the refusal";
    }
  }
  // Explicit content passes in a full sync, and wherever the device allows it.
  QVariantMap payload = loadPayload("difference.json");
  QVariantMap record = payload.value(s("course")).toMap();
  record[s("isExplicit")] = true;
  payload[s("course")] = record;
  EXPECT_TRUE(beginRun(s("C1")).syncParsedShelfData(payload).accepted);
  restrictions->setValue(platform::kRestrictionExplicitContent, platform::kRestrictionAllowed);
  auto &run = beginRun(s("C1"));
  run.setSyncedShelfPayloadOnly(true);
  EXPECT_TRUE(run.syncParsedShelfData(payload).accepted);

  // A difference for a course that is not enrolled.
  auto withdrawn = storedCourse(s("C9"));
  withdrawn->setEnrollState(-1);
  save();
  auto refused = beginRun(s("C9")).syncParsedDiffData(payload);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.error->code(), EDEnhancedCourseMergeNotEnrolled);
}

TEST_F(EDEnhancedCourseMergeTest, ADifferenceDeletesOnlyItsOwnCoursesRows) {
  // Two courses with the same identifiers in every list.
  for (const char *id : {"C1", "C2"}) {
    storedCourse(s(id));
    QVariantMap payload = loadPayload("difference.json");
    QByteArray text = NSJSONSerialization::dataWithJSONObject(payload);
    text.replace("\"C1", QByteArray("\"") + id);
    payload = NSJSONSerialization::JSONObjectWithData(text).toMap();
    mergeDifference(s(id), payload);
  }
  QVariantMap deletion = {
      {s("type"), s("v")},
      {s("deleted"), QVariantMap{{s("topics"), QVariantList{s("T3")}},
                                 {s("courseTeachers"), QVariantList{s("I2")}},
                                 {s("pages"), QVariantList{s("C1-syllabus")}},
                                 {s("posts"), QVariantList{s("P3")}},
                                 {s("activities"), QVariantList{s("A1")}},
                                 {s("materials"), QVariantList{s("M1"), s("M3")}}}},
  };
  auto result = mergeDifference(s("C1"), deletion);
  EXPECT_TRUE(result.refreshRequested == false);
  auto count = [&](const QString &entity, const char *format, const char *id, const char *course) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(NSPredicate::predicateWithFormat(s(format), s(id), s(course)));
    NSErrorPtr error;
    return moc->countForFetchRequest(request, &error);
  };
  struct Case {
    QString entity;
    const char *format, *id;
  } cases[] = {
      {EDTopic::entityName, "topicID == %@ AND course.courseID == %@", "T3"},
      {EDPost::entityName, "postID == %@ AND course.courseID == %@", "P3"},
      {EDAssignment::entityName, "assignmentID == %@ AND post.course.courseID == %@", "A1"},
      {EDMaterial::entityName, "materialID == %@ AND course.courseID == %@", "M1"},
      {EDMaterial::entityName, "materialID == %@ AND course.courseID == %@", "M3"},
      {EDWebPage::entityName, "pageID == %@ AND course.courseID == %@", "C1-syllabus"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(count(c.entity, c.format, c.id, "C1"), 0u);
    // The other course's row of the same ID stays (its page has its own ID).
    if (QLatin1String(c.id) != QLatin1String("C1-syllabus")) {
      EXPECT_EQ(count(c.entity, c.format, c.id, "C2"), 1u);
    }
  }
  EXPECT_EQ(count(EDWebPage::entityName, "pageID == %@ AND course.courseID == %@", "C2-syllabus", "C2"), 1u);
  // The deleted topic's child tree is rebuilt; the teacher row stays, only this course lets go.
  auto c1 = row<EDEnhancedCourse>(s("courseID == %@"), s("C1"));
  auto c2 = row<EDEnhancedCourse>(s("courseID == %@"), s("C2"));
  auto editor = row<EDInstructor>(s("instructorID == %@"), s("I2"));
  ASSERT_TRUE(editor);
  auto teaches = [](const EDEnhancedCoursePtr &course, const EDInstructorPtr &who) {
    auto all = course->instructors();
    return std::find(all.begin(), all.end(), who) != all.end();
  };
  EXPECT_FALSE(teaches(c1, editor));
  EXPECT_TRUE(teaches(c2, editor));
  EXPECT_EQ(c1->posts().size(), 3u);
  EXPECT_EQ(c2->posts().size(), 5u) << "its four and the post that names it in the first payload";
}

TEST_F(EDEnhancedCourseMergeTest, TheTopicTreeFollowsTheRankedLevels) {
  struct Case {
    const char *name;
    std::vector<int> levels;  // by rank, after the announcements topic (rank -1)
    std::vector<int> parents; // index of the parent, -1 none, -2 announcements
    bool withAnnouncements;
  } cases[] = {
      {"two trees", {0, 1, 2, 1, 0}, {-1, 0, 1, 0, -1}, true},
      {"a level skipped stays unattached", {0, 2, 1}, {-1, -1, 0}, true},
      {"a first topic below the top leaves the tree", {1, 0}, {-1, -1}, false},
  };
  int run = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString courseID = QStringLiteral("K%1").arg(run++);
    auto course = storedCourse(courseID);
    auto &merge = beginRun(courseID);
    if (c.withAnnouncements) merge.ensureAnnouncementsTopicExists();
    std::vector<EDTopicPtr> topics;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      merge.syncParsedTopicDataToCourse({{s("externalId"), QStringLiteral("T%1").arg(i)},
                                         {s("course"), courseID},
                                         {s("indentationLevel"), c.levels[i]},
                                         {s("rank"), int(i + 1)}});
    }
    merge.constructTopicsTreeForCourse();
    for (size_t i = 0; i < c.levels.size(); ++i) {
      auto t = row<EDTopic>(s("topicID == %@"), QStringLiteral("T%1").arg(i));
      ASSERT_TRUE(t);
      auto parent = t->parentTopic();
      const int want = c.parents[i];
      if (want < 0) {
        EXPECT_FALSE(parent) << "T" << i;
      } else
        EXPECT_EQ(parent ? parent->topicID() : QString(), QStringLiteral("T%1").arg(want)) << "T" << i;
    }
  }
}

TEST_F(EDEnhancedCourseMergeTest, WeekIdentifiersAreWeekBased) {
  // 29 December 2014 is in week 1 of 2015 for a calendar that starts its weeks on Sunday.
  storedCourse(s("C1"));
  mergeDifference(s("C1"), loadPayload("difference.json"));
  EXPECT_EQ(post("P2")->weekIdentifier(), s("2015001"));
  EXPECT_EQ(post("P2")->monthIdentifier(), s("2014012"));
}

TEST_F(EDEnhancedCourseMergeTest, AssignmentsOfACourseOutOfSessionKeepTheirDueTime) {
  storedCourse(s("C1"));
  QVariantMap payload = loadPayload("difference.json");
  mergeDifference(s("C1"), payload);
  QVariantMap record = payload.value(s("course")).toMap();
  record[s("inSession")] = false;
  payload[s("course")] = record;
  QVariantMap modified = payload.value(s("modified")).toMap();
  QVariantList activities = modified.value(s("activities")).toList();
  QVariantMap a1 = activities[0].toMap();
  a1[s("dueDate")] = s("2014-10-10T23:59:00.000 +0000");
  activities[0] = a1;
  activities << QVariantMap{
      {s("externalId"), s("A5")}, {s("post"), s("P1")}, {s("dueDate"), s("2014-10-10T23:59:00.000 +0000")}};
  modified[s("activities")] = activities;
  payload[s("modified")] = modified;
  mergeDifference(s("C1"), payload);
  EXPECT_EQ(assignment("A1")->dueTime(), serverDate("2014-09-10T23:59:00.000 +0000"));
  EXPECT_EQ(assignment("A5")->dueTime(), EDAssignment::unspecifiedDueTime());
  EXPECT_EQ(assignment("A5")->weekIdentifier(), s("0"));
}

TEST_F(EDEnhancedCourseMergeTest, CountsThatDisagreeForgetTheVersionOncePerVersion) {
  storedCourse(s("C1"));
  QVariantMap payload = loadPayload("difference.json");
  payload[s("counts")] = QVariantMap{{s("materials"), 8}, {s("posts"), 4}};
  auto first = mergeDifference(s("C1"), payload);
  EXPECT_TRUE(first.refreshRequested);
  auto course = merge->course();
  EXPECT_TRUE(course->versionSynced().isNull());
  EXPECT_EQ(course->checksumFailedVersion(), s("17"));
  // The refetch lands on the same version and still disagrees: no further refresh.
  auto again = mergeDifference(s("C1"), payload);
  EXPECT_FALSE(again.refreshRequested);
  EXPECT_EQ(merge->course()->versionSynced(), s("17"));
  // A later version whose counts agree clears the failure.
  QVariantMap record = payload.value(s("course")).toMap();
  record[s("versionValue")] = s("18");
  payload[s("course")] = record;
  payload[s("counts")] = QVariantMap{{s("materials"), 7}};
  auto fixed = mergeDifference(s("C1"), payload);
  EXPECT_FALSE(fixed.refreshRequested);
  EXPECT_TRUE(merge->course()->checksumFailedVersion().isNull());
}

TEST_F(EDEnhancedCourseMergeTest, ServerNamesThatWouldLeaveTheirFolderAreRefused) {
  // A document's saved name lies in the course's folder.
  storedCourse(s("C1"));
  auto &run = beginRun(s("C1"));
  for (const QString &name : {s("a/b"), s("../up"), QString::fromUtf8("x\0y", 3)}) {
    SCOPED_TRACE(name.toStdString());
    auto entry = run.syncParsedMaterialDataToCourse({{s("externalId"), s("D1")},
                                                     {s("name"), name},
                                                     {s("materialOrigin"), s("upload")},
                                                     {s("mediaType"), s("doc")},
                                                     {s("fileName"), s("notes.pdf")},
                                                     {s("referenceLocation"), s("https://files.example.com/d1")}});
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->second->targetFilename().isNull());
  }
  // A new course whose ID cannot name its folders.
  for (const char *id : {"..", "a/b", "."}) {
    SCOPED_TRACE(id);
    moc = db->newManagedObjectContext();
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    EDEnhancedCourseMerge shelf(moc, course, {});
    auto result =
        shelf.syncParsedShelfData({{s("course"), QVariantMap{{s("externalId"), s(id)}, {s("shortName"), s("Name")}}}});
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.error->code(), EDEnhancedCourseMergeUnsafeCourseID);
    EXPECT_TRUE(course->courseID().isNull());
  }
}

TEST_F(EDEnhancedCourseMergeTest, MaterialsBecomeTheRowKindTheirOriginAndMediaTypeName) {
  struct Case {
    const char *origin, *mediaType, *fileName, *entity, *type, *uti, *mime;
  } cases[] = {
      {"store", "tv", nullptr, "EDMaterialAV", "video", "public.movie", nullptr},
      {"store", "audiobook", nullptr, "EDMaterialAV", "audio", "public.audio", nullptr},
      {"store", "book", nullptr, "EDMaterialBook", "book", "public.epub", "application/epub+zip"},
      {"store", "pdf_epsd", nullptr, "EDMaterialDocument", "document", "com.adobe.pdf", "application/pdf"},
      {"store", "software", nullptr, "EDMaterialApp", "app", "com.zelvar.application", nullptr},
      {"store", "karaoke", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"upload", "book", "a.pdf", "EDMaterialDocument", "document", "com.adobe.pdf", "application/pdf"},
      {"upload", "book", "a.epub", "EDMaterialBook", "book", "public.epub", "application/epub+zip"},
      {"upload", "doc", "a.xyz", nullptr, nullptr, nullptr, nullptr},
      {"upload", "image", nullptr, "EDMaterialImage", "image", "public.image", nullptr},
      {"web", "anything", nullptr, "EDMaterialLink", "link", nullptr, nullptr},
      {"ftp", "audio", nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  storedCourse(s("C1"));
  auto &run = beginRun(s("C1"));
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.mediaType);
    QVariantMap record = {{s("externalId"), QStringLiteral("X%1").arg(n++)},
                          {s("name"), s("Item")},
                          {s("materialOrigin"), s(c.origin)},
                          {s("mediaType"), s(c.mediaType)},
                          {s("contentReference"), s("12")},
                          {s("isLumora"), false},
                          {s("referenceLocation"), s("https://example.com/x")}};
    if (c.fileName) record[s("fileName")] = s(c.fileName);
    auto entry = run.syncParsedMaterialDataToCourse(record);
    if (!c.entity) {
      EXPECT_FALSE(entry);
      continue;
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->second->entityDescription()->name(), s(c.entity));
    EXPECT_EQ(entry->second->materialType(), s(c.type));
    EXPECT_EQ(entry->second->uti(), c.uti ? s(c.uti) : QString());
    EXPECT_EQ(entry->second->mimeType(), c.mime ? s(c.mime) : QString());
  }
}

TEST_F(EDEnhancedCourseMergeTest, PicturesAreFetchedOnlyWhenTheyChanged) {
  const QByteArray png = lumora::test::solidPNG(20, 10, Qt::red);
  QStringList fetched, stored;
  bool coversCached = false;
  EDEnhancedCourseMergeServices services;
  services.fetchData = [&](const NSURL &url) {
    fetched << url.absoluteString();
    return png;
  };
  services.hasCachedCovers = [&](const QString &) { return coversCached; };
  services.storeCover = [&](const EDEnhancedCoursePtr &course, const UIImagePtr &cover) {
    stored << course->courseID();
    EXPECT_TRUE(cover);
  };
  QVariantMap payload = {{s("type"), s("s")}};
  QVariantMap record = {{s("externalId"), s("C1")},
                        {s("longName"), s("Marine Biology")},
                        {s("coverArtUrl"), s("https://img.example.com/cover")},
                        {s("teacherImageUrl"), s("https://img.example.com/teacher")}};
  storedCourse(s("C1"));
  auto shelf = [&](const QVariantMap &r) {
    payload[s("course")] = r;
    ASSERT_TRUE(beginRun(s("C1"), services).syncParsedShelfData(payload).accepted);
    saveRun();
  };

  shelf(record);
  EXPECT_EQ(fetched, QStringList({s("https://img.example.com/cover"), s("https://img.example.com/teacher")}))
      << "the placeholder's picture needs no picture extension";
  EXPECT_EQ(stored, QStringList({s("C1")}));
  EXPECT_EQ(merge->course()->coverArtURL(), s("https://img.example.com/cover"));
  EXPECT_EQ(merge->course()->coverArtSource(), 2);
  auto placeholder = row<EDInstructor>(s("instructorID == %@"), s("0"));
  ASSERT_TRUE(placeholder);
  auto picture = UIImage::imageWithData(placeholder->pictureData());
  ASSERT_TRUE(picture);
  // 20 x 10 filling 140 x 140 points, at the screen's scale.
  const double scale = UIScreen::mainScreen()->scale();
  EXPECT_EQ(picture->size().width, 280 * scale);
  EXPECT_EQ(picture->size().height, 140 * scale);

  fetched.clear();
  shelf(record);
  EXPECT_EQ(fetched, QStringList({s("https://img.example.com/cover")})) << "one of the covers is not cached";
  fetched.clear();
  coversCached = true;
  shelf(record);
  EXPECT_TRUE(fetched.isEmpty());

  // An owner's picture must name a picture type; it replaces the placeholder, whose posts it takes.
  fetched.clear();
  record[s("owner")] = QVariantMap{
      {s("externalId"), s("I1")}, {s("personId"), s("p1")}, {s("imageUrl"), s(" https://img.example.com/ada\n")}};
  shelf(record);
  EXPECT_TRUE(fetched.isEmpty());
  auto owner = row<EDInstructor>(s("instructorID == %@"), s("I1"));
  ASSERT_TRUE(owner);
  EXPECT_TRUE(owner->pictureData().isEmpty());
  EXPECT_FALSE(row<EDInstructor>(s("instructorID == %@"), s("0")));
  EXPECT_TRUE(merge->course()->institutionName().isNull()) << "an owner without institution clears the course's";
  record[s("owner")] = QVariantMap{
      {s("externalId"), s("I1")}, {s("personId"), s("p1")}, {s("imageUrl"), s("https://img.example.com/ada.JPG")}};
  shelf(record);
  EXPECT_EQ(fetched, QStringList({s("https://img.example.com/ada.JPG")}));
  EXPECT_EQ(row<EDInstructor>(s("instructorID == %@"), s("I1"))->pictureURL(), s("https://img.example.com/ada.JPG"));
  fetched.clear();
  shelf(record);
  EXPECT_TRUE(fetched.isEmpty()) << "the same picture again";
}

TEST_F(EDEnhancedCourseMergeTest, TheOutlinePageKeepsItsBodyWhenADifferenceBringsNoPages) {
  storedCourse(s("C1"));
  QVariantMap payload = loadPayload("difference.json");
  QVariantMap modified = payload.value(s("modified")).toMap();
  modified[s("bodies")] = QVariantList{QVariantMap{{s("pageType"), s("outline")}, {s("body"), s("<body>Plan</body>")}}};
  payload[s("modified")] = modified;
  mergeDifference(s("C1"), payload);
  ASSERT_EQ(row<EDWebPage>(s("pageID == %@"), s("C1outline"))->body(), s("<body>Plan</body>"));
  // The next difference carries the course record (with its owner) but no pages.
  payload.remove(s("modified"));
  auto result = mergeDifference(s("C1"), payload);
  EXPECT_EQ(row<EDWebPage>(s("pageID == %@"), s("C1outline"))->body(), s("<body>Plan</body>"));
  EXPECT_FALSE(result.changed);
}

TEST_F(EDEnhancedCourseMergeTest, AssignmentsGoToTheCalendarWhenTheCourseWantsIt) {
  QStringList updated, removed;
  EDEnhancedCourseMergeServices services;
  services.shouldAddAssignmentsToCalendar = [](const EDEnhancedCoursePtr &) { return true; };
  services.updateCalendarForAssignment = [&](const EDAssignmentPtr &a) { updated << a->assignmentID(); };
  services.removeAssignmentFromCalendar = [&](const EDAssignmentPtr &a) { removed << a->assignmentID(); };
  storedCourse(s("C1"));
  ASSERT_TRUE(beginRun(s("C1"), services).syncParsedDiffData(loadPayload("difference.json")).accepted);
  saveRun();
  EXPECT_EQ(updated, QStringList({s("A1"), s("A2"), s("A4")}));
  const QVariantMap deletion = {{s("type"), s("v")},
                                {s("deleted"), QVariantMap{{s("activities"), QVariantList{s("A2"), s("A404")}}}}};
  ASSERT_TRUE(beginRun(s("C1"), services).syncParsedDiffData(deletion).accepted);
  EXPECT_EQ(removed, QStringList({s("A2")}));
  EXPECT_TRUE(moc->deletedObjects().size() == 1);
}

TEST_F(EDEnhancedCourseMergeTest, ACancelledMergeIsRefused) {
  storedCourse(s("C1"));
  const QVariantMap payload = loadPayload("difference.json");
  int asked = 0;
  auto &whole = beginRun(s("C1"));
  whole.setCancellationCheck([&] { return ++asked, false; });
  ASSERT_TRUE(whole.syncParsedDiffData(payload).accepted);
  for (const int cancelAt : {1, 2, asked / 3, asked / 2, asked}) {
    SCOPED_TRACE(cancelAt);
    int calls = 0;
    auto &run = beginRun(s("C1"));
    run.setCancellationCheck([&] { return ++calls >= cancelAt; });
    auto result = run.syncParsedDiffData(payload);
    EXPECT_FALSE(result.accepted);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), EDEnhancedCourseMergeCancelled);
  }
}

} // namespace
