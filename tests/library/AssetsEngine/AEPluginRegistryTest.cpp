#include "LumoraTest.h"

#include "AssetsEngine/AEAssetEngine.h"
#include "Device/UIApplication+QVCompatibility.h"

#include "Foundation/NSThread.h"
#include "UIKit/UIViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;

namespace {

// A plug-in whose helper answers as told and records who was asked.
class AEPluginRegistryTest_Plugin : public AEPlugin {
public:
  AEPluginRegistryTest_Plugin(QString name, QString type, QStringList extensions, QStringList schemes = {})
      : name(std::move(name)), type(std::move(type)), extensions(std::move(extensions)), schemes(std::move(schemes)) {}

  struct Helper : AEHelper {
    explicit Helper(AEPluginRegistryTest_Plugin &owner) : owner(owner) {}
    UIImagePtr helperCoverImage() override { return nullptr; }
    void helperViewControllerWithCompletion(ViewControllerCompletion completion) override {
      owner.asked->push_back(owner.name);
      completion(owner.viewer, owner.viewer ? nullptr : owner.error);
    }
    QVariant helperMetadataForKey(const QString &key) override {
      return owner.metadata.contains(key) ? owner.metadata.value(key) : QVariant();
    }
    void helperDeletePersistentCache() override { owner.asked->push_back(owner.name + "-delete"); }
    AEPluginRegistryTest_Plugin &owner;
  };

  QString associatedAssetType() const override { return type; }
  QStringList supportedFileExtensions() const override { return extensions; }
  QStringList supportedUrlSchemes() const override { return schemes; }
  AEHelperPtr helperForURL(const NSURL &, const QVariantMap &) override { return std::make_shared<Helper>(*this); }
  AEHelperPtr proofingHelperForMetadata(const QVariantMap &) override { return nullptr; }
  std::optional<bool> deleteAssetAtURL(const NSURL &) override { return deletes; }

  QString name, type;
  QStringList extensions, schemes;
  UIViewControllerPtr viewer;
  NSErrorPtr error;
  QVariantMap metadata;
  std::optional<bool> deletes;
  std::shared_ptr<std::vector<QString>> asked = std::make_shared<std::vector<QString>>();
};
using AEPluginRegistryTest_PluginPtr = std::shared_ptr<AEPluginRegistryTest_Plugin>;

AEPluginRegistryTest_PluginPtr AEPluginRegistryTest_make(const QString &name, const QString &type,
                                                         const QStringList &extensions, const QStringList &schemes = {}) {
  return std::make_shared<AEPluginRegistryTest_Plugin>(name, type, extensions, schemes);
}

} // namespace

class AEPluginRegistryTest : public LumoraTest {};

