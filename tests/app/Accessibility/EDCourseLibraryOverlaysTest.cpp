// The overlays of the UI kit, the course library and materials as the screen reader meets them:
// what rows, badges, buttons and tables say, and what a finished download announces.

#include "../Sync/EDMaterialDownloaderFixture.h"

#include "Accessibility/EDAccessibilityLocalizedString.h"
#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Accessibility/QVAccessibilityUtilities.h"
#include "Controllers/Courses/EDLegacyMaterialTableHeaderView.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialInfoView.h"
#include "Controllers/Courses/EDMaterialTableFooter.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMetadataView.h"
#include "Controllers/Courses/EDRadialProgress.h"
#include "Controllers/Library/EDCourseShelfCell.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDTableSectionHeaderView.h"
#include "Shell/Tables/EDTableView.h"
#include "Shell/Views/EDBackgroundedLabel.h"
#include "Shell/Views/EDDateView.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextView.h"

using namespace lumora::test;

namespace {

// Texts as their keys, so that each case says which text it speaks.
QString keyed(const QString &key) { return QStringLiteral("<%1>").arg(key); }

} // namespace

// Gives each test a saved course with one video and one document, the overlays freshly installed,
// the screen reader on and an inspector that records what is posted. Spoken texts are their keys
// in angle brackets, except where a test drops the lookup.
class EDCourseLibraryOverlaysTest : public MaterialDownloaderTest {
protected:
  // The order matters: the base sets up what the course and materials are made from, and overlays
  // left from earlier are reset before the install, since a reset afterwards would take the new
  // ones away again.
  void SetUp() override {
    MaterialDownloaderTest::SetUp();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    ED::setAccessibilityStringLookup(keyed);
    EDAccessibilityInstallSafeCategories();
    platform::setVoiceOverRunning(true);
    inspector = UIAccessibilityInspector::start();
    course = enhancedCourse(QStringLiteral("c1"));
    video = std::dynamic_pointer_cast<EDMaterialAV>(material(QStringLiteral("video"), course, QStringLiteral("v")));
    video->setTitle(QStringLiteral("Lenses"));
    // 3725 s is 1 h 2 min 5 s, the same length as the "1:02:05" of the metadata case.
    video->setDuration(3725);
    // With this value a row starts with "<partially.played>" as long as its unwatched image shows.
    video->setViewed(1);
    pdf = material(QStringLiteral("document"), course, QStringLiteral("pdf"));
    pdf->setTitle(QStringLiteral("Reader"));
    save();
  }
  // The inspector goes first and so hears nothing of the teardown. Advancing 2 s lets delayed
  // work, such as the layout notice a second after a finished download, run while the overlays are
  // still in place. The base goes last, as it came first.
  void TearDown() override {
    inspector.reset();
    advance(2);
    platform::setVoiceOverRunning(false);
    ED::setAccessibilityStringLookup({});
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    EDRootViewController::setSharedInstance(nullptr);
    MaterialDownloaderTest::TearDown();
  }
  // Keeps the order of posting and passes over other notifications, such as layout changes, so
  // tests can compare the whole list.
  QStringList announcements() const {
    QStringList texts;
    for (const auto &n : inspector->notifications())
      if (n.notification == UIAccessibilityAnnouncementNotification) texts << n.text;
    return texts;
  }
  std::shared_ptr<UIAccessibilityInspector> inspector;
  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterialAV> video;
  std::shared_ptr<EDMaterial> pdf;
};

