#include "LumoraTest.h"

#include "AssetsLibrary/ALAssetsLibrary.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

bool ALAssetsLibraryTest_writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class ALAssetsLibraryTest : public LumoraTest {
protected:
  ALAssetPtr lookUp(const NSURL &url) {
    bool answered = false;
    ALAssetPtr found;
    ALAssetsLibrary().assetForURL(
        url,
        [&](const ALAssetPtr &asset) {
          found = asset;
          answered = true;
        },
        [&](const NSErrorPtr &) { answered = true; });
    EXPECT_FALSE(answered) << "answered inside the call";
    EXPECT_TRUE(runUntil([&] { return answered; }));
    return found;
  }
};

// Only files inside the photo folder answer; a path out of it, by ".." or a link, answers none.
TEST_F(ALAssetsLibraryTest, AssetsAreTheFilesOfThePhotoFolderOnly) {
  const QString folder = ALAssetsLibrary::assetsDirectory();
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(folder + "/100PHOTO/IMG 0001.JPG", "0123456789"));
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(dataDir() + "/Documents/secret.txt", "secret"));
  ASSERT_TRUE(QFile::link(dataDir() + "/Documents/secret.txt", folder + "/100PHOTO/LINK.JPG"));
  struct Case {
    const char *name;
    NSURL url;
    bool found;
  } cases[] = {
      {"by its path", ALAssetsLibrary::assetURLForPath("100PHOTO/IMG 0001.JPG"), true},
      {"missing", ALAssetsLibrary::assetURLForPath("100PHOTO/IMG_0002.JPG"), false},
      {"a folder", ALAssetsLibrary::assetURLForPath("100PHOTO"), false},
      {"dot-dot", NSURL::URLWithString("assets-library://asset/100PHOTO/%2E%2E/%2E%2E/Documents/secret.txt"), false},
      {"a link out", ALAssetsLibrary::assetURLForPath("100PHOTO/LINK.JPG"), false},
      {"another scheme", NSURL::URLWithString("file://asset/100PHOTO/IMG%200001.JPG"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ALAssetPtr asset = lookUp(c.url);
    EXPECT_EQ(asset != nullptr, c.found);
    if (!asset) continue;
    const auto representation = asset->defaultRepresentation();
    EXPECT_EQ(representation->filename(), "IMG 0001.JPG");
    EXPECT_EQ(representation->size(), 10);
    char buffer[8] = {};
    NSErrorPtr error;
    EXPECT_EQ(representation->getBytes(buffer, 6, 8, &error), 4u);
    EXPECT_EQ(QByteArray(buffer, 4), "6789");
    EXPECT_EQ(representation->getBytes(buffer, 10, 8, &error), 0u);
    EXPECT_EQ(error, nullptr);
  }
}

// A file that goes away after it was found is a read error, not an empty read.
TEST_F(ALAssetsLibraryTest, AVanishedFileIsAReadError) {
  const QString path = ALAssetsLibrary::assetsDirectory() + "/100PHOTO/GONE.MOV";
  ASSERT_TRUE(ALAssetsLibraryTest_writeFile(path, "0123456789"));
  const ALAssetPtr asset = lookUp(ALAssetsLibrary::assetURLForPath("100PHOTO/GONE.MOV"));
  ASSERT_TRUE(asset);
  ASSERT_TRUE(QFile::remove(path));
  char buffer[4];
  NSErrorPtr error;
  EXPECT_EQ(asset->defaultRepresentation()->getBytes(buffer, 0, 4, &error), 0u);
  EXPECT_NE(error, nullptr);
}
