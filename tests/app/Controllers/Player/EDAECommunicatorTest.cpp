#include "../../Library/CourseLibraryFixture.h"
#include "PlayerEngineScope.h"
#include "ServiceRegistryScope.h"
#include "TestImages.h"

#include "AV/QVAVPlayer.h"
#include "Controllers/Player/EDAECommunicator.h"
#include "Controllers/Player/EDAVHelper.h"
#include "Controllers/Player/EDPlayerScreens.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialDocument.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Runtime/QVRegisteredHook.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/_UIAlertWindow.h"

#include <QFile>

using namespace lumora::test;

namespace {

// Serves one made-up extension; records the options its helper is made with.
class NotesPlugin : public AEAssetEnginePlugin {
public:
  QString assetType() const override { return QStringLiteral("lumoranotes"); }
  QStringList supportedFileExtensions() const override { return {QStringLiteral("lumoranotes")}; }
  AEHelperPtr helperForURL(const NSURL &url, const QVariantMap &options) override {
    given.push_back(options);
    return std::make_shared<EDAVHelper>(std::make_shared<AEAsset>(assetType(), QStringLiteral("n1"), url), options);
  }
  std::vector<QVariantMap> given;
};

std::shared_ptr<NotesPlugin> notesPlugin() {
  static const auto plugin = [] {
    auto made = std::make_shared<NotesPlugin>();
    AEPluginRegistry::sharedInstance()->registerAssetEnginePlugin(made);
    return made;
  }();
  return plugin;
}

class EDAECommunicatorTest : public CourseLibraryTest {
protected:
  void SetUp() override {
    CourseLibraryTest::SetUp();
    player = std::make_unique<ScopedPlayerEngine>();
    EDPlayerScreens::install();
    registerPlayerPlugin();
    useDevice(QStringLiteral("tablet"));
  }
  void TearDown() override {
    while (const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top())) {
      alert->dismissWithClickedButtonIndexAnimated(0, false);
      advance(1);
    }
    LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(nullptr);
    LMRImageUtils::setSharedInstance(nullptr);
    player.reset();
    QVRegisteredHooks::unsetAll();
    CourseLibraryTest::TearDown();
  }
  std::shared_ptr<EDMaterialAV> av(const QString &type, const std::shared_ptr<EDBaseCourse> &course,
                                   const QString &title = QStringLiteral("Tides")) {
    auto material = NSEntityDescription::insertNewObjectForEntityForName<EDMaterialAV>(EDMaterialAV::entityName, main);
    material->setMaterialType(type);
    material->setTitle(title);
    material->setCourse(course);
    material->setAssetID(QStringLiteral("asset-") + type);
    material->setStreamURL(QStringLiteral("https://cdn1.lumora-cdn.test/media/") + type + QStringLiteral(".m4a"));
    return material;
  }
  static QVariantMap without(QVariantMap options, const QStringList &keys) {
    for (const QString &key : keys)
      options.remove(key);
    return options;
  }

  std::unique_ptr<ScopedPlayerEngine> player;
  const QString startKey = kEDAEViewControllerOptionStartTimeKey, endKey = kEDAEViewControllerOptionEndTimeKey;
};

} // namespace