TEST_F(AEPluginRegistryTest, LookupsByExtensionSchemeAndType) {
  AEPluginRegistry registry;
  const auto player = AEPluginRegistryTest_make("player", "audiovideo", {"mov", "MP3"});
  const auto reader = AEPluginRegistryTest_make("reader", "book", {}, {"reader"});
  const auto typeless = AEPluginRegistryTest_make("typeless", "", {"txt"}, {"Notes"});
  for (const auto &p : {player, reader, typeless})
    registry.registerAssetEnginePlugin(p);

  const struct {
    const char *url;
    AEPluginPtr expected;
  } cases[] = {
      {"file:///m/a.MOV", player},       // extensions are stored and looked up lower-cased
      {"file:///m/a.mp3", player},
      {"https://h/x.mov?y=1", player},   // the path's extension, not the query
      {"reader://book/42", reader},      // no extension: the scheme
      {"unknown://x", nullptr},          // no extension, unregistered scheme
      {"file:///m/a.pdf", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(registry.pluginForURL(NSURL::URLWithString(c.url)), c.expected);
  }
  EXPECT_EQ(registry.pluginForExtension("TXT"), typeless);
  EXPECT_EQ(registry.pluginForExtension(""), nullptr);
  EXPECT_EQ(registry.pluginForAssetType("audiovideo"), player);
  // Entered by type only through an extension; a plug-in without a type is not entered at all.
  EXPECT_EQ(registry.pluginForAssetType("book"), nullptr);
  EXPECT_EQ(registry.pluginForAssetType(""), nullptr);
  // A later plug-in of the same type replaces the earlier one for lookups by type only.
  const auto second = AEPluginRegistryTest_make("second", "audiovideo", {"m4a"});
  registry.registerAssetEnginePlugin(second);
  EXPECT_EQ(registry.pluginForAssetType("audiovideo"), second);
  EXPECT_EQ(registry.pluginForExtension("mov"), player);
  EXPECT_EQ(AEPluginRegistry::sharedInstance(), AEPluginRegistry::sharedInstance());
}

TEST_F(AEPluginRegistryTest, SharedExtensionsAndSchemesAggregateInRegistrationOrder) {
  AEPluginRegistry registry;
  const auto first = AEPluginRegistryTest_make("first", "a", {"mp3"}, {"media"});
  const auto second = AEPluginRegistryTest_make("second", "b", {"MP3"}, {"media"});
  const auto third = AEPluginRegistryTest_make("third", "c", {}, {"media"});
  for (const auto &p : {first, second, third})
    registry.registerAssetEnginePlugin(p);

  const auto byExtension = std::dynamic_pointer_cast<AEAggregationPlugin>(registry.pluginForExtension("Mp3"));
  ASSERT_TRUE(byExtension);
  EXPECT_EQ(byExtension->plugins(), (std::vector<AEPluginPtr>{first, second}));
  EXPECT_EQ(byExtension->supportedFileExtensions(), QStringList{"mp3"});
  EXPECT_TRUE(byExtension->associatedAssetType().isEmpty());
  const auto byScheme = std::dynamic_pointer_cast<AEAggregationPlugin>(registry.pluginForURL(NSURL::URLWithString("media://x")));
  ASSERT_TRUE(byScheme);
  EXPECT_EQ(byScheme->plugins(), (std::vector<AEPluginPtr>{first, second, third}));
  EXPECT_EQ(byScheme->supportedUrlSchemes(), QStringList{"media"});

  // The helper asks the first plug-in's helper first; metadata is the first answer there is.
  first->metadata = {{"title", QVariant()}};
  second->metadata = {{"title", "Second"}, {"artist", "Two"}};
  const auto helper = byExtension->helperForURL(NSURL::URLWithString("file:///a.mp3"), {});
  EXPECT_EQ(helper->helperMetadataForKey("title").toString(), "Second");
  EXPECT_FALSE(helper->helperMetadataForKey("none").isValid());
  helper->helperDeletePersistentCache();
  EXPECT_EQ(*first->asked, std::vector<QString>{"first-delete"});
  EXPECT_EQ(*second->asked, std::vector<QString>{"second-delete"});
  EXPECT_TRUE(helper->acknowledgeAnnotationProviderWillMergeAnnotationsWithAssetVersionMismatch(nullptr, "1", "a", {})
                  .value_or(false));
  // Deleting: the first YES ends the walk.
  EXPECT_FALSE(byScheme->deleteAssetAtURL({}).value_or(true));
  second->deletes = true;
  EXPECT_TRUE(byScheme->deleteAssetAtURL({}).value_or(false));
}

TEST_F(AEPluginRegistryTest, AggregatedViewersFallThroughOnlyOnTryNext) {
  const auto viewer = std::make_shared<UIViewController>();
  const auto tryNext = NSError::errorWithDomain(AssetEngineErrorDomain, AEAssetEngineErrorTryNextPlugin);
  const auto other = NSError::errorWithDomain(AssetEngineErrorDomain, 7);
  const struct {
    const char *name;
    NSErrorPtr firstError;
    bool secondHasViewer;
    std::vector<QString> asked;
    bool gotViewer;
    NSInteger code; // of the error delivered, 0 for none
  } cases[] = {
      {"1005 falls through", tryNext, true, {"first", "second"}, true, 0},
      {"other errors end the walk", other, true, {"first"}, false, 7},
      {"the last 1005 is delivered", tryNext, false, {"first", "second"}, false, AEAssetEngineErrorTryNextPlugin},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto first = AEPluginRegistryTest_make("first", "a", {"mp3"});
    auto second = AEPluginRegistryTest_make("second", "b", {"mp3"});
    second->asked = first->asked;
    first->error = c.firstError;
    second->viewer = c.secondHasViewer ? viewer : nullptr;
    second->error = tryNext;
    AEPluginRegistry registry;
    registry.registerAssetEnginePlugin(first);
    registry.registerAssetEnginePlugin(second);
    bool called = false, onMain = false;
    UIViewControllerPtr got;
    NSErrorPtr error;
    registry.pluginForExtension("mp3")->helperForURL({}, {})->helperViewControllerWithCompletion(
        [&](const UIViewControllerPtr &v, const NSErrorPtr &e) {
          called = true;
          onMain = NSThread::isMainThread();
          got = v;
          error = e;
        });
    EXPECT_FALSE(called); // delivered on the main queue, later
    ASSERT_TRUE(runUntil([&] { return called; }, 0));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(*first->asked, c.asked);
    EXPECT_EQ(got != nullptr, c.gotViewer);
    EXPECT_EQ(error ? error->code() : 0, c.code);
  }
  // With no plug-in at all: 1006.
  NSErrorPtr error;
  bool called = false;
  AEAggregationhelper({}, {}, {}).helperViewControllerWithCompletion([&](const UIViewControllerPtr &, const NSErrorPtr &e) {
    called = true;
    error = e;
  });
  ASSERT_TRUE(runUntil([&] { return called; }, 0));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), AssetEngineErrorDomain);
  EXPECT_EQ(error->code(), AEAssetEngineErrorNoViewer);
}