TEST_F(EDCourseLibraryOverlaysTest, BadgesSpeakTheirCountOrNothing) {
  // A null label means that nothing is spoken. The count "1" picks the singular key and "12" the
  // plural one. The tagged badge still has its label but is not an element: the tag takes it out
  // of the reader's path without silencing it for a row that reads it.
  const struct {
    const char *count;
    const char *tag;
    const char *label;
    bool element;
  } cases[] = {
      {"1", nullptr, "<new.item>", true},
      {"12", nullptr, "<new.items>", true},
      {"", nullptr, nullptr, false},
      {"3", "IgnoreLabel", "<new.items>", false},
  };
  for (const auto &c : cases) {
    auto badge = EDBackgroundedLabel::viewWithFrame(CGRectMake(0, 0, 30, 20));
    badge->setText(QString::fromUtf8(c.count));
    if (c.tag) QV::qvaxSetIdentification(*badge, QString::fromUtf8(c.tag));
    EXPECT_EQ(badge->accessibilityLabel(), c.label ? QString::fromUtf8(c.label) : QString()) << c.count;
    EXPECT_EQ(badge->isAccessibilityElement(), c.element) << c.count;
  }
  // The table's wording fills in the count.
  ED::setAccessibilityStringLookup({});
  // The keyed texts carry no number, so the count can only be seen with the lookup dropped. The
  // check asks for the number alone and leaves the wording around it free.
  auto badge = EDBackgroundedLabel::viewWithFrame(CGRectMake(0, 0, 30, 20));
  badge->setText(QStringLiteral("12"));
  EXPECT_TRUE(badge->accessibilityLabel().contains(QStringLiteral("12"))) << badge->accessibilityLabel().toStdString();

  // Reading a bookshelf cell makes no badge on a course without one.
  auto cell = EDCourseShelfCell::make(CGRectMake(0, 0, 136, 180));
  EDCourseShelfCell::Values values;
  values.longName = QStringLiteral("Optics");
  cell->setData(values);
  // This reading has to come before the badge check, because it is the step that could bring a
  // badge into being.
  EXPECT_TRUE(cell->accessibilityLabel().contains(QStringLiteral("Optics")));
  EXPECT_FALSE(cell->existingBadgeLabel());
}

TEST_F(EDCourseLibraryOverlaysTest, KitViewsSpeakForTheirParts) {
  // A check button without an assignment around it speaks its state alone.
  auto check = UIButton::buttonWithType(UIButtonTypeCustom);
  // The identifier is what sets this button apart: the filter button below is made in the same way
  // and differs only by its own identifier.
  check->setAccessibilityIdentifier(QStringLiteral("CheckButton"));
  EXPECT_EQ(check->accessibilityLabel(), QStringLiteral("<unchecked>"));
  check->setSelected(true);
  EXPECT_EQ(check->accessibilityLabel(), QStringLiteral("<checked>"));
  // An exact match: the selected button gets no further trait, as "<checked>" already says its
  // state.
  EXPECT_EQ(check->accessibilityTraits(), UIAccessibilityTraitButton);

  // A filter button without a label is hidden from the reader.
  auto filter = UIButton::buttonWithType(UIButtonTypeCustom);
  filter->setAccessibilityIdentifier(QStringLiteral("FilterButton"));
  EXPECT_FALSE(filter->isAccessibilityElement());
  filter->setAccessibilityLabel(QStringLiteral("Filter"));
  EXPECT_TRUE(filter->isAccessibilityElement());

  // A settings label speaks for its switch; without the switch it says nothing of one.
  auto row = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
  auto label = std::make_shared<UILabel>(CGRectMake(10, 0, 200, 44));
  label->setText(QStringLiteral("Subscribe"));
  label->setAccessibilityIdentifier(QStringLiteral("SubscriptionLabel"));
  row->addSubview(label);
  // Asked before the switch joins the row, the label has no value and no trait. The same label
  // answers differently once the switch is there, so the switch is looked for at each reading.
  EXPECT_EQ(label->accessibilityValue(), QString());
  EXPECT_EQ(label->accessibilityTraits(), UIAccessibilityTraitNone);
  auto toggle = std::make_shared<UISwitch>(CGRectMake(250, 6, 51, 31));
  toggle->setAccessibilityIdentifier(QStringLiteral("SubscriptionSwitch"));
  toggle->setOn(true);
  row->addSubview(toggle);
  EXPECT_EQ(label->accessibilityValue(), toggle->accessibilityValue());
  EXPECT_EQ(label->accessibilityTraits(), toggle->accessibilityTraits());
  // Sharing the activation point makes a double tap on the label land on the switch.
  EXPECT_EQ(label->accessibilityActivationPoint(), toggle->accessibilityActivationPoint());

  // A settings row's button says its switch's state.
  auto cellButton = EDCellButton::buttonWithFrame(CGRectMake(0, 0, 320, 44));
  auto rowSwitch = std::make_shared<UISwitch>(CGRectZero);
  cellButton->setCustomRightView(rowSwitch);
  // The value follows the switch itself: turning it on below changes the answer with no further
  // call on the button.
  EXPECT_EQ(cellButton->accessibilityValue(), QStringLiteral("<cell.button.off>"));
  rowSwitch->setOn(true);
  EXPECT_EQ(cellButton->accessibilityValue(), QStringLiteral("<cell.button.on>"));

  // A date inside a table row is read with the row, alone it is an element.
  auto date = std::make_shared<EDDateView>(CGRectMake(0, 0, 80, 40));
  EXPECT_TRUE(date->isAccessibilityElement());
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("r"));
  // The date goes into the content view, not straight into the cell, so the row has to be found
  // further up than the direct superview.
  cell->contentView()->addSubview(date);
  EXPECT_FALSE(date->isAccessibilityElement());

  auto header = EDTableSectionHeaderView::make(CGRectMake(0, 0, 320, 22));
  header->label()->setText(QStringLiteral("This week"));
  EXPECT_TRUE(header->isAccessibilityElement());
  EXPECT_EQ(header->accessibilityLabel(), QStringLiteral("This week"));
}

