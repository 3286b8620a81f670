#include "AssetsEngine/AEAnnotation.h"
#include "CourseStoreFixture.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Library/EDProgressTracker.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

using namespace lumora::test;

namespace {

class EDCourseTest : public CourseStoreTest {
protected:
  EDEnhancedCoursePtr course(const QString &id = QStringLiteral("C1")) {
    auto c = insert<EDEnhancedCourse>();
    c->setCourseID(id);
    return c;
  }
};

TEST_F(EDCourseTest, ANewCourseTakesItsInsertDefaultsAndTheNextSortOrder) {
  auto first = course(QStringLiteral("C1"));
  first->setSortOrder(10);
  save();
  advance(30);
  auto second = course(QStringLiteral("C2"));
  EXPECT_EQ(second->binderColorHex(), 0xFF5A5A5Au);
  EXPECT_TRUE(second->isBinderColorLight());
  EXPECT_EQ(second->category(), QStringLiteral(""));
  EXPECT_EQ(second->sortCategory(), QStringLiteral("1"));
  EXPECT_EQ(second->institutionName(), QStringLiteral(""));
  EXPECT_EQ(second->sortInstitution(), QStringLiteral("1"));
  EXPECT_EQ(second->coverArtSource(), 0);
  ASSERT_TRUE(second->libraryAddDate());
  EXPECT_EQ(second->libraryAddDate()->timeIntervalSinceReferenceDate(),
            NSDate::date().timeIntervalSinceReferenceDate());
  EXPECT_EQ(second->sortOrder(), 1010u);
  // Unsaved courses do not count.
  EXPECT_EQ(course(QStringLiteral("C3"))->sortOrder(), 1010u);
}

TEST_F(EDCourseTest, SortNamesDropTheFirstMatchingArticle) {
  const QStringList articles{QStringLiteral("The "), QStringLiteral("A "), QStringLiteral("An ")};
  struct Case {
    const char *name, *sortName;
  } cases[] = {
      {"The Physics of Light", "Physics of Light"},
      {"Theory", "Theory"},
      {"The ", "The "},
      {"the  tides", "tides"},
      {"An Apple a Day", "Apple a Day"},
      {"Anatomy", "Anatomy"},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EDBaseCourse::sortNameForLongName(QString::fromUtf8(c.name), articles), QString::fromUtf8(c.sortName));
  }
  // The application's table names the three articles.
  EXPECT_EQ(EDBaseCourse::titleSortPrefixesToIgnore(), articles);
  auto c = course();
  c->setLongName(QStringLiteral("The Physics of Light"));
  EXPECT_EQ(c->sortName(), QStringLiteral("Physics of Light"));
}

TEST_F(EDCourseTest, SortKeysAndBinderColourFollowTheirValues) {
  auto c = course();
  c->setCategory(QStringLiteral("   "));
  EXPECT_EQ(c->category(), QStringLiteral("   "));
  EXPECT_EQ(c->sortCategory(), QStringLiteral("1"));
  c->setCategory(QStringLiteral("Biology"));
  EXPECT_EQ(c->sortCategory(), QStringLiteral("0Biology"));
  c->setInstitutionName(QStringLiteral("North College"));
  EXPECT_EQ(c->sortInstitution(), QStringLiteral("0North College"));
  c->setBinderColorHex(0xFFF0F0F0u);
  EXPECT_TRUE(c->isBinderColorLight());
  c->setBinderColorHex(0xFF202020u);
  EXPECT_FALSE(c->isBinderColorLight());

  // The colour object ignores the alpha byte; a course without a stored colour shows the grey.
  c->setBinderColorHex(0x10FF8000u);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(c->binderColor()->getRed(&r, &g, &b, &a));
  EXPECT_DOUBLE_EQ(r, 1.0);
  EXPECT_NEAR(g, 128 / 255.0, 1e-6);
  EXPECT_DOUBLE_EQ(a, 1.0);
  c->setValue(QVariant(), QStringLiteral("binderColorHex"));
  ASSERT_TRUE(c->binderColor()->getRed(&r, nullptr, nullptr, nullptr));
  EXPECT_NEAR(r, 90 / 255.0, 1e-6);
  EXPECT_FALSE(c->coverArt());
}