TEST_F(AEPluginRegistryTest, CacheFoldersStayInsideAssetInfo) {
  const QString root = QDir(QV::applicationCacheDirectory()).filePath("AssetInfo");
  const struct {
    const char *type;
    const char *id;
    const char *expected; // under AssetInfo; null: refused
  } cases[] = {
      {"audiovideo", "ABC123", "audiovideo/AB/ABC123"},
      {"audiovideo", "Z", "audiovideo/AE/Z"},
      {"audiovideo", "", nullptr},
      {"", "ABC", nullptr},
      {"..", "ABC", nullptr},
      {"audiovideo", "..", nullptr},
      {"audiovideo", "../../x", nullptr},
      {"a/b", "ABC", nullptr},
      {"audiovideo", ".x", "audiovideo/.x/.x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + "|" + c.id);
    const QString path = AEAssetEngine::cachePathForAssetType(c.type, c.id);
    if (!c.expected) {
      EXPECT_TRUE(path.isEmpty());
      continue;
    }
    EXPECT_EQ(path, QDir(root).filePath(c.expected));
    EXPECT_TRUE(QFileInfo(path).isDir());
  }
  EXPECT_EQ(AEAssetEngine::cachePathForAssetID("Q"), QDir(root).filePath("AE/AE/Q"));
  // A file in the way: reported, no path.
  ASSERT_TRUE(QDir().mkpath(QDir(root).filePath("blocked")));
  QFile blocker(QDir(root).filePath("blocked/XY"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_TRUE(AEAssetEngine::cachePathForAssetType("blocked", "XYZ").isEmpty());
  EXPECT_TRUE(AEAsset("audiovideo", "A1", NSURL::URLWithString("file:///a.mov")).description().endsWith(
      ", assetType=audiovideo, assetID=A1, url=file:///a.mov"));
}