TEST_F(EDCourseLibraryOverlaysTest, AnEmptyTableIsOneElementAndSaysWhenItsContentComes) {
  auto table = EDTableView::make(CGRectMake(0, 0, 320, 480));
  auto empty = std::make_shared<UILabel>(CGRectMake(0, 0, 320, 40));
  empty->setText(QStringLiteral("Nothing here"));
  table->setEmptyContentView(empty);
  // Brings the empty view into sight; the assertion after it makes sure of that, since the element
  // answers below hold for a table that shows it.
  table->updateNoContentVisibility();
  ASSERT_FALSE(empty->isHidden());
  // The table must not be an element itself, or the reader would stop at it and never reach the
  // view inside.
  EXPECT_FALSE(table->isAccessibilityElement());
  EXPECT_EQ(table->accessibilityElementCount(), 1);
  // Index 5 lies past the count of 1 and still gives the empty view, and a null element is found
  // at 0. Neither call fails on an argument that fits no element.
  EXPECT_EQ(table->accessibilityElementAtIndex(5), UIAccessibilityPtr(empty));
  EXPECT_EQ(table->indexOfAccessibilityElement(nullptr), 0);

  const auto before = inspector->notifications().size();
  empty->setHidden(true);
  table->updateNoContentVisibility();
  // Makes sure that something new was posted, so that back() is not a notification from before the
  // change.
  ASSERT_GT(inspector->notifications().size(), before);
  EXPECT_EQ(inspector->notifications().back().notification, UIAccessibilityLayoutChangedNotification);
}

TEST_F(EDCourseLibraryOverlaysTest, TextViewsScrollBackToTheirTopOnce) {
  auto text = std::make_shared<UITextView>(CGRectMake(0, 0, 320, 200));
  // Long enough to run past the view's 200 points, so that an offset of 120 is a real scroll
  // position.
  text->setText(QString(2000, QLatin1Char('x')));
  text->setContentOffset({0, 120});
  // The frame asked for lies at 400, yet the view goes to 0: the answer to a scroll request is the
  // top, not the frame. True means that it moved. The second call finds it at the top already and
  // returns false, which leaves the request to others.
  EXPECT_TRUE(text->_accessibilityScrollToFrameForView(CGRectMake(0, 400, 10, 10), nullptr));
  EXPECT_EQ(text->contentOffset().y, 0);
  EXPECT_FALSE(text->_accessibilityScrollToFrameForView(CGRectMake(0, 400, 10, 10), nullptr));
}

