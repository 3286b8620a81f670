#include "StoreFixtureTest.h"

#include "Controllers/Store/EDBookScriptObject.h"
#include "Controllers/Store/EDScriptInterface.h"
#include "Controllers/Store/EDStoreScreens.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialBook.h"
#include "Network/EDStoreBagController.h"
#include "Store/KSStoreSettings.h"
#include "StoreUI/KUPageScriptEngine.h"
#include "Sync/EDEnhancedCourseSync.h"
#include "Sync/EDFetchRows.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

class RecordingScreens : public EDStoreScreens {
public:
  void showLibrary(bool animated) override { libraries.push_back(animated); }
  void enrollInACourse() override { ++enrolFlows; }
  void presentPreviewPlayer(const NSURL &url) override { previews << url.absoluteString(); }
  std::vector<bool> libraries;
  int enrolFlows = 0;
  QStringList previews;
};

} // namespace

// One call of a store method and the dictionary it answers, written "key:value,..." in key order.
struct DictionaryCase {
  const char *name;
  const char *argument;
  const char *answer;
};

class EDScriptInterfaceTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreBagController::setSharedInstance(std::make_shared<EDStoreBagController>());
    EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
    library = EDCourseLibrary::sharedInstance();
    library->syncQueue()->setSuspended(true);
    main = library->libraryMoc();
    screens = std::make_shared<RecordingScreens>();
    EDStoreScreens::setShared([this] { return screens; });
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++subscribedPosts; },
        EDCourseLibrary::EDCourseLibraryDidSubscribeToCourse);
    interface = std::make_shared<EDScriptInterface>();
    // These scripts do real work (fetches, a thousand bridge reads): under a loaded sanitizer
    // build they may pass the limit, which its own tests check.
    KUPageScriptEngine::setRunLimitForTesting(30000);
    page = std::make_unique<KUPageScriptEngine>(interface);
  }
  void TearDown() override {
    page.reset();
    KUPageScriptEngine::setRunLimitForTesting(0);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EDStoreScreens::setShared({});
    drainQueue(*library->syncQueue());
    waitForOtherThreads();
    main.reset();
    library.reset();
    EDCourseLibrary::setSharedInstance(nullptr);
    EDStoreBagController::setSharedInstance(nullptr);
    StoreTest::TearDown();
  }
  void addEnhanced(quint64 tarvidID, NSInteger hidden) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, main);
    course->setCourseID(QStringLiteral("c%1").arg(tarvidID));
    course->setTarvidID(tarvidID);
    course->setHidden(hidden);
    save();
  }
  void addFeed(const QString &feedURL, bool subscribed) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
    course->setFeedURL(feedURL);
    course->setLongName(QStringLiteral("Existing"));
    course->setSubscribed(subscribed);
    save();
  }
  void save() {
    NSErrorPtr error;
    ASSERT_TRUE(main->save(&error));
  }
  QString run(const QString &script) {
    QString error;
    const auto value = page->evaluate(script, &error);
    EXPECT_TRUE(value) << qPrintable(script) << ": " << qPrintable(error);
    return value ? value->toString() : QString();
  }
  void expectDictionaries(const char *method, const std::vector<DictionaryCase> &cases) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(run(QStringLiteral("var d = store.%1(%2); d === undefined ? 'undefined' :"
                                   " Object.keys(d).sort().map(function (k) { return k + ':' + d[k]; }).join()")
                        .arg(QLatin1String(method), QLatin1String(c.argument))),
                QLatin1String(c.answer));
    }
  }
  std::vector<std::shared_ptr<EDLegacyCourse>> feeds() {
    return ED::fetchRows<EDLegacyCourse>(main, EDLegacyCourse::entityName, nullptr);
  }
  std::vector<std::shared_ptr<EDEnhancedCourseSync>> queuedSyncs() const {
    std::vector<std::shared_ptr<EDEnhancedCourseSync>> syncs;
    for (const auto &operation : library->syncQueue()->operations())
      if (auto sync = std::dynamic_pointer_cast<EDEnhancedCourseSync>(operation)) syncs.push_back(sync);
    return syncs;
  }

  std::shared_ptr<EDCourseLibrary> library;
  NSManagedObjectContextPtr main;
  std::shared_ptr<RecordingScreens> screens;
  std::shared_ptr<EDScriptInterface> interface;
  std::unique_ptr<KUPageScriptEngine> page;
  int subscribedPosts = 0;
};