// The player's options from a student material and the caller's times: a start of 0 restarts
// without a start, a negative end is left out, the bookmark is the start without a caller's one,
// missing labels are empty (the title left out), legacy courses are marked.
TEST_F(EDAECommunicatorTest, StudentOptionsFollowTheMaterialAndTheCallersTimes) {
  const auto course = addCourse(QStringLiteral("c1"));
  course->setLongName(QStringLiteral("Ocean Science"));
  auto legacy = NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, main);
  legacy->setCourseID(QStringLiteral("old1"));
  auto lecture = av(QStringLiteral("video"), course);
  lecture->setAttribution(QStringLiteral("Dr. Imre Kasza"));
  auto bookmarked = av(QStringLiteral("video"), course);
  bookmarked->setBookmarkTime(42.5);
  auto bare = av(QStringLiteral("video"), legacy, QString());
  save();

  struct Case {
    const char *name;
    std::shared_ptr<EDMaterialAV> material;
    QVariantMap given, expected;
  };
  const Case cases[] = {
      {"start 0 and a negative end",
       lecture,
       {{startKey, 0.0}, {endKey, -1.0}},
       {{"isVideo", true},
        {"title", "Tides"},
        {"artist", "Dr. Imre Kasza"},
        {"album", "Ocean Science"},
        {"assetID", "asset-video"},
        {"isLegacy", false},
        {"restart", true}}},
      {"start and end",
       lecture,
       {{startKey, 7.0}, {endKey, 0.0}},
       {{"isVideo", true},
        {"title", "Tides"},
        {"artist", "Dr. Imre Kasza"},
        {"album", "Ocean Science"},
        {"assetID", "asset-video"},
        {"isLegacy", false},
        {"restart", true},
        {"start", 7.0},
        {"end", 0.0}}},
      {"the bookmark without a caller's start",
       bookmarked,
       {},
       {{"isVideo", true},
        {"title", "Tides"},
        {"artist", ""},
        {"album", "Ocean Science"},
        {"assetID", "asset-video"},
        {"isLegacy", false},
        {"start", 42.5}}},
      {"no title, legacy course without a name",
       bare,
       {},
       {{"isVideo", true}, {"artist", ""}, {"album", ""}, {"assetID", "asset-video"}, {"isLegacy", true}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QVariantMap made = EDAECommunicator::playerOptionsForMaterial(c.material, c.given);
    EXPECT_EQ(without(made, {"material"}), c.expected) << "video gets no artwork";
    EXPECT_EQ(made.value("material").value<NSManagedObjectPtr>(), c.material);
  }
}

// Audio artwork: the last media-library item of the title, at the screen's scale; else the
// course's cover; else the bundle picture.
TEST_F(EDAECommunicatorTest, AudioArtworkComesFromTheMediaLibraryElseTheBundlePicture) {
  const auto course = addCourse(QStringLiteral("c1"));
  auto known = av(QStringLiteral("audio"), course, QStringLiteral("Tides"));
  auto unknown = av(QStringLiteral("audio"), course, QStringLiteral("Currents"));
  save();
  ScopedService<MPMediaLibrary> library(MPMediaLibrary::makeSubstitute());
  const QString file = dataDir() + QStringLiteral("/tides.m4a");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("media");
  }
  for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)})
    ASSERT_NE(library->importItem(file, {{MPMediaItemPropertyTitle, QStringLiteral("Tides")},
                                         {MPMediaItemPropertyArtwork, solidPNG(30, 30, colour)}}),
              0u);

  const auto artwork = EDAECommunicator::playerOptionsForMaterial(known, {}).value("artwork").value<UIImagePtr>();
  ASSERT_TRUE(artwork);
  EXPECT_DOUBLE_EQ(artwork->scale(), UIScreen::mainScreen()->scale());
  EXPECT_EQ(CGImageGetWidth(artwork->CGImage()), 600u);
  EXPECT_EQ(artwork->uprightImage().pixelColor(300, 300), QColor(Qt::blue)) << "the last matching item";

  const auto missing = UIImage::imageNamed(QStringLiteral("Lumora-missing-768.jpg"));
  ASSERT_TRUE(missing) << "the bundle picture is in the resources";
  EXPECT_EQ(CGImageGetWidth(missing->CGImage()), 768u);
  EXPECT_EQ(EDAECommunicator::playerOptionsForMaterial(unknown, {}).value("artwork").value<UIImagePtr>(), missing)
      << "no library item and no cover";
}

// Which plug-in answers: the player for its extensions and for uploads whatever their URL; a
// registered plug-in for other materials, which get no options; otherwise nothing opens.
TEST_F(EDAECommunicatorTest, ThePlugInIsFoundByURLOrForUploadsByType) {
  const auto notes = notesPlugin();
  const auto course = addCourse(QStringLiteral("c1"));
  const auto document = [&](const QString &url) {
    auto material =
        NSEntityDescription::insertNewObjectForEntityForName<EDMaterialDocument>(EDMaterialDocument::entityName, main);
    material->setMaterialType(QStringLiteral("document"));
    material->setCourse(course);
    material->setStreamURL(url);
    return std::static_pointer_cast<EDMaterial>(material);
  };
  const auto withURL = [&](const QString &url, const QString &origin) {
    auto material = av(QStringLiteral("audio"), course);
    material->setStreamURL(url);
    material->setOrigin(origin);
    return std::static_pointer_cast<EDMaterial>(material);
  };
  const QString streamed = QStringLiteral("https://uploads.lumora.test/stream?id=9");
  struct Case {
    const char *name;
    std::shared_ptr<EDMaterial> material;
    QString assetType; // empty: no screen
  };
  const Case cases[] = {
      {"audio by extension", withURL("https://cdn1.lumora-cdn.test/a/tides.MP3", "store"), "audiovideo"},
      {"uploaded audio without an extension", withURL(streamed, "upload"), "audiovideo"},
      {"store audio without an extension", withURL(streamed, "store"), {}},
      {"a document no plug-in serves", document("https://cdn1.lumora-cdn.test/d/notes.pdf"), {}},
      {"a document of a registered extension", document("https://cdn1.lumora-cdn.test/d/week1.lumoranotes"),
       "lumoranotes"},
  };
  save();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    notes->given.clear();
    const auto viewer = EDAECommunicator::viewControllerForMaterial(c.material);
    ASSERT_EQ(bool(viewer), !c.assetType.isEmpty());
    if (!viewer) continue;
    EXPECT_EQ(viewer->asset()->assetType(), c.assetType);
    EXPECT_EQ(viewer->asset()->url(), c.material->preferredURL());
    if (c.assetType == QLatin1String("lumoranotes")) {
      ASSERT_EQ(notes->given.size(), 1u);
      EXPECT_TRUE(notes->given.front().isEmpty()) << "no player options for a document";
    } else {
      EXPECT_EQ(viewer->options().value("title"), QStringLiteral("Tides"));
    }
  }
  EXPECT_EQ(EDAECommunicator::aeAVPluginAssetType(), QStringLiteral("audiovideo"));

  // An upload without any URL reaches the player, which says playback failed and makes nothing.
  EXPECT_FALSE(EDAECommunicator::viewControllerForMaterial(withURL(QString(), "upload")));
  const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), NSLocalizedString(QStringLiteral("PLAYBACK_FAILED_TITLE")));
}

