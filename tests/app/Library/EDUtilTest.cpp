#include "FakeAddressBook.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "../Model/CourseStoreFixture.h"
#include "AssetsEngine/AEAnnotation.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDError.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDPost.h"
#include "Model/EDPostDataSource.h"
#include "Model/EDTopic.h"
#include "Network/EDStoreBagController.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/_UIAlertWindow.h"

#include <QRegularExpression>

using namespace lumora::test;

namespace {

class EDUtilTest : public LumoraTest {
protected:
  QString documents() const {
    return NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last();
  }
};

// The enrolment alerts show on a later main-queue turn, each with the one button "Enroll Fail OK".
TEST_F(EDUtilTest, EnrolmentAlertsShowWithTheirOneButton) {
  struct Case {
    void (*present)();
    QString title, message;
  };
  for (const Case &c : {Case{&EDUtil::presentEnrollFailAlert, NSLocalizedString(QStringLiteral("Enroll Fail Title")),
                             NSLocalizedString(QStringLiteral("Enroll Fail Body"))},
                        Case{&EDUtil::presentInvalidEnrollCodeAlert, QString(),
                             NSLocalizedString(QStringLiteral("InvalidEnrollCodeMessage"))}}) {
    c.present();
    EXPECT_EQ(_UIAlertWindow::top(), nullptr) << "not at once";
    processEvents();
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), NSLocalizedString(QStringLiteral("Enroll Fail OK")));
    alert->dismissWithClickedButtonIndexAnimated(0, false);
  }
}

TEST_F(EDUtilTest, ValueOrNilTurnsJSONNullIntoNil) {
  const QVariantMap container{{QStringLiteral("a"), NSNull::null()}, {QStringLiteral("b"), 3}};
  EXPECT_FALSE(EDUtil::valueOrNilForKey(QStringLiteral("a"), container).isValid());
  EXPECT_FALSE(EDUtil::valueOrNilForKey(QStringLiteral("missing"), container).isValid());
  EXPECT_EQ(EDUtil::valueOrNilForKey(QStringLiteral("b"), container), QVariant(3));
}

TEST_F(EDUtilTest, ServerDatesParseWithTheirOwnZone) {
  auto date = EDUtil::dateForQXServerFormattedString(QStringLiteral("2014-03-02T12:30:15.250 +0100"));
  ASSERT_TRUE(date);
  EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1393759815.25);
  EXPECT_FALSE(EDUtil::dateForQXServerFormattedString(QString()));
  EXPECT_FALSE(EDUtil::dateForQXServerFormattedString(QStringLiteral("yesterday")));
  EXPECT_EQ(EDUtil::QXServerDateFormatter(), EDUtil::QXServerDateFormatter());
}

// The server's layout is read by position; every answer must be the formatter's, in range or not.
TEST_F(EDUtilTest, ServerDatesReadAsTheFormatterReadsThem) {
  for (const char *text :
       {"2014-03-02T12:30:15.250 +0100", "2024-02-29T23:59:59.999 -0930", "2001-01-01T00:00:00.000 +0000",
        "1999-12-31T23:59:59.001 +1400", "1970-01-01T00:00:00.000 -1200", "2023-02-29T10:00:00.000 +0000",
        "2014-13-02T12:30:15.250 +0100", "2014-03-02T24:00:00.000 +0100", "2014-03-02T12:60:00.000 +0100",
        "2014-03-02T12:30:60.000 +0100", "2014-03-02T12:30:15.250 +0160", "2014-03-02T12:30:15.250 +2300",
        "1500-03-02T12:30:15.250 +0100", "2014-03-02T12:30:15.250 0100", "2014-03-02 12:30:15.250 +0100",
        "2014-03-02T12:30:15.25 +0100", "2014-03-02T12:30:15.250 +01000", "0000-01-01T00:00:00.000 +0000"}) {
    const QString date = QString::fromLatin1(text);
    const auto formatted = EDUtil::QXServerDateFormatter()->dateFromString(date);
    const auto read = EDUtil::dateForQXServerFormattedString(date);
    ASSERT_EQ(read.has_value(), formatted.has_value()) << text;
    if (read) {
      EXPECT_EQ(read->timeIntervalSinceReferenceDate(), formatted->timeIntervalSinceReferenceDate()) << text;
    }
  }
}