TEST_F(EDCourseLibraryOverlaysTest, AMaterialRowSpeaksItsStateKindAndDuration) {
  auto row = EDTableViewCell::make<EDMaterialCell>();
  row->setData(EDMaterialCellData::cellDataWithMaterial(video));
  row->layoutSubviews();
  // Set by hand after the layout, so the case does not rest on what the row chose for this
  // material. The state text follows this image: hiding it below takes the text away though the
  // material is unchanged.
  row->unwatchedImageView()->setHidden(false);
  const QString label = row->accessibilityLabel();
  // The start and the end of the label are fixed, state first and duration last; title and kind
  // need only be somewhere in it.
  EXPECT_TRUE(label.startsWith(QStringLiteral("<partially.played>"))) << label.toStdString();
  EXPECT_TRUE(label.contains(QStringLiteral("Lenses"))) << label.toStdString();
  EXPECT_TRUE(label.contains(QStringLiteral("<content.video>"))) << label.toStdString();
  EXPECT_TRUE(label.endsWith(QVAccessibilityDurationString(3725))) << label.toStdString();
  EXPECT_TRUE(row->_accessibilitySupportsActivateAction());
  EXPECT_EQ(row->infoButton()->accessibilityLabel(), QStringLiteral("<info.for.button>"));
  EXPECT_EQ(QV::qvaxIdentification(*row->infoButton()), QStringLiteral("InfoButton"));
  EXPECT_EQ(row->downloadButton()->accessibilityLabel(), QStringLiteral("<download.button>"));

  row->unwatchedImageView()->setHidden(true);
  EXPECT_FALSE(row->accessibilityLabel().contains(QStringLiteral("<partially.played>")));
}

TEST_F(EDCourseLibraryOverlaysTest, AReusedRowAnnouncesAFinishedDownloadOnce) {
  // The row compares the state of its new data with that of the data before. Here it gets 4, 2, 4,
  // 4: the first has nothing before it, 4 to 2 is silent, 2 to 4 announces, and 4 to 4 is silent
  // again.
  pdf->setDownloadState(4);
  auto other = material(QStringLiteral("document"), course, QStringLiteral("other"));
  other->setDownloadState(2);
  save();

  // The first data a row gets never announces, whatever its state.
  auto row = EDTableViewCell::make<EDMaterialCell>();
  row->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
  EXPECT_TRUE(announcements().isEmpty());

  row->setData(EDMaterialCellData::cellDataWithMaterial(other));
  EXPECT_TRUE(announcements().isEmpty());
  row->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
  // The two sets of data belong to different materials, and the change of state is announced all
  // the same.
  EXPECT_EQ(announcements(), QStringList{QStringLiteral("<download.finished>")});
  row->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
  EXPECT_EQ(announcements().size(), 1);

  // The screen is read again a second later.
  const auto before = inspector->notifications().size();
  // Just past the one second, so the delayed notice is due.
  advance(1.01);
  ASSERT_GT(inspector->notifications().size(), before);
  EXPECT_EQ(inspector->notifications().back().notification, UIAccessibilityLayoutChangedNotification);
}

