// The audio/video note row follows its material's download as it goes, not at its next layout.

#include "../Notes/NotesStoreFixture.h"

#include "Controllers/Notes/EDNoteCellData.h"
#include "Controllers/Player/EDAVNoteCell.h"

#include "Foundation/NSNotificationCenter.h"
#include "Sync/EDMaterialDownloader.h"
#include "SystemConfiguration/SCNetworkReachability.h"

using namespace lumora::test;

namespace {

class EDAVNoteCellDownloadTest : public NotesStoreTest {
protected:
  void TearDown() override {
    platform::setNetworkStatus(2);
    NotesStoreTest::TearDown();
  }
  std::shared_ptr<EDAVNoteCell> shown(const AEAnnotationPtr &a) {
    auto cell = EDTableViewCell::make<EDAVNoteCell>();
    auto data = std::make_shared<EDNoteCellData>(a, 0);
    data->setCourse(course);
    cell->setData(data);
    cell->setFrame(CGRectMake(0, 0, 375, 120));
    cell->layoutSubviews();
    return cell;
  }
  AEAnnotationPtr avNote(const QString &assetID) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(assetID, kAEAnnotationCreatorIdentifierLumoraAV, {}, store);
    a->setAVTimeStamp(12);
    NSErrorPtr error;
    EXPECT_TRUE(store->save(&error));
    return a;
  }
  void downloadUpdated(const QString &materialID) {
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialDownloadDidUpdateNotification, {},
                                                                {{QStringLiteral("materialID"), materialID}});
    advance(0);
  }
};

TEST_F(EDAVNoteCellDownloadTest, TheLinkFollowsTheDownloadWhenItEnds) {
  video->setMaterialID(QStringLiteral("m-video"));
  audio->setMaterialID(QStringLiteral("m-audio"));
  video->setDownloadURL(QStringLiteral("https://example.test/v.m4v"));
  video->setDownloadState(EDMaterialDownloading);
  save();
  const auto cell = shown(avNote(QStringLiteral("video-1")));
  ASSERT_EQ(cell->paginetLink()->currentTitle(), QStringLiteral("Downloading"));

  video->setDownloadState(EDMaterialDownloaded);
  save();
  downloadUpdated(QStringLiteral("m-audio"));
  EXPECT_EQ(cell->paginetLink()->currentTitle(), QStringLiteral("Downloading")) << "another material's download";
  downloadUpdated(QStringLiteral("m-video"));
  EXPECT_EQ(cell->paginetLink()->currentTitle(), QString()) << "a downloaded material has no link";
  EXPECT_TRUE(cell->paginetLink()->isHidden());

  // Refilled with another note, the row no longer follows the first material.
  cell->setData(std::make_shared<EDNoteCellData>(avNote(QStringLiteral("audio-1")), 0));
  cell->layoutSubviews();
  video->setDownloadState(EDMaterialNotDownloaded);
  save();
  cell->paginetLink()->setTitleForState(QStringLiteral("stale"), UIControlStateNormal);
  downloadUpdated(QStringLiteral("m-video"));
  EXPECT_EQ(cell->paginetLink()->currentTitle(), QStringLiteral("stale"));
}

} // namespace