TEST_F(EDUtilTest, CourseFeedURLs) {
  struct Case {
    const char *url;
    const char *feedID;
    quint64 tarvidID;
  } cases[] = {
      {"https://feeds.example.com/courses/1234/feed", "feed", 1234},
      {"https://feeds.example.com/courses/1234", "1234", 0},
      {"https://feeds.example.com/courses/98x7/feed", "feed", 98},
      {"https://feeds.example.com/courses/abc/feed", "feed", 0},
      {"https://feeds.example.com/podcasts/1234/feed", "feed", 0},
      {"https://feeds.example.com/courses/5/courses/77/rss", "rss", 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(EDUtil::feedURLIDFromFeedURLString(QString::fromLatin1(c.url)), QString::fromLatin1(c.feedID));
    EXPECT_EQ(EDUtil::tarvidIDFromCourseFeedURL(QString::fromLatin1(c.url)), c.tarvidID);
  }
  EXPECT_TRUE(EDUtil::feedURLIDFromFeedURLString(QStringLiteral("  \t")).isNull());
  EXPECT_TRUE(EDUtil::feedURLIDFromFeedURLString(QString()).isNull());
  EXPECT_EQ(EDUtil::tarvidIDFromCourseFeedURL(QString()), 0u);
}

TEST_F(EDUtilTest, DocumentsPaths) {
  const QString docs = documents();
  EXPECT_EQ(EDUtil::appDocumentsRelativePathFromAbsolutePath(docs), QStringLiteral(""));
  EXPECT_FALSE(EDUtil::appDocumentsRelativePathFromAbsolutePath(docs).isNull());
  EXPECT_EQ(EDUtil::appDocumentsRelativePathFromAbsolutePath(docs + QStringLiteral("/C1/./a.pdf")),
            QStringLiteral("C1/a.pdf"));
  EXPECT_EQ(EDUtil::appDocumentsRelativePathFromAbsolutePath(QStringLiteral("/elsewhere/b.pdf")),
            QStringLiteral("elsewhere/b.pdf"));
  EXPECT_TRUE(EDUtil::appDocumentsRelativePathFromAbsolutePath(QStringLiteral("C1/a.pdf")).isNull());

  EXPECT_TRUE(EDUtil::isURLInSandbox(NSURL::fileURLWithPath(docs + QStringLiteral("/C1/a.pdf"))));
  EXPECT_FALSE(EDUtil::isURLInSandbox(NSURL::fileURLWithPath(docs + QStringLiteral("2/a.pdf"))));
  EXPECT_FALSE(EDUtil::isURLInSandbox(NSURL::fileURLWithPath(docs + QStringLiteral("/../Library/a"))));
  EXPECT_FALSE(EDUtil::isURLInSandbox(NSURL::URLWithString(QStringLiteral("https://example.com") + docs)));
}

TEST_F(EDUtilTest, ByteUnits) {
  struct Case {
    quint64 bytes;
    const char *unit;
    quint64 divisor;
    quint64 integer;
  } cases[] = {
      {0, "bytes", 1, 0},
      {1024, "bytes", 1, 1024},
      {1025, "KB", 1024, 1},
      {1536, "KB", 1024, 2},
      {1048576, "KB", 1024, 1024},
      {1048577 * 3, "MB", 1048576, 3},
      {1073741825, "GB", 1073741824, 1},
      {5368709120, "GB", 1073741824, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(EDUtil::humanUnitNameForBytes(c.bytes), QString::fromLatin1(c.unit));
    EXPECT_EQ(EDUtil::divisorToHumanUnitForBytes(c.bytes), c.divisor);
    EXPECT_EQ(EDUtil::humanUnitIntegerPartForBytes(c.bytes), c.integer);
  }
}

TEST_F(EDUtilTest, DisplayNamesFollowTheLocalesOrder) {
  struct Case {
    const char *locale;
    const char *first, *last, *salutation, *expected;
  } cases[] = {
      {"en_US", "Ada", "Lovelace", "", "Ada Lovelace"},
      {"en_US", "Ada", "Lovelace", "Dr.", "Dr. Ada Lovelace"},
      {"en_US", "", "Lovelace", "Dr.", "Dr. Lovelace"},
      {"en_US", "", "", "Dr.", ""},
      {"ja_JP", "Hanako", "Yamada", "", "Yamada Hanako"},
      {"ja_JP", "Hanako", "Yamada", "-san", "Yamada Hanako-san"},
      {"de_DE", "Emmy", "Noether", "Prof.", "Prof. Emmy Noether"},
      {"ja_JP", "花子", "山田", "様", "山田花子様"},
      {"zh_CN", "小明", "王", "", "王小明"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.expected);
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale)));
    EXPECT_EQ(EDUtil::localizedDisplayNameWithFirstName(QString::fromUtf8(c.first), QString::fromUtf8(c.last),
                                                        QString::fromUtf8(c.salutation)),
              QString::fromUtf8(c.expected));
  }
  NSLocale::setCurrentLocale(nullptr);
}