TEST_F(EDCourseTest, OnlyAShellComingBackGetsANewSortOrder) {
  struct Case {
    NSInteger from, to;
    bool reordered;
  } cases[] = {{2, 0, true}, {1, 0, false}, {2, 3, false}, {0, 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    auto other = course(QStringLiteral("high"));
    other->setSortOrder(50);
    auto moving = course(QStringLiteral("moving"));
    moving->setSortOrder(5);
    moving->setHidden(c.from);
    save();
    moving->setHidden(c.to);
    EXPECT_EQ(moving->hidden(), c.to);
    EXPECT_EQ(moving->sortOrder(), c.reordered ? 1050u : 5u);
    context->deleteObject(other);
    context->deleteObject(moving);
    save();
  }
}

TEST_F(EDCourseTest, UnsubscribingTurnsAutomaticDownloadsOff) {
  auto c = course();
  c->setSubscribed(true);
  c->setAutoDownload(true);
  c->setSubscribed(false);
  EXPECT_FALSE(c->autoDownload());
  c->setSubscribed(true);
  EXPECT_FALSE(c->autoDownload());
  c->setAutoDownload(true);
  EXPECT_TRUE(c->autoDownload());
}

TEST_F(EDCourseTest, MaterialQueriesAndCounts) {
  auto c = course();
  auto other = course(QStringLiteral("C2"));
  auto add = [&](auto material, const char *type, NSInteger state, const QVariant &viewed,
                 const EDBaseCoursePtr &owner) {
    material->setMaterialType(QString::fromLatin1(type));
    material->setDownloadState(state);
    material->setValue(viewed, QStringLiteral("viewed"));
    material->setCourse(owner);
    return material;
  };
  add(insert<EDMaterialBook>(), "book", 4, QVariant(), c)->setTarvidID(77);
  add(insert<EDMaterialApp>(), "app", 4, 0, c);
  add(insert<EDMaterialAV>(), "audio", 0, 1, c);
  add(insert<EDMaterialDocument>(), "document", 4, 2, c);
  add(insert<EDMaterialBook>(), "book", 4, 0, other);
  save();

  struct Case {
    const char *type;
    NSUInteger all, downloaded, removable;
  } cases[] = {{"all", 4, 3, 2}, {"book", 1, 1, 1}, {"app", 1, 1, 1}, {"audio", 1, 0, 0}, {"video", 0, 0, 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.type);
    const QString type = QString::fromLatin1(k.type);
    EXPECT_EQ(c->materialCountForType(type, false), k.all);
    EXPECT_EQ(c->materialCountForType(type, true), k.downloaded);
    EXPECT_EQ(c->materialsOfType(type).size(), k.all);
    EXPECT_EQ(c->materialsOfType(type, true).size(), k.downloaded);
    EXPECT_EQ(c->removableMaterialCountForType(type), k.removable);
  }
  // A material never viewed (nil) is unviewed.
  EXPECT_EQ(c->numUnviewedMaterials(), 2u);
  ASSERT_TRUE(c->materialOfType(QStringLiteral("book"), true, QStringLiteral("77")));
  EXPECT_FALSE(c->materialOfType(QStringLiteral("book"), true, QStringLiteral("78")));
}

TEST_F(EDCourseTest, ACloudOnlyShellKeepsItsIdentityAndLosesItsContent) {
  auto c = course();
  c->setLongName(QStringLiteral("Optics"));
  c->setEnrollState(2);
  c->setMiscFlags(0x04 | 0x20 | 0x40);
  c->setAutoDownload(true);
  c->setVersionSynced(QStringLiteral("v9"));
  c->setShelfSynced(true);
  c->setLastRemoteUpdateTime(NSDate::date());
  auto instructor = insert<EDInstructor>();
  c->addObjectForKey(instructor, QStringLiteral("instructors"));
  c->setStudent(insert<EDStudent>());
  insert<EDMaterialBook>()->setCourse(c);
  auto topic = insert<EDTopic>();
  topic->setCourse(c);
  auto post = insert<EDPost>();
  post->setCourse(c);
  post->setTopic(topic);
  insert<EDWebPage>()->setCourse(c);
  save();
  c->countUnreadPosts();
  EXPECT_EQ(c->numUnreadPosts(), 1u);

  c->clearToCloudOnlyShell();
  save();
  EXPECT_EQ(c->courseID(), QStringLiteral("C1"));
  EXPECT_EQ(c->longName(), QStringLiteral("Optics"));
  EXPECT_EQ(c->enrollState(), 2);
  EXPECT_EQ(c->hidden(), 2);
  EXPECT_EQ(c->miscFlags(), 0x04u);
  EXPECT_FALSE(c->autoDownload());
  EXPECT_FALSE(c->lastRemoteUpdateTime());
  EXPECT_TRUE(c->versionSynced().isNull());
  EXPECT_FALSE(c->shelfSynced());
  EXPECT_EQ(c->numUnreadPosts(), 0u);
  EXPECT_TRUE(c->materials().empty());
  EXPECT_TRUE(c->posts().empty());
  EXPECT_TRUE(c->topics().empty());
  EXPECT_TRUE(c->infoPages().empty());
  EXPECT_TRUE(c->instructors().empty());
  EXPECT_FALSE(c->student());
  EXPECT_EQ(
      context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(EDInstructor::entityName), nullptr), 1u);
}

