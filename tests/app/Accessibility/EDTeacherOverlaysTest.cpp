// The teacher screens' rows and views as the screen reader meets them: the buttons the rows name
// (made before or after the overlays came), the dashboard's counts, the outline row's grip, the
// info page's add row, the materials filter, and the media picker's grid with and without the
// photos framework.

#include "FakeMediaBackend.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "SpokenGolden.h"
#include "TestPhotoLibrary.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/EDTeacherOverlays.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Controllers/Teacher/EDDashboardCourseCell.h"
#include "Controllers/Teacher/EDDashboardRows.h"
#include "Controllers/Teacher/EDTeacherAvatarButton.h"
#include "Controllers/Teacher/Info/EDInfoOutlineEditorCell.h"
#include "Controllers/Teacher/Info/EDTeacherInfoPageViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"
#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorAssignmentCell.h"
#include "Controllers/Teacher/Posts/EDPostReorderCell.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Services/FrameworkBundles.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QDateTime>
#include <QFile>

using namespace lumora::test;

namespace {

class EDTeacherOverlaysTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    ED::testing::resetPhotosFrameworkLoad();
    platform::setVoiceOverRunning(true);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    ED::setAccessibilityStringLookup({});
    platform::setVoiceOverRunning(false);
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    ED::testing::resetPhotosFrameworkLoad();
    LumoraTest::TearDown();
  }
  void install() {
    EDAccessibilityInstallSafeCategories();
    advance(1.1);
  }

  UIWindowPtr window;
};

// The rows the teacher screens make, each with the subview an overlay names.
struct TeacherRows {
  std::shared_ptr<EDCoursesSearchTableViewCell> search = EDCoursesSearchTableViewCell::make(QStringLiteral("Search"));
  std::shared_ptr<EDPostReorderCell> reorder =
      std::make_shared<EDPostReorderCell>(UITableViewCellStyleDefault, EDPostReorderCell::kReuseIdentifier);
  EDPostEditorAssignmentCellPtr assignment = EDPostEditorAssignmentCell::make();
  std::shared_ptr<EDInfoOutlineEditorCell> outline =
      std::make_shared<EDInfoOutlineEditorCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
  EDDashboardCourseCellPtr course = EDDashboardCourseCell::make(QStringLiteral("CourseCell"));

  TeacherRows() {
    // Both rows build their views on first use.
    (void)reorder->deleteButton();
    (void)outline->grabberImageView();
    outline->outlineNumberLabel()->setText(QStringLiteral("2."));
    outline->setName(QStringLiteral("Cells and tissues"));
    course->studentCountButton()->setText(QStringLiteral("24"));
    course->studentCountButton()->setNotificationCount(3);
    course->postCountButton()->setText(QStringLiteral("7"));
    course->materialCountButton()->setText(QStringLiteral("0"));
    course->discussionsCountButton()->setText(QStringLiteral("1"));
    course->discussionsCountButton()->setNotificationCount(1);
  }
  void load() {
    for (const UIViewPtr &row : std::initializer_list<UIViewPtr>{search, reorder, assignment, outline, course})
      row->_accessibilityLoadAccessibilityInformation();
  }
  QStringList spoken() const {
    const auto grip = outline->grabberImageView();
    return {search->searchButton()->accessibilityLabel(),
            reorder->deleteButton()->accessibilityLabel(),
            assignment->deleteButton()->accessibilityLabel(),
            grip->accessibilityLabel(),
            QString::number(grip->isAccessibilityElement() ? grip->accessibilityTraits() : ~0ULL),
            course->studentCountButton()->accessibilityLabel(),
            course->postCountButton()->accessibilityLabel(),
            course->materialCountButton()->accessibilityLabel(),
            course->discussionsCountButton()->accessibilityLabel()};
  }
};

} // namespace

// A row made after the overlays came is named at once; one made before is named when the reader
// first loads it. Delete buttons speak the plain text "delete", not a table's.
TEST_F(EDTeacherOverlaysTest, RowsNameTheirButtonsWhetherMadeBeforeOrAfterTheOverlays) {
  TeacherRows before;
  EXPECT_TRUE(before.search->searchButton()->accessibilityLabel().isEmpty());
  install();
  TeacherRows after;
  const QStringList expected{QStringLiteral("Search"),
                             QStringLiteral("delete"),
                             QStringLiteral("delete"),
                             QStringLiteral("Reorder 2. Cells and tissues"),
                             QString::number(UIAccessibilityTraitButton),
                             QStringLiteral("Students: 24, 3 new"),
                             QStringLiteral("Posts: 7"),
                             QStringLiteral("Materials: 0"),
                             QStringLiteral("Discussions: 1, 1 new")};
  EXPECT_EQ(after.spoken(), expected);
  before.load();
  EXPECT_EQ(before.spoken(), expected);

  // The grip carries its row without keeping it.
  std::weak_ptr<EDInfoOutlineEditorCell> gone = after.outline;
  const auto grip = after.outline->grabberImageView();
  after.outline.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(grip->accessibilityLabel().isEmpty());
}