TEST_F(EDUtilTest, DisplayNamesAskTheAddressBook) {
  ScopedFake<FakeAddressBook> book;
  const auto name = [](const char *salutation) {
    return EDUtil::localizedDisplayNameWithFirstName(QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                                                     QString::fromLatin1(salutation));
  };
  book->setFormat(platform::kABPersonCompositeNameFormatLastNameFirst);
  EXPECT_EQ(name(""), QStringLiteral("Lovelace Ada"));
  EXPECT_EQ(name("-san"), QStringLiteral("Lovelace Ada-san"));
  // No record: first then last, and the salutation in front.
  book->setMakesRecords(false);
  EXPECT_EQ(name(""), QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(name("Dr."), QStringLiteral("Dr. Ada Lovelace"));
  EXPECT_EQ(book->people(), QStringList(4, QStringLiteral("Ada|Lovelace")));
}

TEST_F(EDUtilTest, HexStringsAndTheReportingIDThatLastsTwoDays) {
  EXPECT_TRUE(EDUtil::generateHexStringWithLength(0).isNull());
  const QString hex = EDUtil::generateHexStringWithLength(40);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(hex).hasMatch()) << hex.toStdString();

  const QString id = EDUtil::reportingPseudoUniqueID();
  EXPECT_EQ(id.size(), 40);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kEDReportingPseudoIDKey), id);
  advance(172800);
  EXPECT_EQ(EDUtil::reportingPseudoUniqueID(), id);
  advance(1);
  const QString renewed = EDUtil::reportingPseudoUniqueID();
  EXPECT_NE(renewed, id);
  EXPECT_EQ(EDUtil::reportingPseudoUniqueID(), renewed);
}

TEST_F(EDUtilTest, FittedRectanglesStayInsideTheFrame) {
  struct Case {
    CGRect frame;
    CGSize size;
    CGRect expected;
  } cases[] = {
      {CGRectMake(0, 0, 100, 100), {50, 25}, CGRectMake(0, 25, 100, 50)},
      {CGRectMake(0, 0, 100, 100), {25, 50}, CGRectMake(25, 0, 50, 100)},
      // Wider than tall, but the height limits: the smaller ratio wins.
      {CGRectMake(10, 10, 200, 100), {100, 80}, CGRectMake(47, 10, 126, 100)},
      {CGRectMake(0, 0, 10, 10), {3, 3}, CGRectMake(0, 0, 10, 10)},
  };
  for (const Case &c : cases) {
    const CGRect r = EDUtil::rectCenteredAndFitWithFrame(c.frame, c.size);
    EXPECT_EQ(r, c.expected) << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    EXPECT_LE(r.size.width, c.frame.size.width);
    EXPECT_LE(r.size.height, c.frame.size.height);
  }
}

TEST_F(EDUtilTest, ColourTests) {
  struct Case {
    quint32 argb;
    bool nearWhite, opaque;
  } cases[] = {
      {0xFFFFFFFFu, true, true},  {0x00FFFFFFu, true, false}, {0xFF5A5A5Au, false, true},
      {0xFF000000u, false, true}, {0xFF00FF00u, true, true},  {0xFF0000FFu, false, true},
      {0xFEFFFFFFu, true, false}, {0xFFA0A0A0u, true, true},  {0xFF909090u, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argb);
    EXPECT_EQ(EDUtil::colorNearWhite(c.argb), c.nearWhite);
    EXPECT_EQ(EDUtil::colorIsOpaque(c.argb), c.opaque);
  }
}