TEST_F(EDCourseTest, StatesOfAnEnhancedCourse) {
  struct Case {
    NSInteger enrollState, publishState;
    bool synced, allowsDiscussion;
    bool blocked, isPrivate, discussion, teacher, enrolled;
  } cases[] = {
      {-1, 0, false, true, true, false, false, false, false}, {-1, 3, true, false, false, false, false, false, false},
      {0, 1, true, true, false, true, true, false, true},     {2, 2, false, false, false, true, false, true, true},
      {1, 0, false, true, false, false, false, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.enrollState) + "/" + std::to_string(k.publishState));
    auto c = course();
    c->setEnrollState(k.enrollState);
    c->setPublishState(k.publishState);
    if (k.synced) c->setVersionSynced(QStringLiteral("1"));
    c->setAllowsDiscussion(k.allowsDiscussion);
    EXPECT_EQ(c->isBlocked(), k.blocked);
    EXPECT_EQ(c->isPrivate(), k.isPrivate);
    EXPECT_EQ(c->isAllowingDiscussion(), k.discussion);
    EXPECT_EQ(c->isCourseTeacher(), k.teacher);
    EXPECT_EQ(c->isEnrolled(), k.enrolled);
    EXPECT_FALSE(c->isCollection());
  }
}

TEST_F(EDCourseTest, ATermRunsFromItsStartToItsEndInclusive) {
  const double now = NSDate::date().timeIntervalSinceReferenceDate();
  struct Case {
    bool inSession;
    std::optional<double> start, end;
    bool running;
  } cases[] = {
      {true, now - 10, now + 10, true},      {true, now, now + 10, true},        {true, now - 10, now, true},
      {true, now + 1, now + 10, false},      {true, now - 10, now - 1, false},   {true, std::nullopt, now + 10, false},
      {true, now - 10, std::nullopt, false}, {false, now - 10, now + 10, false},
  };
  for (const Case &k : cases) {
    auto c = course();
    c->setInSession(k.inSession);
    if (k.start) c->setStartDate(NSDate::dateWithTimeIntervalSinceReferenceDate(*k.start));
    if (k.end) c->setEndDate(NSDate::dateWithTimeIntervalSinceReferenceDate(*k.end));
    EXPECT_EQ(c->currentlyInSession(), k.running)
        << (k.start ? *k.start - now : -1) << " " << (k.end ? *k.end - now : -1);
    EXPECT_EQ(c->isInSession(), k.inSession);
  }
}

TEST_F(EDCourseTest, UnreadPostsAndUncheckedAssignmentsCountNilAsNo) {
  auto c = course();
  auto post = [&](const QVariant &read) {
    auto p = insert<EDPost>();
    p->setCourse(c);
    p->setValue(read, QStringLiteral("read"));
    return p;
  };
  auto unreadNil = post(QVariant());
  post(false);
  post(true);
  auto assignment = [&](const EDPostPtr &p, const QVariant &completed) {
    auto a = insert<EDAssignment>();
    a->setPost(p);
    a->setValue(completed, QStringLiteral("completed"));
  };
  assignment(unreadNil, QVariant());
  assignment(unreadNil, true);
  assignment(unreadNil, false);
  save();
  c->countUnreadPosts();
  EXPECT_EQ(c->unreadPostCount(), 2u);
  EXPECT_EQ(c->uncheckedAssignmentCount(), 2u);
  EXPECT_FALSE(unreadNil->read());
}

TEST_F(EDCourseTest, InstructorsOfACourse) {
  auto c = course();
  EXPECT_FALSE(c->findPrimaryInstructor());
  auto person = [&](const char *first, const char *last, const char *role) {
    auto i = insert<EDInstructor>();
    i->setFirstName(QString::fromLatin1(first));
    i->setLastName(QString::fromLatin1(last));
    i->setRole(QString::fromLatin1(role));
    c->addObjectForKey(i, QStringLiteral("instructors"));
    return i;
  };
  person("Grace", "Hopper", "editor");
  EXPECT_TRUE(c->findPrimaryInstructor());
  auto owner = person("Ada", "Lovelace", "owner");
  person("Alan", "Turing", "guest");
  EXPECT_EQ(c->findPrimaryInstructor(), owner);
  EXPECT_EQ(c->contributorsList(), QStringList{QStringLiteral("Grace Hopper")});
}