// Without its format text a count button still speaks its count and its new items.
TEST_F(EDTeacherOverlaysTest, ACountButtonWithoutItsFormatSpeaksTheCountAlone) {
  ED::setAccessibilityStringLookup(
      [](const QString &key) { return key.startsWith(QStringLiteral("dashboard.")) ? QString() : key; });
  install();
  TeacherRows rows;
  EXPECT_EQ(rows.course->studentCountButton()->accessibilityLabel(), QStringLiteral("24, 3 new"));
  EXPECT_EQ(rows.course->postCountButton()->accessibilityLabel(), QStringLiteral("7"));
}

TEST_F(EDTeacherOverlaysTest, TheAvatarInfoPageAndFilterAreNamed) {
  install();
  const auto avatar = EDTeacherAvatarButton::make(CGRectZero, 2, QStringLiteral("Ada Park"));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->accessibilityLabel(), QStringLiteral("Account"));

  // The add row reads as one element by its title.
  const auto pages = std::make_shared<EDTeacherInfoPageViewController>();
  const auto add = pages->addPageView();
  ASSERT_TRUE(add);
  EXPECT_TRUE(add->isAccessibilityElement());
  QString title;
  for (const auto &subview : add->subviews())
    if (const auto label = std::dynamic_pointer_cast<UILabel>(subview)) title = label->text();
  ASSERT_FALSE(title.isEmpty());
  EXPECT_EQ(add->accessibilityLabel(), title);

  const auto materials = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(true);
  materials->updateMaterialCount();
  EXPECT_EQ(materials->filterButton()->accessibilityIdentifier(), QStringLiteral("FilterButton"));
}

namespace {

// The picker's grid over an album of two photos and a video, written at fixed times so that the
// spoken dates hold.
class EDTeacherOverlaysPickerTest : public EDTeacherOverlaysTest {
protected:
  void SetUp() override {
    EDTeacherOverlaysTest::SetUp();
    const QDateTime stamp(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    const struct {
      const char *path;
      QByteArray bytes;
      int minutes;
    } files[] = {{"100APPLE/IMG_0001.JPG", photoJPEG(64, 48), 0},
                 {"100APPLE/IMG_0002.MOV", movieIndexOnly(), 5},
                 {"100APPLE/IMG_0003.JPG", photoJPEG(48, 64), 10}};
    for (const auto &f : files) {
      writeAsset(QString::fromLatin1(f.path), f.bytes);
      QFile file(ALAssetsLibrary::assetsDirectory() + QLatin1Char('/') + QString::fromLatin1(f.path));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(stamp.addSecs(60 * f.minutes), QFileDevice::FileModificationTime));
    }
    media->addMedia(NSURL::fileURLWithPath(ALAssetsLibrary::assetsDirectory() + "/100APPLE/IMG_0002.MOV"),
                    FakeMediaBackend::video(65, {64, 48}, QColor(200, 200, 40)));
  }

  // The album's grid on screen, its assets read.
  std::shared_ptr<EDMediaAssetPickerViewController> showGrid(const char *device) {
    useDevice(QString::fromLatin1(device));
    ALAssetsGroupPtr album;
    bool ended = false;
    ALAssetsLibrary().enumerateGroupsWithTypes(
        ALAssetsGroupAll,
        [&](const ALAssetsGroupPtr &group, bool *) {
          if (!group)
            ended = true;
          else if (!album)
            album = group;
        },
        [&](const NSErrorPtr &) { ended = true; });
    if (!runUntil([&] { return ended; }, 0) || !album) return nullptr;
    auto grid = std::make_shared<EDMediaAssetPickerViewController>(album);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(std::make_shared<UINavigationController>(grid));
    window->makeKeyAndVisible();
    for (int turn = 0; turn < 2; ++turn) {
      advance(1);
      window->layoutIfNeeded();
    }
    EXPECT_EQ(grid->assets().size(), 3u);
    return grid->assets().size() == 3 ? grid : nullptr;
  }
  UICollectionViewCellPtr cellAt(const std::shared_ptr<EDMediaAssetPickerViewController> &grid, NSInteger item) {
    return grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(item, 0));
  }

  ScopedFake<FakeMediaBackend> media;
};

} // namespace