TEST_F(EDScriptInterfaceTest, ThePageSeesExactlyTheInterfacesNames) {
  page->loadPage("<html></html>");
  EXPECT_EQ(
      run(QStringLiteral("Object.keys(store).sort().join()")),
      QStringLiteral(
          "bookWithTarvidId,clientBuildVersion,clientVersion,coursesWithTarvidIDs,enterEnrollFlow,isSubscribed,openURL,"
          "performEnrollAnimation,performEnrollAnimationFromBuy,performPurchaseAnimation,"
          "performPurchaseAnimationWithStyle,setSwipeDismissesOverlays,showMediaPlayer,swipeDismissesOverlays"));
  EXPECT_EQ(run(QStringLiteral("typeof store.lmrClientVersion + typeof store.managedObjectContextDidSave")),
            QStringLiteral("undefinedundefined"));
  EXPECT_FALSE(run(QStringLiteral("store.clientVersion()")).isEmpty());
  run(QStringLiteral("store.enterEnrollFlow()"));
  EXPECT_EQ(screens->enrolFlows, 1);
}

TEST_F(EDScriptInterfaceTest, CoursesWithStoreIDsAnswersForTheIdentifiersBeforeTheFirstZero) {
  addEnhanced(5, 0);
  addEnhanced(7, 0);
  addEnhanced(9, 1); // hidden
  page->loadPage("<html></html>");
  expectDictionaries("coursesWithTarvidIDs", {
                                                 {"stops at 0", "[5, 0, 7]", "5:true"},
                                                 {"a hidden course", "[9, 7]", "7:true,9:false"},
                                                 {"texts of digits and unknown IDs", "['7', 8]", "7:true,8:false"},
                                                 {"a first value that is no ID", "['x', 5]", "undefined"},
                                                 {"a fraction", "[5.5]", "undefined"},
                                                 {"empty", "[]", "undefined"},
                                                 {"not an array", "undefined", "undefined"},
                                             });
  // At most 1000 identifiers are read; the rest are dropped.
  EXPECT_EQ(run(QStringLiteral(
                "var a = []; for (var i = 1; i <= 1500; ++i) a.push(i);"
                "var d = store.coursesWithTarvidIDs(a); Object.keys(d).length + ' ' + d['5'] + ' ' + d['1001']")),
            QStringLiteral("1000 true undefined"));
}

TEST_F(EDScriptInterfaceTest, IsSubscribedAnswersByItemForFeedsTheLibraryHolds) {
  addFeed(QStringLiteral("https://feeds.other.test/podcasts/alpha.xml"), true);
  addFeed(QStringLiteral("https://feeds.other.test/podcasts/beta.xml"), false);
  page->loadPage("<html></html>");
  expectDictionaries(
      "isSubscribed",
      {
          {"subscribed, unsubscribed, and a feed the library lacks",
           "[{feedUrl: 'https://feeds.other.test/podcasts/alpha.xml', itemId: 11},"
           " {feedUrl: 'https://feeds.other.test/x/beta.xml', itemId: '12'},"
           " {feedUrl: 'https://feeds.other.test/podcasts/gamma.xml', itemId: 13}]",
           "11:true,12:false"},
          {"an element without itemId is ignored",
           "[{feedUrl: 'https://feeds.other.test/podcasts/alpha.xml'}, {feedUrl: "
           "'https://feeds.other.test/podcasts/beta.xml', itemId: 2}]",
           "2:false"},
          {"a later element of the same feed wins",
           "[{feedUrl: 'https://feeds.other.test/podcasts/alpha.xml', itemId: 1}, {feedUrl: "
           "'https://feeds.other.test/podcasts/alpha.xml', itemId: 3}]",
           "3:true"},
          {"no usable element", "[{itemId: 4}, 5, null]", "undefined"},
          {"a length that is not a number",
           "{length: '2', 0: {feedUrl: 'https://feeds.other.test/podcasts/alpha.xml', itemId: 1}}", "undefined"},
      });
}

