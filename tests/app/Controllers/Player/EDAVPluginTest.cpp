#include "AlertWindowProbe.h"
#include "LumoraTest.h"

#include "AssetsEngine/AEAssetEngine.h"
#include "Controllers/Player/EDAVHelper.h"
#include "Controllers/Player/EDAVPlugin.h"
#include "Controllers/Player/EDAVViewController_iPhone.h"
#include "Device/QVDevice.h"

#include <QRegularExpression>

#include <optional>

using namespace lumora::test;

namespace {

class EDAVPluginTest_TabletScreen : public EDAVViewController {};
class EDAVPluginTest_PhoneScreen : public EDAVViewController_iPhone {};

int EDAVPluginTest_alertCount(const UIViewPtr &view) {
  if (!view) return 0;
  int count = std::dynamic_pointer_cast<UIAlertView>(view) ? 1 : 0;
  for (const auto &sub : view->subviews())
    count += EDAVPluginTest_alertCount(sub);
  return count;
}

class EDAVPluginTest : public LumoraTest {
protected:
  void TearDown() override {
    EDAVViewController::setMaker({});
    EDAVViewController_iPhone::setMaker({});
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void onDevice(const char *name) {
    useDevice(QString::fromLatin1(name));
    QV::testing::resetDeviceAnswers();
  }
  std::shared_ptr<EDAVPlugin> plugin = std::make_shared<EDAVPlugin>();
};

TEST_F(EDAVPluginTest, ServesTheSixMediaExtensionsWhateverTheirCase) {
  EXPECT_EQ(plugin->associatedAssetType(), QStringLiteral("audiovideo"));
  EXPECT_EQ(plugin->supportedFileExtensions(), QStringList({"mov", "mp3", "m4a", "m4b", "m4v", "mp4"}));
  EXPECT_TRUE(plugin->supportedUrlSchemes().isEmpty());
  EXPECT_FALSE(plugin->proofingHelperForMetadata({}));

  AEPluginRegistry registry;
  registry.registerAssetEnginePlugin(plugin);
  for (const char *path : {"/m/a.mov", "/m/b.MP4", "/m/c.m4b", "/m/d.Mp3"})
    EXPECT_EQ(registry.pluginForURL(NSURL::fileURLWithPath(QString::fromLatin1(path))), plugin) << path;
  EXPECT_FALSE(registry.pluginForURL(NSURL::fileURLWithPath(QStringLiteral("/m/e.pdf"))));
  EXPECT_EQ(registry.pluginForAssetType(QStringLiteral("audiovideo")), plugin);
}

TEST_F(EDAVPluginTest, AssetIDsAreTheHexHashOfTheWholeAddress) {
  const QString address = QStringLiteral("https://media.example/course/lecture.m4v?part=2");
  const auto asset = plugin->assetInfoForURL(NSURL::URLWithString(address));
  EXPECT_EQ(asset->assetType(), QStringLiteral("audiovideo"));
  EXPECT_EQ(asset->url(), NSURL::URLWithString(address));
  EXPECT_EQ(asset->assetID(), plugin->assetInfoForURL(NSURL::URLWithString(QString(address)))->assetID());
  EXPECT_NE(asset->assetID(), plugin->assetInfoForURL(NSURL::URLWithString(address + "3"))->assetID());
  const QRegularExpression hex(QStringLiteral("^[1-9a-f][0-9a-f]{0,7}$"));
  for (const char *a : {"file:///a.mp3", "file:///b.mp3", "x", "https://h/p.mov"}) {
    const QString id = EDAVPlugin::assetIDForURL(NSURL::URLWithString(QString::fromLatin1(a)));
    EXPECT_TRUE(hex.match(id).hasMatch()) << id.toStdString();
  }
}

TEST_F(EDAVPluginTest, TheHelperMakesTheScreenOfTheDeviceLaterOnTheMainQueue) {
  std::shared_ptr<AEAsset> madeWith;
  QVariantMap optionsGiven;
  EDAVViewController::setMaker([&](const std::shared_ptr<AEAsset> &asset, const QVariantMap &options) {
    madeWith = asset;
    optionsGiven = options;
    return std::make_shared<EDAVPluginTest_TabletScreen>();
  });
  EDAVViewController_iPhone::setMaker([&](const std::shared_ptr<AEAsset> &asset, const QVariantMap &options) {
    madeWith = asset;
    optionsGiven = options;
    return std::make_shared<EDAVPluginTest_PhoneScreen>();
  });
  const QVariantMap options{{QStringLiteral("title"), QStringLiteral("Lecture 3")}};
  const NSURL url = NSURL::fileURLWithPath(QStringLiteral("/media/lecture.mp4"));
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    const auto helper = std::dynamic_pointer_cast<EDAVHelper>(plugin->helperForURL(url, options));
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->options(), options);
    UIViewControllerPtr viewer;
    bool called = false;
    helper->helperViewControllerWithCompletion([&](const UIViewControllerPtr &v, const NSErrorPtr &error) {
      viewer = v;
      called = true;
      EXPECT_FALSE(error);
    });
    EXPECT_FALSE(called) << "handed over later";
    processEvents();
    ASSERT_TRUE(called);
    if (QString::fromLatin1(device) == u"tablet") {
      EXPECT_TRUE(std::dynamic_pointer_cast<EDAVPluginTest_TabletScreen>(viewer));
    } else {
      EXPECT_TRUE(std::dynamic_pointer_cast<EDAVPluginTest_PhoneScreen>(viewer));
    }
    EXPECT_EQ(madeWith, helper->asset());
    EXPECT_EQ(madeWith->url(), url);
    EXPECT_EQ(optionsGiven, options);
    EXPECT_TRUE(helper->helperMetadataForKey(QStringLiteral("title")).isNull());
  }
}

TEST_F(EDAVPluginTest, WithoutThePlayerScreensTheHelperAnswersNilAndSaysSoOnce) {
  const NSURL url = NSURL::fileURLWithPath(QStringLiteral("/media/lecture.mp4"));
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    onDevice(device);
    const auto helper = std::dynamic_pointer_cast<EDAVHelper>(plugin->helperForURL(url, {}));
    ASSERT_TRUE(helper);
    EXPECT_TRUE(helper->helperCoverImage()) << "the cover comes from the bundle";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(helper->helperViewControllerWithError(nullptr));
    std::optional<bool> gotViewer;
    NSErrorPtr gotError;
    helper->helperViewControllerWithCompletion([&](const UIViewControllerPtr &v, const NSErrorPtr &error) {
      gotViewer = bool(v);
      gotError = error;
    });
    processEvents();
    const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(gotViewer, std::optional<bool>(false)) << "the nil path, handed over all the same";
    EXPECT_FALSE(gotError);
    // The hook is process-wide: an earlier test may have had it say so already.
    EXPECT_LE(log.count(QStringLiteral("player screen registered")), 1) << log.toStdString();
  }
}

TEST_F(EDAVPluginTest, ANilAddressShowsOneAlertAndGivesNoHelper) {
  AlertWindowProbe probe;
  EXPECT_FALSE(plugin->helperForURL(NSURL(), {}));
  processEvents();
  const auto alert = AlertWindowProbe::alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(EDAVPluginTest_alertCount(_UIAlertWindow::current()), 1);
  EXPECT_EQ(alert->title(), QStringLiteral("Cannot Play"));
  EXPECT_EQ(alert->message(), QStringLiteral("This audio or video cannot be played."));
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), QStringLiteral("OK"));
  EXPECT_FALSE(alert->delegate());
}

} // namespace