TEST_F(EDCourseLibraryOverlaysTest, CardsFootersAndSettingsSpeakAsOne) {
  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  card->setMaterial(video);
  EXPECT_EQ(card->trashButton()->accessibilityLabel(), QStringLiteral("<delete>"));
  // Compared with the view's own text, since no description is set here: an empty one must not be
  // a stop for the reader.
  EXPECT_EQ(card->descriptionTextView()->isAccessibilityElement(), !card->descriptionTextView()->text().isEmpty());

  // A metadata view's duration is spoken as a duration; an odd view count leaves the first out.
  auto metadata = EDMetadataView::make(CGRectMake(0, 0, 300, 100),
                                       {QStringLiteral("Kind"), NSLocalizedString(QStringLiteral("Duration"))},
                                       {QStringLiteral("Video"), QStringLiteral("1:02:05")});
  card->addSubview(metadata);
  metadata->layoutSubviews();
  const auto &parts = metadata->subviews();
  // Two titles and two values make at least four parts, and the value that belongs to "Duration"
  // is the last one.
  ASSERT_GE(parts.size(), 4u);
  // Only the difference from the written "1:02:05" is checked, which the reader would not say as a
  // length of time.
  EXPECT_NE(parts.back()->accessibilityLabel(), QStringLiteral("1:02:05"));

  auto footer = EDMaterialTableFooter::footerWithFrame(CGRectMake(0, 0, 320, 44));
  footer->setTitle(QStringLiteral("Show downloaded only"));
  footer->setSelectedTitle(QStringLiteral("Show all"));
  // The footer speaks for its button and its label, so both must be out of the reader's path or
  // the same text would be met again.
  EXPECT_TRUE(footer->isAccessibilityElement());
  EXPECT_FALSE(footer->backingButton()->isAccessibilityElement());
  EXPECT_FALSE(footer->filterLabel()->isAccessibilityElement());
  EXPECT_EQ(footer->accessibilityLabel(), QStringLiteral("Show downloaded only"));
  // A tap switches the footer to its selected title, and the label follows.
  footer->tapped();
  EXPECT_EQ(footer->accessibilityLabel(), QStringLiteral("Show all"));
  EXPECT_EQ(footer->accessibilityTraits(), UIAccessibilityTraitButton);

  auto settings = EDMaterialsSettingsView::viewWithFrame(CGRectMake(0, 0, 320, 200));
  // The label speaks the switch's value, so the switch is no element of its own.
  EXPECT_FALSE(settings->subscriptionSwitch()->isAccessibilityElement());
  EXPECT_EQ(settings->subscriptionLabel()->accessibilityValue(), settings->subscriptionSwitch()->accessibilityValue());

  auto progress = EDRadialProgress::progressWithFrame(CGRectMake(0, 0, 30, 30));
  progress->setProgress(0.25f);
  EXPECT_TRUE(progress->isAccessibilityElement());
  // Compared as a whole: exactly these two traits, no more.
  EXPECT_EQ(progress->accessibilityTraits(), UIAccessibilityTraitUpdatesFrequently | UIAccessibilityTraitButton);
  EXPECT_TRUE(progress->accessibilityValue().contains(QStringLiteral("25"))) << progress->accessibilityValue().toStdString();
}

TEST_F(EDCourseLibraryOverlaysTest, TheLegacyHeaderIsOneElementOnlyOnPhones) {
  for (const char *device : {"phone", "tablet"}) {
    useDevice(QString::fromUtf8(device));
    // Drops the device answers kept from the pass before; otherwise the tablet pass could still be
    // told that it runs on a phone.
    QV::testing::resetDeviceAnswers();
    auto header = EDLegacyMaterialTableHeaderView::viewWithFrame(CGRectMake(0, 0, 600, 200), false);
    course->setLongName(QStringLiteral("Printing"));
    header->setCourse(course);
    const bool phone = QString::fromUtf8(device) == QLatin1String("phone");
    EXPECT_EQ(header->isAccessibilityElement(), phone) << device;
    // On a phone the header is read as one, so its parts are checked only for the tablet, where
    // the title speaks a text from the table and the image speaks the course's name.
    if (phone) continue;
    EXPECT_EQ(header->titleLabel()->accessibilityLabel(), QStringLiteral("<course.name>"));
    EXPECT_TRUE(header->imageView()->isAccessibilityElement());
    EXPECT_EQ(header->imageView()->accessibilityLabel(), QStringLiteral("Printing"));
  }
  // The last pass was the tablet's; its answers must not reach the next test.
  QV::testing::resetDeviceAnswers();
}
