// The device's videos as items: the media library's videos at creation, the photo library's on
// request, and a movie saved into the saved photos, its file removed only once written.

#include "LumoraTest.h"
#include "TestFiles.h"
#include "TestPhotoLibrary.h"

#include "Controllers/Teacher/Media/EDVideoLibrary.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <QFile>

using namespace lumora::test;

namespace {
class EDVideoLibraryTest : public LumoraTest {};
} // namespace

// Only videos of the media library become items, each titled by its URL's file part with the
// placeholder picture; an empty device gives an empty list. The photo library's videos are
// added on request, after the media library's.
TEST_F(EDVideoLibraryTest, VideosOfBothLibraries) {
  EXPECT_TRUE(std::make_shared<EDVideoLibrary>()->assetItems().empty());

  const QString clip = dataDir() + "/tmp/lecture.mov", song = dataDir() + "/tmp/song.m4a";
  writeTestFile(clip, movieIndexOnly());
  writeTestFile(song, "sound");
  const auto media = MPMediaLibrary::defaultMediaLibrary();
  ASSERT_NE(media->importItem(clip, {{MPMediaItemPropertyMediaType, 256}, {MPMediaItemPropertyTitle, "Lecture"}}), 0u);
  ASSERT_NE(media->importItem(song, {{MPMediaItemPropertyMediaType, 1}, {MPMediaItemPropertyTitle, "Song"}}), 0u);
  writeAsset("100APPLE/IMG_0001.MOV", movieIndexOnly());
  writeAsset("100APPLE/IMG_0002.JPG", photoJPEG(300, 300));

  const auto library = std::make_shared<EDVideoLibrary>();
  ASSERT_EQ(library->assetItems().size(), 1u);
  const auto item = library->assetItems().front();
  EXPECT_TRUE(item->assetURL().absoluteString().startsWith("ipod-library://item/item.mov"));
  EXPECT_EQ(item->title(), "item.mov");
  EXPECT_TRUE(item->thumbnail()) << "the placeholder";
  EXPECT_TRUE(item->videoAsset());
  EXPECT_TRUE(item->imageGenerator());
  EXPECT_FALSE(item->finishedExport());

  bool done = false;
  std::vector<EDAssetItemPtr> listed;
  library->buildAssetLibrary([&](const std::vector<EDAssetItemPtr> &items, const QVariant &unused) {
    listed = items;
    EXPECT_FALSE(unused.isValid());
    done = true;
  });
  // Video durations come from the media engine, at the machine's pace.
  ASSERT_TRUE(runUntil([&] { return done; }, 0));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]->title(), "IMG_0001.MOV");
}

// A written movie's file goes; a failed write keeps it; a file outside the application's folders
// stays even when written.
TEST_F(EDVideoLibraryTest, SavingAMovie) {
  QTemporaryDir outside;
  const struct {
    const char *name;
    QString path;
    QByteArray bytes;
    bool saved, removed;
  } cases[] = {
      {"a movie", dataDir() + "/tmp/new.mov", movieIndexOnly(), true, true},
      {"no movie", dataDir() + "/tmp/broken.mov", "no movie", false, false},
      {"outside", outside.path() + "/other.mov", movieIndexOnly(), true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeTestFile(c.path, c.bytes);
    bool done = false;
    NSErrorPtr error;
    EXPECT_TRUE(EDVideoLibrary::saveMovieAtPathToAssetLibrary(NSURL::fileURLWithPath(c.path), [&](const NSErrorPtr &e) {
      error = e;
      done = true;
    }));
    EXPECT_FALSE(done) << "later, on the main queue";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(error == nullptr, c.saved);
    EXPECT_EQ(QFile::exists(c.path), !c.removed);
  }
}