// A teacher material: labels from it and the session's current course, its start marker unless the
// caller gives a start, and audio artwork from the cached course cover, else the bundle picture.
TEST_F(EDAECommunicatorTest, TeacherMaterialsOpenWithTheCurrentCourse) {
  auto course = std::make_shared<LMRCourse>();
  course->setLongName(QStringLiteral("Ocean Science"));
  const QString cover = QStringLiteral("https://images.lumora.test/covers/c1.png");
  course->setCoverArtUrl(cover);
  LMRQXSession::sharedInstance()->teacherSessionData()->setCurrentFullCourse(course);
  const auto cached = UIImage::imageWithData(solidPNG(60, 60, Qt::green));
  LMRImageUtils::imageCache()->setImage(cached, cover);

  auto audio = std::make_shared<LMRMaterial>();
  audio->setMediaType(QStringLiteral("audio_mp3"));
  audio->setName(QStringLiteral("Tides"));
  audio->setExternalId(QStringLiteral("ext-7"));
  audio->setStartMarker(QStringLiteral("15"));
  audio->setStreamURL(NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/t/tides.mp3")));
  auto video = std::make_shared<LMRMaterial>();
  video->setMediaType(QStringLiteral("video"));
  video->setArtistName(QStringLiteral("Dr. Imre Kasza"));
  video->setStreamURL(NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/t/lab.m4v")));

  QVariantMap made = EDAECommunicator::playerOptionsForTeacherMaterial(audio, {});
  const auto artwork = made.value("artwork").value<UIImagePtr>();
  ASSERT_TRUE(artwork);
  EXPECT_EQ(artwork->uprightImage().pixelColor(10, 10), QColor(Qt::green)) << "the cached cover";
  EXPECT_DOUBLE_EQ(artwork->scale(), UIScreen::mainScreen()->scale());
  EXPECT_EQ(made.value("material").value<LMRModelObjectPtr>(), audio);
  EXPECT_EQ(without(made, {"artwork", "material"}), (QVariantMap{{"isVideo", false},
                                                                 {"title", "Tides"},
                                                                 {"artist", ""},
                                                                 {"album", "Ocean Science"},
                                                                 {"assetID", "ext-7"},
                                                                 {"isLegacy", false},
                                                                 {"start", 15.0}}));
  EXPECT_EQ(without(EDAECommunicator::playerOptionsForTeacherMaterial(video, {{startKey, 0.0}, {endKey, 90.0}}),
                    {"material"}),
            (QVariantMap{{"isVideo", true},
                         {"artist", "Dr. Imre Kasza"},
                         {"album", "Ocean Science"},
                         {"isLegacy", false},
                         {"restart", true},
                         {"end", 90.0}}))
      << "no title, no asset ID, no artwork for video";

  course->setCoverArtUrl(QString());
  EXPECT_EQ(EDAECommunicator::playerOptionsForTeacherMaterial(audio, {}).value("artwork").value<UIImagePtr>(),
            UIImage::imageNamed(QStringLiteral("Lumora-missing-768.jpg")))
      << "no cached cover";

  const auto viewer = EDAECommunicator::viewControllerForTeacherMaterial(audio);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->asset()->url(), audio->streamURL());
  auto document = std::make_shared<LMRMaterial>();
  document->setMediaType(QStringLiteral("pdf"));
  document->setStreamURL(NSURL::URLWithString(QStringLiteral("https://cdn1.lumora-cdn.test/t/notes.pdf")));
  EXPECT_FALSE(EDAECommunicator::viewControllerForTeacherMaterial(document));
}