TEST_F(EDScriptInterfaceTest, AnEnhancedEnrolQueuesTheSubscribingSyncOnlyForAStoreCourseURLOverHTTPS) {
  const struct {
    const char *name;
    const char *attributes;
    bool queued;
    bool pending;
  } cases[] = {
      {"pending approval", R"(courseurl=" https://www.lumora.test/audit/bio " enrollState="PendingApproval")", true,
       true},
      {"another state", R"(courseurl="https://www.lumora.test/audit/bio" enrollState="Open")", true, false},
      {"over http", R"(courseurl="http://www.lumora.test/audit/bio")", false, false},
      {"a foreign host", R"(courseurl="https://feeds.other.test/audit/bio")", false, false},
      {"no course URL", R"(enrollState="PendingApproval")", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    drainQueue(*library->syncQueue());
    library->syncQueue()->setSuspended(true);
    screens->libraries.clear();
    subscribedPosts = 0;
    page->loadPage(QStringLiteral(R"x(<div id="courseUrl" %1 onclick="store.performEnrollAnimation(this)"></div>)x")
                       .arg(QLatin1String(c.attributes))
                       .toUtf8());
    ASSERT_TRUE(page->click(page->elementWithId(QStringLiteral("courseUrl"))));
    processEvents();
    const auto syncs = queuedSyncs();
    ASSERT_EQ(syncs.size(), c.queued ? 1u : 0u);
    EXPECT_EQ(screens->libraries, c.queued ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(subscribedPosts, c.queued ? 1 : 0);
    if (!c.queued) continue;
    EXPECT_EQ(syncs[0]->courseURL().absoluteString(), QStringLiteral("https://www.lumora.test/audit/bio"));
    EXPECT_TRUE(syncs[0]->shouldSubscribeToNewCourse());
    EXPECT_EQ(syncs[0]->coursePendingApproval(), c.pending);
  }
}

TEST_F(EDScriptInterfaceTest, AFeedEnrolSubscribesOnceAndAlwaysClosesTheStore) {
  addFeed(QStringLiteral("https://feeds.other.test/podcasts/alpha.xml"), true);
  addFeed(QStringLiteral("https://feeds.other.test/podcasts/beta.xml"), false);
  const auto enrol = [this](const QString &attributes) {
    screens->libraries.clear();
    subscribedPosts = 0;
    page->loadPage(QStringLiteral(R"x(<a id="feedUrl" %1 onclick="store.performEnrollAnimation(this)"></a>)x")
                       .arg(attributes)
                       .toUtf8());
    EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("feedUrl"))));
    processEvents();
    return screens->libraries.size() == 1 && subscribedPosts == 1;
  };
  // A new feed: a subscribed legacy course with the element's texts, trimmed and bounded.
  EXPECT_TRUE(enrol(QStringLiteral(R"(lumora-feed-url=" https://feeds.other.test/podcasts/gamma.xml " feed-name=" Gamma
 " provider-name="%1" category="Science" store-link="https://store.lumora.test/item/3")")
                        .arg(QString(1200, u'p'))));
  auto all = feeds();
  ASSERT_EQ(all.size(), 3u);
  const auto gamma =
      std::find_if(all.begin(), all.end(), [](const auto &c) { return c->feedURLID() == QLatin1String("gamma.xml"); });
  ASSERT_NE(gamma, all.end());
  main->refreshObject(*gamma, false);
  EXPECT_TRUE((*gamma)->subscribed());
  EXPECT_EQ((*gamma)->longName(), QStringLiteral("Gamma"));
  EXPECT_EQ((*gamma)->institutionName().size(), 1000);
  EXPECT_EQ((*gamma)->category(), QStringLiteral("Science"));
  EXPECT_EQ((*gamma)->storeURL(), QStringLiteral("https://store.lumora.test/item/3"));
  // Known feeds: subscribed stays as it is, unsubscribed becomes subscribed; both close the store.
  EXPECT_TRUE(enrol(QStringLiteral(R"(lumora-feed-url="https://feeds.other.test/podcasts/alpha.xml")")));
  EXPECT_TRUE(enrol(QStringLiteral(R"(lumora-feed-url="https://feeds.other.test/podcasts/beta.xml")")));
  EXPECT_EQ(feeds().size(), 3u);
  for (const auto &course : feeds()) {
    main->refreshObject(course, false);
    EXPECT_TRUE(course->subscribed()) << qPrintable(course->feedURLID());
  }
  // Refused: other schemes and a missing feed URL leave everything as it was and the store open.
  for (const char *attributes : {R"(lumora-feed-url="file:///etc/passwd")",
                                 R"x(lumora-feed-url="javascript:alert(1)")x", R"(feed-name="No URL")"}) {
    SCOPED_TRACE(attributes);
    EXPECT_FALSE(enrol(QString::fromLatin1(attributes)));
    EXPECT_TRUE(screens->libraries.empty());
  }
  EXPECT_EQ(feeds().size(), 3u);
}

// A preview plays only from a media host over https: not from the store's own hosts, another
// host, plain http or any other scheme.
TEST_F(EDScriptInterfaceTest, PreviewsPlayOnlyTheMediaHostsAndOtherScreensWaitForTheShell) {
  page->loadPage("<html></html>");
  const struct {
    const char *url;
    bool plays;
  } cases[] = {{"https://cdn1.lumora-cdn.test/media/clip.mp4", true},
               {"http://cdn1.lumora-cdn.test/media/clip.mp4", false},
               {"https://media.lumora.test/clip.mp4", false},
               {"https://feeds.other.test/clip.mp4", false},
               {"https://lumora-cdn.test/clip.mp4", false},
               {"file:///etc/passwd", false},
               {"javascript:1", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    screens->previews.clear();
    run(QStringLiteral("store.showMediaPlayer('%1', 'portrait', 'Clip');").arg(QLatin1String(c.url)));
    processEvents();
    EXPECT_EQ(screens->previews, c.plays ? QStringList{QString::fromLatin1(c.url)} : QStringList());
  }
  // Without the shell's screens nothing happens.
  EDStoreScreens::setShared({});
  run(QStringLiteral("store.enterEnrollFlow(); store.showMediaPlayer('https://cdn1.lumora-cdn.test/media/clip.mp4')"));
  processEvents();
  EXPECT_EQ(screens->enrolFlows, 0);
  EXPECT_TRUE(screens->previews.empty());
}

TEST_F(EDScriptInterfaceTest, ABookIsDescribedFromItsOwnMetadataFileOnly) {
  const QString folder = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).last() +
                         QStringLiteral("/c1/Book.epub");
  ASSERT_TRUE(QDir().mkpath(folder));
  auto book = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialBook>(EDMaterialBook::entityName, main);
  book->setMaterialID(QStringLiteral("m1"));
  book->setTarvidID(42);
  book->setIsSample(true);
  book->setVersion(QStringLiteral("from the book"));
  book->setAssetLocalURL(folder);
  save();
  ASSERT_FALSE(book->URLForLocalAsset().isNil());
  ASSERT_EQ(ED::fetchRows<EDMaterialBook>(
                library->libraryDb()->newManagedObjectContext(), EDMaterialBook::entityName,
                NSPredicate::predicateWithFormat(QStringLiteral("tarvidID == %@"), QVariant::fromValue(quint64(42))), 1)
                .size(),
            1u);
  const QString metadata = folder + QStringLiteral("/CorvaneMetadata.plist");
  const QVariantMap info{
      {QStringLiteral("com.zelvar.CorvaneStore.downloadInfo"),
       QVariantMap{{QStringLiteral("accountInfo"), QVariantMap{{QStringLiteral("DSPersonID"), 4242}}},
                   {QStringLiteral("isSample"), false},
                   {QStringLiteral("publication-version"), QStringLiteral("2.1")}}}};
  const auto write = [&](const QVariant &list, NSPropertyListFormat format) {
    QFile::remove(metadata);
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(list, metadata, format, true));
  };
  QVariant deep = info;
  for (int i = 0; i < 40; ++i)
    deep = QVariantMap{{QStringLiteral("n"), deep}};
  const QString outside = dataDir() + QStringLiteral("/outside.plist");
  const struct {
    const char *name;
    std::function<void()> prepare;
    const char *answer;
  } cases[] = {
      {"XML", [&] { write(info, NSPropertyListXMLFormat_v1_0); }, "4242,false,2.1"},
      {"binary", [&] { write(info, NSPropertyListBinaryFormat_v1_0); }, "4242,false,2.1"},
      {"none: the book's own values", [&] { QFile::remove(metadata); }, ",true,from the book"},
      {"9 MiB",
       [&] {
         write(QVariantMap{{QStringLiteral("pad"), QByteArray(9 * 1024 * 1024, 'x')}}, NSPropertyListBinaryFormat_v1_0);
       },
       ",true,from the book"},
      {"40 levels deep",
       [&] {
         write(QVariantMap{{QStringLiteral("d"), deep}}, NSPropertyListXMLFormat_v1_0);
       },
       ",true,from the book"},
      {"a link out of the folder",
       [&] {
         QFile::remove(metadata);
         ASSERT_TRUE(
             NSPropertyListSerialization::writePropertyListToFile(info, outside, NSPropertyListXMLFormat_v1_0, true));
         ASSERT_TRUE(QFile::link(outside, metadata));
       },
       ",true,from the book"},
  };
  // Read directly: a large file's read is the file reader's work, not a script's time.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto object = interface->lmrBookWithTarvidId(42);
    ASSERT_TRUE(object);
    EXPECT_EQ(
        QStringList({object->dsID().toString(), object->isSample() ? QStringLiteral("true") : QStringLiteral("false"),
                     object->publicationVersion()})
            .join(u','),
        QLatin1String(c.answer));
  }
  write(info, NSPropertyListXMLFormat_v1_0);
  page->loadPage("<html></html>");
  EXPECT_EQ(
      run(QStringLiteral("var b = store.bookWithTarvidId(42); [b.dsID, b.isSample, b.publicationVersion].join()")),
      QStringLiteral("4242,false,2.1"));
  EXPECT_EQ(run(QStringLiteral(
                "var b = store.bookWithTarvidId('42');"
                "[Object.prototype.toString.call(b), b.tarvidID, b.storeFrontID, b.versionID !== undefined].join()")),
            QStringLiteral("[object CorvaneBook],42,1000-1,true"));
  // Only digits or a whole number other than 0 name a book.
  EXPECT_EQ(run(QStringLiteral("[typeof store.bookWithTarvidId(0), typeof store.bookWithTarvidId('42x'),"
                               " typeof store.bookWithTarvidId(42.5), typeof store.bookWithTarvidId(7),"
                               " typeof store.bookWithTarvidId({})].join()")),
            QStringLiteral("undefined,undefined,undefined,undefined,undefined"));
  // The description names every value.
  const EDBookScriptObject object(QStringLiteral("42"), 4242, {}, QStringLiteral("2.1"));
  EXPECT_TRUE(object.description().endsWith(
      QStringLiteral(
          "[TarvidID:42; DSID: 4242; IsSample: 0; PublicationVersion: 2.1; StorefrontID: 1000-1; VersionID: %1]")
          .arg(object.versionID())));
  // Without a store front the page gets the error.
  KSStoreSettings settings = KSStoreSettings::current();
  settings.storeFrontIdentifier = QString();
  KSStoreSettings::setCurrent(settings);
  EXPECT_EQ(run(QStringLiteral("try { store.bookWithTarvidId(42); 'no error' } catch (e) { e.message }")),
            QStringLiteral("Could not get storeFrontID"));
  settings.storeFrontIdentifier = QStringLiteral("1000-1");
  KSStoreSettings::setCurrent(settings);
}