TEST_F(EDUtilTest, TeacherFeaturesOnlyOnTabletsUnlessTurnedOff) {
  const QVariantMap off{{kEDDisableTeacherFeaturesKey, true}};
  struct Case {
    const char *device;
    bool disabled;
    bool supported;
  } cases[] = {{"tablet", false, true}, {"tablet", true, false}, {"phone", false, false}, {"phone", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.disabled ? " off" : ""));
    useDevice(QString::fromLatin1(c.device));
    QV::testing::resetDeviceAnswers();
    writeManagedPreferences(kEDManagedConfigurationKey, c.disabled ? off : QVariantMap());
    EXPECT_EQ(EDUtil::teacherFeaturesSupported(), c.supported);
  }
  QV::testing::resetDeviceAnswers();
}

TEST_F(EDUtilTest, ErrorsRememberWhetherTheyWereShown) {
  EDError error(QStringLiteral("EDTest"), 4);
  EXPECT_FALSE(error.isErrorPresentedToUser());
  error.setErrorPresentedToUser(true);
  EXPECT_TRUE(error.isErrorPresentedToUser());
  EXPECT_TRUE(EDError(QStringLiteral("EDTest"), 5, {}, true).isErrorPresentedToUser());
  EXPECT_EQ(error.code(), 4);
}

} // namespace

namespace {

class BagDouble : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override { return values.value(key); }
  QVariantMap values;
};

// An annotation row of a scratch annotation store.
class AnnotationStore {
public:
  AnnotationStore() {
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(AEAnnotation::managedObjectModel());
    NSErrorPtr error;
    (void)coordinator->addPersistentStoreWithType(NSInMemoryStoreType, QString(), QString(), {}, &error);
    m_moc->setPersistentStoreCoordinator(coordinator);
  }
  const AEAnnotation &annotation(const QString &location, const QString &uuid) {
    auto annotation = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("B"),
                                                                kAEAnnotationCreatorIdentifierPaginet, uuid, m_moc);
    annotation->setAnnotationLocation(location);
    m_rows.push_back(annotation);
    return *annotation;
  }

private:
  NSManagedObjectContextPtr m_moc = NSManagedObjectContext::make();
  AEAnnotationArray m_rows;
};

class EDUtilStoreTest : public CourseStoreTest {
protected:
  void TearDown() override {
    EDStoreBagController::setSharedInstance(nullptr);
    platform::setNetworkStatus(1);
    QV::testing::resetDeviceAnswers();
    CourseStoreTest::TearDown();
  }
  void onDevice(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }
};