// Each cell is an image element speaking its photo or video with the date, a video its length.
TEST_F(EDTeacherOverlaysPickerTest, GridCellsSpeakTheirPhotoOrVideo) {
  install();
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    const auto grid = showGrid(device);
    ASSERT_TRUE(grid);
    const auto inspector = UIAccessibilityInspector::start();
    expectSpokenGolden(
        *inspector, window,
        fixturePath(QStringLiteral("accessibility/teacher-picker-grid-%1.txt").arg(QLatin1String(device))));
    const auto video = cellAt(grid, 1);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->accessibilityTraits(), UIAccessibilityTraitImage);
    EXPECT_EQ(video->accessibilityValue(), QStringLiteral("1 minute, 5 seconds"));
    window->setRootViewController(nullptr);
  }
}

// A cell outside any grid's list has no asset to speak and says so nowhere; it stays an image.
TEST_F(EDTeacherOverlaysPickerTest, ACellOutsideTheListSpeaksNothing) {
  install();
  const auto loose = std::make_shared<EDMediaAssetPickerCell>(CGRectMake(0, 0, 80, 80));
  loose->setImage(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loose->isAccessibilityElement());
  EXPECT_EQ(loose->accessibilityTraits(), UIAccessibilityTraitImage);
  EXPECT_TRUE(loose->accessibilityLabel().isNull());
  EXPECT_TRUE(loose->accessibilityValue().isNull());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// A grid of three cells over a list of two entries: a photo, then something that is no asset.
class EDTeacherOverlaysShortList : public NSObject, public UICollectionViewDataSource {
public:
  QVariantList entries;
  NSInteger numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) override { return 3; }
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &grid, const NSIndexPath &path) override {
    auto cell = std::static_pointer_cast<EDMediaAssetPickerCell>(
        grid->dequeueReusableCellWithReuseIdentifierForIndexPath(EDMediaAssetPickerCell::kReuseIdentifier, path));
    cell->setImage(nullptr);
    return cell;
  }
};

} // namespace

NS_READABLE_KEYS(EDTeacherOverlaysShortList, {"assets", [](const EDTeacherOverlaysShortList &o) { return o.entries; }});

// Only a row inside the list that holds an asset speaks; the others are silent images, with no
// error logged.
TEST_F(EDTeacherOverlaysPickerTest, RowsPastTheListOrWithoutAnAssetSpeakNothing) {
  install();
  const auto photo = ALAssetsLibrary::assetAtURL(ALAssetsLibrary::assetURLForPath("100APPLE/IMG_0001.JPG"));
  ASSERT_TRUE(photo);
  const auto source = std::make_shared<EDTeacherOverlaysShortList>();
  source->entries = {QVariant::fromValue(photo), QStringLiteral("not an asset")};
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(80, 80));
  const auto grid = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 200), layout);
  grid->registerClassForCellWithReuseIdentifier<EDMediaAssetPickerCell>(EDMediaAssetPickerCell::kReuseIdentifier);
  grid->setDataSource(source);
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  window->addSubview(grid);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  testing::internal::CaptureStderr();
  QStringList labels;
  for (NSInteger item = 0; item < 3; ++item) {
    const auto cell = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItemInSection(item, 0));
    ASSERT_TRUE(cell) << item;
    EXPECT_EQ(cell->accessibilityTraits(), UIAccessibilityTraitImage);
    labels << (cell->accessibilityLabel().isNull() ? QStringLiteral("-") : cell->accessibilityLabel());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(labels.size(), 3);
  EXPECT_TRUE(labels[0].startsWith(QStringLiteral("Photo, "))) << labels[0].toStdString();
  EXPECT_EQ(labels.mid(1), (QStringList{"-", "-"}));
}

// Without the photos framework the load is logged once and the cells are still image elements,
// without label or value.
TEST_F(EDTeacherOverlaysPickerTest, WithoutThePhotosFrameworkCellsAreSilentImages) {
  writeDeviceSettings({{kFrameworksUnavailableSetting, QStringList{QStringLiteral("Photos.framework")}}});
  install();
  testing::internal::CaptureStderr();
  const auto grid = showGrid("tablet");
  ASSERT_TRUE(grid);
  for (NSInteger item = 0; item < 3; ++item) {
    const auto cell = cellAt(grid, item);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isAccessibilityElement());
    EXPECT_EQ(cell->accessibilityTraits(), UIAccessibilityTraitImage);
    EXPECT_TRUE(cell->accessibilityLabel().isNull());
    EXPECT_TRUE(cell->accessibilityValue().isNull());
  }
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_EQ(log.count(QStringLiteral("Error loading Photos framework for accessibility: ")), 1) << log.toStdString();
}