TEST_F(EDCourseTest, CollectionsTakeTheirIdentityOnce) {
  auto album = insert<EDLegacyCourse>();
  album->setAlbumID(0);
  EXPECT_TRUE(album->courseID().isNull());
  album->setAlbumID(12345678901ull);
  EXPECT_EQ(album->courseID(), QStringLiteral("12345678901"));

  auto feed = insert<EDLegacyCourse>();
  feed->setFeedURL(QStringLiteral("https://feeds.example.com/podcasts/weekly-science.xml"));
  EXPECT_EQ(feed->feedURLID(), QStringLiteral("weekly-science.xml"));
  EXPECT_EQ(feed->courseID(), QStringLiteral("weekly-science.xml"));
  feed->setFeedURL(QStringLiteral("https://feeds.example.com/podcasts/renamed"));
  EXPECT_EQ(feed->feedURLID(), QStringLiteral("renamed"));
  EXPECT_EQ(feed->courseID(), QStringLiteral("weekly-science.xml"));
  EXPECT_TRUE(feed->isCollection());
  EXPECT_FALSE(feed->isInSession());
}

TEST_F(EDCourseTest, LookupByIDAndTheCoursesFolder) {
  course(QStringLiteral("C1"));
  save();
  EXPECT_FALSE(EDBaseCourse::courseForCourseID(QString(), *db));
  EXPECT_FALSE(EDBaseCourse::courseForCourseID(QStringLiteral("C9"), *db));
  auto found = EDBaseCourse::courseForCourseID(QStringLiteral("C1"), *db);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->managedObjectContext(), context);

  const QString documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last();
  EXPECT_EQ(found->documentsFolder(), documents + QStringLiteral("/C1"));
  // Identifiers from a server that would leave Documents name no folder.
  for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../Library"),
                            QStringLiteral("a/b"), QStringLiteral("x") + QChar(0) + QStringLiteral("y")}) {
    SCOPED_TRACE(id.toStdString());
    auto c = course(id);
    EXPECT_TRUE(c->documentsFolder().isNull());
  }
}

TEST_F(EDCourseTest, ACourseIsBusyWhileItsProgressIsBelowOne) {
  auto c = course(QStringLiteral("busy"));
  auto tracker = EDProgressTracker::defaultProgressTracker();
  EXPECT_TRUE(c->canManipulate());
  tracker->setDomain(kEDCourseProgressDomain, QStringLiteral("busy"), 0.4f);
  EXPECT_FALSE(c->canManipulate());
  tracker->setDomain(kEDCourseProgressDomain, QStringLiteral("busy"), 1.0f);
  EXPECT_TRUE(c->canManipulate());
}

} // namespace

namespace {

// An annotation row of a scratch annotation store.
class AnnotationStore {
public:
  AnnotationStore() {
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(AEAnnotation::managedObjectModel());
    NSErrorPtr error;
    (void)coordinator->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &error);
    m_moc->setPersistentStoreCoordinator(coordinator);
  }
  AEAnnotationPtr annotationOf(const QString &assetID) {
    auto annotation = AEAnnotation::insertAnnotationWithAssetID(
        QStringLiteral("none"), kAEAnnotationCreatorIdentifierPaginet, QString(), m_moc);
    annotation->setAnnotationAssetID(assetID);
    return annotation;
  }

private:
  NSManagedObjectContextPtr m_moc = NSManagedObjectContext::make();
};

TEST_F(EDCourseTest, AnnotationsFindTheirMaterialByAssetID) {
  auto c = course();
  auto book = insert<EDMaterialBook>();
  book->setCourse(c);
  book->setAssetID(QStringLiteral("B-1"));
  auto unnamed = insert<EDMaterialDocument>();
  unnamed->setCourse(c);
  AnnotationStore annotations;
  EXPECT_EQ(c->materialForAnnotation(*annotations.annotationOf(QStringLiteral("B-1"))), book);
  EXPECT_FALSE(c->materialForAnnotation(*annotations.annotationOf(QStringLiteral("B-2"))));
  EXPECT_FALSE(c->materialForAnnotation(*annotations.annotationOf(QString()))) << "no asset ID matches nothing";
}

} // namespace

TEST(EDWebPageTest, StandardPagesAreNamedAfterTheirCourse) {
  EXPECT_EQ(EDWebPage::standardPageIDWithCourseID(QStringLiteral("42"), QStringLiteral("desc")),
            QStringLiteral("42desc"));
  EXPECT_EQ(EDWebPage::standardPageIDWithCourseID(QStringLiteral("42"), QStringLiteral("outline")),
            QStringLiteral("42outline"));
  EXPECT_EQ(EDWebPage::standardPageIDWithCourseID(QStringLiteral("42"), QStringLiteral("instructor")),
            QStringLiteral("42instructor"));
  EXPECT_TRUE(EDWebPage::standardPageIDWithCourseID(QStringLiteral("42"), QStringLiteral("custom")).isNull());
}