TEST_F(EDUtilStoreTest, CourseFeedURLsMatchTheBagsPatternAsAWhole) {
  EXPECT_FALSE(EDUtil::isCourseFeedURL(QStringLiteral("https://feeds.example.com/courses/1/feed"))) << "no bag";
  auto bag = std::make_shared<BagDouble>();
  bag->values.insert(kEDBagCourseFeedURLTemplateKey,
                     QStringLiteral("https://feeds\\.example\\.com/courses/[0-9]+/feed"));
  EDStoreBagController::setSharedInstance(bag);
  const struct {
    const char *url;
    bool matches;
  } cases[] = {
      {"https://feeds.example.com/courses/1234/feed", true},
      {"https://feeds.example.com/courses/1234/feed/extra", false},
      {"xhttps://feeds.example.com/courses/1234/feed", false},
      {"https://feeds.example.com/courses/abc/feed", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EDUtil::isCourseFeedURL(QString::fromLatin1(c.url)), c.matches) << c.url;
  EXPECT_FALSE(EDUtil::isCourseFeedURL(QString()));
  bag->values.insert(kEDBagCourseFeedURLTemplateKey, QStringLiteral("(unclosed"));
  EXPECT_FALSE(EDUtil::isCourseFeedURL(QStringLiteral("(unclosed")));
}

TEST_F(EDUtilStoreTest, ReaderLinksTakeTheFirstIdentityTheBookHas) {
  auto book = insert<EDMaterialBook>();
  EXPECT_TRUE(EDUtil::paginetURLStringWithBook(book).isNull());
  EXPECT_FALSE(EDUtil::paginetURLWithBook(book, QStringLiteral("chapter2")));

  book->setAssetLocalURL(QStringLiteral("Books/my notes.txt"));
  EXPECT_EQ(EDUtil::paginetURLStringWithBook(book), QStringLiteral("paginet://filename/my%20notes.txt"))
      << "a file that gives no asset identifier is named by its file name";
  book->setAssetLocalURL(QStringLiteral("Books/   "));
  EXPECT_TRUE(EDUtil::paginetURLStringWithBook(book).isNull()) << "a blank file name gives no link";
  book->setAssetID(QStringLiteral("ASSET-1"));
  EXPECT_EQ(EDUtil::paginetURLStringWithBook(book), QStringLiteral("paginet://assetid/ASSET-1"));
  book->setEpubID(QStringLiteral("urn:isbn/12#3 x"));
  EXPECT_EQ(EDUtil::paginetURLStringWithBook(book), QStringLiteral("paginet://bookid/urn%3Aisbn%2F12%233%20x"));
  book->setTarvidID(987654321012ull);
  EXPECT_EQ(EDUtil::paginetURLStringWithBook(book), QStringLiteral("paginet://storeid/987654321012"));

  const struct {
    const char *location, *link;
  } locations[] = {
      {"chapter2", "paginet://storeid/987654321012/chapter2"},
      {"chapter2#epubcfi(/6/4)", "paginet://storeid/987654321012#epubcfi(/6/4)"},
      {"  ", "paginet://storeid/987654321012"},
  };
  for (const auto &c : locations)
    EXPECT_EQ(EDUtil::paginetURLWithBook(book, QString::fromLatin1(c.location)).absoluteString(),
              QString::fromLatin1(c.link))
        << c.location;
  AnnotationStore annotations;
  EXPECT_EQ(
      EDUtil::paginetURLWithBook(book, annotations.annotation(QStringLiteral("x#epubcfi(/6/8)"), QStringLiteral("U1")))
          .absoluteString(),
      QStringLiteral("paginet://storeid/987654321012#epubcfi(/6/8)"));
  EXPECT_EQ(EDUtil::paginetURLWithBook(book, annotations.annotation(QStringLiteral("page 3"), QStringLiteral("U1")))
                .absoluteString(),
            QStringLiteral("paginet://storeid/987654321012#annotationID(U1)"));
}

TEST_F(EDUtilStoreTest, RemainingTimeTexts) {
  onDevice("tablet");
  const struct {
    double seconds;
    const char *text;
  } cases[] = {
      {45, "less than a minute remaining"},
      {60, "1 minute remaining"},
      {61, "about a minute remaining"},
      {90, "about a minute remaining"},
      {104, "about a minute remaining"},
      {105, "1 minute remaining"},
      {110, "1 minute remaining"},
      {150, "2 minutes remaining"},
      {3600, "1 hour remaining"},
      {3660, "1 hour, 1 minute remaining"},
      {3720, "1 hour, 2 minutes remaining"},
      {7200, "2 hours remaining"},
      {7260, "2 hours, 1 minute remaining"},
      {10000, "2 hours, 46 minutes remaining"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EDUtil::timeRemainingStringWithDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
  onDevice("phone");
  EXPECT_EQ(EDUtil::timeRemainingStringWithDuration(3725), QStringLiteral("1:02:05"));

  EXPECT_EQ(EDUtil::localizedWeekString(1), QStringLiteral("1 Week"));
  EXPECT_EQ(EDUtil::localizedWeekString(3), QStringLiteral("3 Weeks"));
}

TEST_F(EDUtilStoreTest, PanelSizesFollowSubscriptionNetworkAndCalendar) {
  auto course = insert<EDEnhancedCourse>();
  const struct {
    const char *device;
    bool subscribed, online, calendar;
    CGFloat width, phoneHeight, height;
  } cases[] = {
      {"tablet", false, true, false, 320, 107, 328}, {"phone", false, false, false, 328, 107, 328},
      {"tablet", true, true, false, 320, 169, 370},  {"tablet", true, false, false, 320, 231, 416},
      {"tablet", true, true, true, 320, 169, 497},   {"tablet", true, false, true, 320, 231, 533},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << c.subscribed << c.online << c.calendar);
    onDevice(c.device);
    course->setSubscribed(c.subscribed);
    course->setInSession(c.calendar);
    platform::setNetworkStatus(c.online ? 1 : 0);
    processEvents();
    EXPECT_EQ(EDUtil::phoneSubscriptionFrameForCourse(course), CGRectMake(0, 0, c.width, c.phoneHeight));
    EXPECT_EQ(EDUtil::subscriptionFrameForCourse(course), CGRectMake(0, 0, c.width, c.height));
  }
  course->setEnrollState(2);
  EXPECT_EQ(EDUtil::subscriptionFrameForCourse(course).size.height, 416) << "teachers get no calendar feature";
  EXPECT_EQ(EDUtil::shareFrame(), CGRectMake(0, 0, 270, 230));
  EXPECT_EQ(EDUtil::deleteFrame(), CGRectMake(0, 0, 270, 42));
}

// A post that is not in the store, as the teacher's posts are: only what the protocol says.
class StandInPost : public EDPostDataSource {
public:
  StandInPost(bool announcement, QString rootTopic) : m_announcement(announcement), m_rootTopic(std::move(rootTopic)) {}
  std::vector<std::shared_ptr<EDAssignmentDataSource>> assignmentDataSources() const override { return {}; }
  NSUInteger assignmentsCount() const override { return 0; }
  std::shared_ptr<EDCourseDataSource> courseDataSource() const override { return nullptr; }
  NSUInteger discussionsCount() const override { return 0; }
  NSUInteger updatedDiscussionsCount() const override { return 0; }
  std::optional<NSDate> latestDiscussionUpdateTime() const override { return std::nullopt; }
  bool isAnnouncement() const override { return m_announcement; }
  bool isFollowed() const override { return false; }
  bool isRead() const override { return false; }
  QString message() const override { return {}; }
  QString plainTextMessage() const override { return {}; }
  QString postID() const override { return {}; }
  std::optional<NSDate> publishTime() const override { return std::nullopt; }
  QString rootTopicName() const override { return m_rootTopic; }
  QString title() const override { return {}; }
  QString topicID() const override { return {}; }
  void setFollowed(const QVariant &) override {}
  void setRead(const QVariant &) override {}

private:
  bool m_announcement;
  QString m_rootTopic;
};

TEST_F(EDUtilTest, RootTopicNamesOfAnyPostDataSource) {
  struct Case {
    bool announcement;
    QString rootTopic, expected;
  } cases[] = {
      {true, QStringLiteral("News"), QStringLiteral("Announcements")},
      {false, QStringLiteral("Week 1"), QStringLiteral("Week 1")},
      {false, QString(), QString()},
  };
  for (const Case &c : cases)
    EXPECT_EQ(
        EDUtil::localizedRootTopicNameWithPostDataSource(std::make_shared<StandInPost>(c.announcement, c.rootTopic)),
        c.expected)
        << c.rootTopic.toStdString();
  EXPECT_TRUE(EDUtil::localizedRootTopicNameWithPostDataSource(nullptr).isNull());
}

TEST_F(EDUtilStoreTest, SmallAnswers) {
  EXPECT_EQ(EDUtil::notFoundIndexPath(), NSIndexPath::indexPathForRow(2147483647, 0));
  EXPECT_EQ(EDUtil::utiFromFilename(QStringLiteral("Syllabus.PDF")), QStringLiteral("com.adobe.pdf"));
  EXPECT_TRUE(EDUtil::utiFromFilename(QStringLiteral("archive.zip")).isNull());
  EXPECT_TRUE(EDUtil::utiFromFilename(QStringLiteral("pdf")).isNull());
  EXPECT_TRUE(EDUtil::assetIdentifierForFileWithFilepath(QStringLiteral("/tmp/notes.txt")).isNull());

  auto course = insert<EDEnhancedCourse>();
  course->setCourseID(QStringLiteral("42"));
  auto announcements = insert<EDTopic>();
  announcements->setTopicID(EDPost::announcementTopicIDForCourseID(QStringLiteral("42")));
  announcements->setName(QStringLiteral("News"));
  auto post = insert<EDPost>();
  post->setCourse(course);
  post->setTopic(announcements);
  EXPECT_EQ(EDUtil::localizedRootTopicNameWithPostDataSource(post), QStringLiteral("Announcements"));
  auto week = insert<EDTopic>();
  week->setName(QStringLiteral("Week 1"));
  post->setTopic(week);
  EXPECT_EQ(EDUtil::localizedRootTopicNameWithPostDataSource(post), QStringLiteral("Week 1"));
}

} // namespace
