// The assignment widget and the two assignment cells over a small course store: the shared
// metrics, which rows may expand, the panel and its material action, ticks and the overdue colour,
// teacher rows, reuse, the notepad row's layout, and pictures of expanded rows.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Sync/EDMaterialDownloaderFixture.h"
#include "../LaunchedScreens.h"
#include "OverlayProbe.h"
#include "PostsThemeIdiom.h"

#include "Controllers/Posts/EDAssignmentCell.h"
#include "Controllers/Posts/EDAssignmentDetailedCell.h"
#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"

#include "Model/EDAssignment.h"
#include "Model/EDPost.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

constexpr double kDay = 86400;
const QString kLong = QStringLiteral(
    "Read the whole of chapter four on refraction, work the problems at its end and bring your "
    "answers to the next lab session, where we compare them in groups");

// Taps as an owner handles them: a row tap toggles expansion, a tick is stored and saved at once.
class Owner : public EDAssignmentWidgetDelegate, public EDAssignmentDetailedCellDelegate, public EDAssignmentCellDelegate {
public:
  QStringList heard;
  void widgetWasTapped(EDAssignmentWidget *widget) override {
    heard << "tap";
    widget->setExpanded(!widget->isExpanded());
  }
  void widgetCheckboxWasTapped(EDAssignmentWidget *widget) override {
    heard << "tick";
    if (auto a = widget->assignment()) {
      a->setCompleted(widget->checkButton()->isSelected());
      a->saveChanges();
    }
  }
  void widgetWasTappedForCell(EDAssignmentDetailedCell *cell) override {
    heard << "cell tap";
    cell->assignmentView()->setExpanded(!cell->assignmentView()->isExpanded());
  }
  void widgetCheckboxWasTappedForCell(EDAssignmentDetailedCell *) override { heard << "cell tick"; }
  void widgetAccessoryWasTappedForCell(EDAssignmentDetailedCell *) override { heard << "cell chevron"; }
  void assignmentCellCheckboxWasTapped(EDAssignmentCell *, UIButton *button) override {
    heard << (button->isSelected() ? "row ticked" : "row unticked");
  }
};

bool sameColour(const UIColorPtr &a, const UIColorPtr &b) {
  if (!a || !b) return a == b;
  CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
  a->getRed(&r1, &g1, &b1, &a1);
  b->getRed(&r2, &g2, &b2, &a2);
  return std::abs(r1 - r2) < 0.002 && std::abs(g1 - g2) < 0.002 && std::abs(b1 - b2) < 0.002 && std::abs(a1 - a2) < 0.002;
}

} // namespace

class EDAssignmentWidgetTest : public MaterialDownloaderTest {
protected:
  void SetUp() override {
    MaterialDownloaderTest::SetUp();
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_US")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(QStringLiteral("UTC")));
    course = enhancedCourse(QStringLiteral("c1"));
    course->setShortName(QStringLiteral("OPT101"));
    course->setInSession(true);
    course->setStartDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 60 * kDay));
    course->setEndDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart + 60 * kDay));
    course->setSubscribed(true);
    post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, main);
    post->setCourse(course);
    save();
  }
  void TearDown() override {
    window.reset();
    // The material rows ask the root facade whether they play, which makes one.
    EDRootViewController::setSharedInstance(nullptr);
    NSLocale::setCurrentLocale(nullptr);
    NSTimeZone::setDefaultTimeZone(nullptr);
    MaterialDownloaderTest::TearDown();
  }

  void switchTo(const QString &device) {
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    PostsThemeIdiom::follow();
  }
  // Due `days` from the virtual now (none: no due date).
  EDAssignmentPtr assignment(const QString &message, std::optional<double> days = std::nullopt,
                             const EDMaterialPtr &material = nullptr) {
    auto a = NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, main);
    a->setAssignmentID(QStringLiteral("a%1").arg(++made));
    a->setMessage(message);
    a->setPost(post);
    if (days) a->setDueTime(NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart + *days * kDay));
    if (material) a->setMaterial(material);
    save();
    return a;
  }
  EDAssignmentWidgetPtr widget(const EDAssignmentDataSourcePtr &a, CGFloat width) {
    auto w = EDAssignmentWidget::widgetWithFrame(CGRectMake(0, 0, width, 44));
    w->setBackgroundColor(UIColor::whiteColor());
    w->setDelegate(owner);
    w->setData(EDAssignmentCellData::cellDataWithAssignment(a));
    return w;
  }
  // The widget in a window, at its own height.
  void show(const UIViewPtr &view) {
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    window->addSubview(view);
    window->layoutIfNeeded();
  }
  void fitHeight(const EDAssignmentWidgetPtr &w) {
    CGRect f = w->frame();
    f.size.height = w->cachedHeight();
    w->setFrame(f);
    w->layoutIfNeeded();
  }
  void tapView(const UIViewPtr &view) {
    window->layoutIfNeeded();
    const CGRect r = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
    advance(1);
  }

  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDPost> post;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  UIWindowPtr window;
  PostsThemeIdiom themeIdiom;
  int made = 0;
};

// The metrics every list lays rows out by, on both idioms.
TEST_F(EDAssignmentWidgetTest, SharedMetricsByIdiom) {
  struct Case {
    const char *device;
    CGFloat checkbox, checkboxInDetail, titleLeft, glyphChevron, glyphPlain, collapsed, floorInDetail, floorInList;
  };
  for (const Case &c : {Case{"tablet", 10, 10, 49, 58, 20, 44, 34, 45}, Case{"phone", 30, 15, 69, 53, 14, 48, 36, 47}}) {
    SCOPED_TRACE(c.device);
    switchTo(QString::fromLatin1(c.device));
    EXPECT_EQ(EDAssignmentWidget::checkboxLeftWithIsPostDetail(false), c.checkbox);
    EXPECT_EQ(EDAssignmentWidget::checkboxLeftWithIsPostDetail(true), c.checkboxInDetail);
    EXPECT_EQ(EDAssignmentWidget::titleLeftGuideWithIsPostDetail(false), c.titleLeft);
    EXPECT_EQ(EDAssignmentWidget::materialGlyphRightInsetIncludingChevron(true), c.glyphChevron);
    EXPECT_EQ(EDAssignmentWidget::materialGlyphRightInsetIncludingChevron(false), c.glyphPlain);
    // Without a date: the glyph inset, the glyph and the gap.
    EXPECT_EQ(EDAssignmentWidget::titleRightInsetIncludingChevron(false, std::nullopt, false), c.glyphPlain + 22 + 16);
    EXPECT_EQ(EDAssignmentWidget::detailWidgetTopGuide(0, 0, false, true), c.floorInDetail);
    EXPECT_EQ(EDAssignmentWidget::detailWidgetTopGuide(0, 0, false, false), c.floorInList);
    // A collapsed row, and any row without width, has the fixed height.
    const auto a = assignment(kLong, 3);
    EXPECT_EQ(EDAssignmentWidget::heightWithBoundingWidth(600, a, false, true, false, false), c.collapsed);
    EXPECT_EQ(EDAssignmentWidget::heightWithBoundingWidth(0.5, a, true, true, false, false), c.collapsed);
  }
  EXPECT_EQ(EDAssignmentWidget::numberOfLinesIfExpanded(false, true), 1);
  EXPECT_EQ(EDAssignmentWidget::numberOfLinesIfExpanded(true, true), 3);
  EXPECT_EQ(EDAssignmentWidget::numberOfLinesIfExpanded(true, false), 0);
}

// The due text's share of the tablet title is its width plus 15, never above 240 + 15.
TEST_F(EDAssignmentWidgetTest, TabletDueTextReserve) {
  switchTo(QStringLiteral("tablet"));
  const NSDate due = NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart + 40 * kDay);
  const QString text = EDAssignmentWidget::dueStringWithDate(due);
  EXPECT_EQ(text, QStringLiteral("Due Apr 11, 2014"));
  const QVariantMap font{
      {NSFontAttributeName, QVariant::fromValue(EDThemeNotebook::sharedTheme()->postAssignmentTitleFont())}};
  const CGFloat width = std::floor(sizeWithAttributes(text, font).width);
  EXPECT_EQ(EDAssignmentWidget::titleRightInsetIncludingChevron(true, due, false), 58 + 22 + width + 15 + 16);
  // In a post detail the row reserves 30 besides the date.
  EXPECT_EQ(EDAssignmentWidget::titleRightInsetIncludingChevron(true, due, true), 30 + width + 15 + 16);
}

// Blank messages read "No description" in grey italics; others are the message in bold black.
TEST_F(EDAssignmentWidgetTest, TitleTexts) {
  for (const QString &blank : {QString(), QStringLiteral(""), QStringLiteral("  \n\t ")}) {
    const auto text = EDAssignmentWidget::attributedTitleStringWithString(blank);
    EXPECT_EQ(text->string(), QStringLiteral("No description"));
    const auto font = text->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>();
    EXPECT_TRUE(font->qFont().italic());
    EXPECT_TRUE(sameColour(text->attributeAtIndex(NSForegroundColorAttributeName, 0).value<UIColorPtr>(),
                           UIColor::colorWithWhite(128 / 255.0, 1)));
  }
  const auto text = EDAssignmentWidget::attributedTitleStringWithString(QStringLiteral("Lab report"));
  EXPECT_EQ(text->string(), QStringLiteral("Lab report"));
  EXPECT_TRUE(text->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>()->qFont().bold());
}

// Which rows may expand: a long title or an attached material; a one-line title alone stays
// collapsed and a touch on it does not highlight the chevron.
TEST_F(EDAssignmentWidgetTest, OnlyLongTitlesAndMaterialsExpand) {
  switchTo(QStringLiteral("tablet"));
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  struct Case {
    QString message;
    bool withMaterial, expands;
  };
  for (const Case &c : {Case{QStringLiteral("Lab report"), false, false}, Case{kLong, false, true},
                        Case{QStringLiteral("  "), true, true}, Case{QStringLiteral("Lab report"), true, true}}) {
    SCOPED_TRACE(c.message.toStdString());
    auto w = widget(assignment(c.message, 3, c.withMaterial ? doc : nullptr), 700);
    auto chevron = UIButton::buttonWithType(UIButtonTypeCustom);
    w->setAccessoryView(chevron);
    w->layoutIfNeeded();
    EXPECT_EQ(w->supportsExpandGesture(), c.expands);
    w->touchesBeganWithEvent({}, nullptr);
    EXPECT_EQ(chevron->isHighlighted(), c.expands);
    w->touchesEndedWithEvent({}, nullptr);
    EXPECT_FALSE(chevron->isHighlighted());
    const CGFloat collapsed = w->cachedHeight();
    w->setExpanded(true);
    EXPECT_EQ(w->isExpanded(), c.expands);
    EXPECT_EQ(w->detailWidget() != nullptr, c.expands);
    if (c.expands) {
      EXPECT_GT(w->cachedHeight(), collapsed);
    }
    w->layoutIfNeeded();
    EXPECT_EQ(w->titleLabel()->numberOfLines(), c.expands ? 3 : 1);
    EXPECT_EQ(w->shouldShowWidget(), c.expands && c.withMaterial);
  }
}

// On the phone a row without a due date (as in a course out of session) has no date line, and
// expanded without a material it is the title's height + 15 + 8.
TEST_F(EDAssignmentWidgetTest, PhoneRowWithoutDueDate) {
  switchTo(QStringLiteral("phone"));
  course->setInSession(false);
  const auto a = assignment(kLong, -2);
  save();
  EXPECT_FALSE(a->hasSpecifiedDueTime());
  auto w = widget(a, 320);
  w->setExpanded(true);
  fitHeight(w);
  EXPECT_TRUE(!w->dateLabel() || w->dateLabel()->text().isEmpty());
  const CGRect title = w->titleLabel()->frame();
  EXPECT_EQ(title.origin.y, 15);
  EXPECT_EQ(w->cachedHeight(), title.size.height + 15 + 8);
  // Three lines at most, then unlimited once the limit is off.
  const CGFloat line = UIFont::boldSystemFontOfSize(15)->lineHeight();
  EXPECT_LE(title.size.height, std::ceil(3 * line + 3));
  w->setShouldLimitAssignmentTitleHeight(false);
  fitHeight(w);
  EXPECT_GT(w->titleLabel()->frame().size.height, std::ceil(3 * line + 3));
  EXPECT_EQ(w->cachedHeight(), w->titleLabel()->frame().size.height + 15 + 8);
}

// The expanded panel: under the title at the guide, 88 high, the material row inside with the
// assigned stretch of a video, the triangle pointing up at the glyph; and what a post detail
// changes.
TEST_F(EDAssignmentWidgetTest, ExpandedPanelAndPostDetail) {
  switchTo(QStringLiteral("tablet"));
  const auto video = material(QStringLiteral("video"), course, QStringLiteral("v1"));
  const auto a = assignment(QStringLiteral("Watch the first part"), 3, video);
  a->setStartMark(QStringLiteral("60"));
  a->setEndMark(QStringLiteral("150"));
  save();
  auto w = widget(a, 700);
  auto chevron = UIButton::buttonWithType(UIButtonTypeCustom);
  w->setAccessoryView(chevron);
  w->setExpanded(true);
  fitHeight(w);
  const auto &panel = w->detailWidget();
  ASSERT_TRUE(panel && panel->studentMaterialCell());
  EXPECT_FALSE(panel->isHidden());
  const CGFloat titleBottom = CGRectGetMaxY(w->titleLabel()->frame());
  EXPECT_EQ(panel->frame(), CGRectMake(10, std::max<CGFloat>(45, titleBottom + 12), 690, 88));
  EXPECT_EQ(w->cachedHeight(), panel->frame().origin.y + 88 + 8);
  EXPECT_EQ(panel->studentMaterialCell()->material(), video);
  EXPECT_EQ(panel->studentMaterialCell()->sizeLabel()->text().left(4), QStringLiteral("1:30"));
  EXPECT_TRUE(sameColour(panel->backgroundColor(), EDThemeNotebook::sharedTheme()->assignmentMaterialBackgroundColor()));
  // The glyph left of the chevron; the triangle under its centre, 11 above the panel.
  const CGRect glyph = w->materialImage()->frame();
  EXPECT_EQ(glyph, CGRectMake(std::floor(700 - 58 - 22), 11, 22, 22));
  EXPECT_FALSE(w->triangleView()->isHidden());
  EXPECT_EQ(w->triangleView()->frame(),
            CGRectMake(std::floor(CGRectGetMidX(glyph) - 11), panel->frame().origin.y - 11, 22, 11));
  EXPECT_EQ(chevron->frame(), CGRectMake(700 - 9 - 44, 0, 44, 44));
  EXPECT_TRUE(w->materialCellNeedsInsets());
  EXPECT_EQ(panel->studentMaterialCell()->edgeInsets().right, 700 - CGRectGetMaxX(glyph) - 20);

  // Collapsing hides the panel and the triangle; the panel is kept.
  w->setExpanded(false);
  fitHeight(w);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(w->triangleView()->isHidden());
  EXPECT_EQ(w->detailWidget(), panel);

  // A post detail: expanded, no accessory, no limit, no glyph, no triangle, the widget's colour.
  w->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
  w->setIsPostDetail(true);
  fitHeight(w);
  EXPECT_TRUE(w->isExpanded());
  EXPECT_FALSE(w->hasAccessoryView());
  EXPECT_FALSE(w->shouldLimitAssignmentTitleHeight());
  EXPECT_TRUE(w->materialImage()->isHidden());
  EXPECT_TRUE(w->triangleView()->isHidden());
  EXPECT_TRUE(chevron->isHidden());
  EXPECT_FALSE(w->materialCellNeedsInsets());
  EXPECT_TRUE(sameColour(panel->backgroundColor(), w->backgroundColor()));
  EXPECT_EQ(w->titleLabel()->numberOfLines(), 0);
}

// Synthetic taps: a row tap goes to the owner, a tick is stored at once and turns an overdue
// date from red to grey, a tap in the panel queues the material's download and nothing else.
TEST_F(EDAssignmentWidgetTest, TapsTicksAndPanelAction) {
  switchTo(QStringLiteral("tablet"));
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  const auto a = assignment(QStringLiteral("Hand in the lab report"), -1, doc);
  ASSERT_TRUE(a->isOverdue());
  auto w = widget(a, 700);
  show(w);
  fitHeight(w);
  EXPECT_TRUE(sameColour(w->dateLabel()->textColor(), UIColor::colorWithRed(1, 0, 0, 1)));
  EXPECT_EQ(w->dateLabel()->text(), QStringLiteral("Due Yesterday"));

  tapView(w->titleLabel());
  EXPECT_EQ(owner->heard, QStringList{"tap"});
  EXPECT_TRUE(w->isExpanded());
  fitHeight(w);

  tapView(w->checkButton());
  EXPECT_EQ(owner->heard, (QStringList{"tap", "tick"}));
  EXPECT_TRUE(w->checkButton()->isSelected());
  main->refreshObject(a, false);
  EXPECT_TRUE(a->isCompleted());
  EXPECT_FALSE(main->hasChanges());
  EXPECT_TRUE(sameColour(w->dateLabel()->textColor(), EDThemeNotebook::sharedTheme()->postAssignmentTitleColor()));

  const std::size_t downloads = fake->addedDownloads().size();
  tapView(w->detailWidget()->studentMaterialCell()->title());
  EXPECT_EQ(fake->addedDownloads().size(), downloads + 1);
  EXPECT_EQ(owner->heard, (QStringList{"tap", "tick"}));
  EXPECT_TRUE(w->isExpanded());
}

// A background save refreshes the shown panel later on the main thread, not in the save.
TEST_F(EDAssignmentWidgetTest, PanelFollowsSaves) {
  switchTo(QStringLiteral("tablet"));
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  const auto a = assignment(QStringLiteral("Read"), 3, doc);
  auto w = widget(a, 700);
  w->setExpanded(true);
  fitHeight(w);
  const auto cell = w->detailWidget()->studentMaterialCell();
  doc->setTitle(QStringLiteral("Reader, second edition"));
  save();
  EXPECT_NE(cell->subtitle()->text(), QStringLiteral("Reader, second edition"));
  processEvents();
  EXPECT_EQ(cell->subtitle()->text(), QStringLiteral("Reader, second edition"));
  // Collapsed, saves no longer reach it.
  w->setExpanded(false);
  doc->setTitle(QStringLiteral("Third"));
  save();
  processEvents();
  EXPECT_EQ(cell->subtitle()->text(), QStringLiteral("Reader, second edition"));
}

// A row whose assignment is gone shows "No description", no date, an unchecked box; a teacher's
// row cannot be ticked and draws its box in #E9E9E9.
TEST_F(EDAssignmentWidgetTest, GoneAndTeacherRows) {
  switchTo(QStringLiteral("tablet"));
  const auto a = assignment(QStringLiteral("Done already"), 2);
  a->setCompleted(true);
  save();
  const auto data = EDAssignmentCellData::cellDataWithAssignment(a);
  main->deleteObject(a);
  save();
  auto gone = EDAssignmentWidget::widgetWithFrame(CGRectMake(0, 0, 700, 44));
  gone->setData(data);
  EXPECT_EQ(gone->assignment(), nullptr);
  EXPECT_EQ(gone->titleLabel()->text(), QStringLiteral("No description"));
  EXPECT_FALSE(gone->checkButton()->isSelected());
  EXPECT_TRUE(!gone->dateLabel() || gone->dateLabel()->text().isEmpty());
  gone->setExpanded(true);
  gone->widgetDetailTapped();

  auto activity = std::make_shared<EDTeacherAssignment>();
  activity->setMessage(QStringLiteral("Teacher's activity"));
  const auto teacherData = EDAssignmentCellData::cellDataWithAssignment(activity);
  EXPECT_TRUE(teacherData->teacherMode());
  EXPECT_FALSE(teacherData->assignmentObjectID());
  auto w = widget(activity, 700);
  show(w);
  fitHeight(w);
  EXPECT_FALSE(w->checkButton()->isUserInteractionEnabled());
  EXPECT_FALSE(w->checkButton()->isSelected());
  EXPECT_TRUE(sameColour(w->checkButton()->tintColor(), UIColor::colorWithRed(0xE9 / 255.0, 0xE9 / 255.0, 0xE9 / 255.0, 1)));
  tapView(w->checkButton());
  EXPECT_FALSE(w->checkButton()->isSelected());
  EXPECT_FALSE(owner->heard.contains("tick"));
}

// The detailed cell: the chevron and the 25-point indent on the tablet, the full width on the
// phone; its taps reach the owner with the cell; a reused cell builds a fresh widget.
TEST_F(EDAssignmentWidgetTest, DetailedCellByIdiomAndReuse) {
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  const auto a = assignment(QStringLiteral("Lab report"), 3, doc);
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    owner->heard.clear();
    switchTo(QString::fromLatin1(device));
    const bool tablet = QString::fromLatin1(device) == QLatin1String("tablet");
    const CGFloat width = tablet ? 700 : 320;
    auto cell = EDTableViewCell::make<EDAssignmentDetailedCell>();
    cell->setDelegate(owner);
    cell->setFrame(CGRectMake(0, 0, width, 44));
    cell->setData(EDAssignmentCellData::cellDataWithAssignment(a));
    show(cell);
    const auto widgetBefore = cell->assignmentView();
    EXPECT_EQ(widgetBefore->accessoryView() != nullptr, tablet);
    EXPECT_EQ(cell->customSeparatorLeftMargin(), tablet ? 35 : 55);
    EXPECT_EQ(widgetBefore->frame(), CGRectMake(tablet ? 25 : 0, 0, width - (tablet ? 25 : 0), tablet ? 44 : 48));

    tapView(widgetBefore->titleLabel());
    EXPECT_TRUE(widgetBefore->isExpanded());
    const CGFloat expanded = EDAssignmentWidget::heightWithBoundingWidth(width - (tablet ? 25 : 0), a, true, true,
                                                                         tablet, false);
    cell->setFrame(CGRectMake(0, 0, width, expanded));
    cell->layoutIfNeeded();
    EXPECT_EQ(widgetBefore->frame().size.height, expanded);
    tapView(widgetBefore->checkButton());
    if (tablet) tapView(widgetBefore->accessoryView());
    EXPECT_EQ(owner->heard, tablet ? (QStringList{"cell tap", "cell tick", "cell chevron"})
                                   : (QStringList{"cell tap", "cell tick"}));

    cell->prepareForReuse();
    cell->setData(EDAssignmentCellData::cellDataWithAssignment(a));
    EXPECT_NE(cell->assignmentView(), widgetBefore);
    EXPECT_FALSE(cell->assignmentView()->isExpanded());
    EXPECT_FALSE(cell->assignmentView()->detailWidget());
    window.reset();
  }
}

// The notepad row: message on the first line, the course's short name and the due date on the
// second, the glyph's place kept without a material, the date red only while overdue.
TEST_F(EDAssignmentWidgetTest, CompactRowLayoutAndOverdue) {
  switchTo(QStringLiteral("tablet"));
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  const auto overdue = assignment(QStringLiteral("Problem set"), -2, doc);
  const auto undated = assignment(QStringLiteral("Read ahead"));
  const UIColorPtr red = UIColor::colorWithRed(219 / 255.0, 17 / 255.0, 19 / 255.0, 1);
  const UIColorPtr grey = UIColor::colorWithWhite(0.4, 1);

  auto row = EDTableViewCell::make<EDAssignmentCell>();
  row->setDelegate(owner);
  row->setLeftMargin(30);
  row->setRightMargin(15);
  row->setFrame(CGRectMake(0, 0, 320, EDAssignmentCell::cellHeight()));
  row->setData(EDAssignmentCellData::cellDataWithAssignment(overdue));
  show(row);
  EXPECT_EQ(row->checkButton()->frame(), CGRectMake(30, 12, 23, 23));
  EXPECT_EQ(row->materialIconView()->frame(), CGRectMake(320 - 15 - 16, 48 - 7 - 16, 16, 16));
  EXPECT_TRUE(row->materialIconView()->image());
  const CGRect message = row->messageLabel()->frame();
  EXPECT_EQ(message.origin, CGPointMake(59, 7));
  EXPECT_EQ(CGRectGetMaxX(message), 320 - 15 - 16 - 6);
  EXPECT_EQ(row->courseTitleLabel()->text(), QStringLiteral("OPT101"));
  EXPECT_EQ(row->dateLabel()->text(), QStringLiteral("Due Feb 28, 2014"));
  EXPECT_EQ(CGRectGetMaxX(row->dateLabel()->frame()), CGRectGetMaxX(message));
  EXPECT_EQ(CGRectGetMaxY(row->dateLabel()->frame()), 48 - 7);
  EXPECT_LE(CGRectGetMaxX(row->courseTitleLabel()->frame()), row->dateLabel()->frame().origin.x - 6);
  EXPECT_TRUE(sameColour(row->dateLabel()->textColor(), red));

  // A tick goes to the owner; the row recolours once the owner has stored it and set it again.
  tapView(row->checkButton());
  EXPECT_EQ(owner->heard, QStringList{"row ticked"});
  EXPECT_TRUE(sameColour(row->dateLabel()->textColor(), red));
  overdue->setCompleted(true);
  save();
  row->setData(EDAssignmentCellData::cellDataWithAssignment(overdue));
  EXPECT_TRUE(sameColour(row->dateLabel()->textColor(), grey));

  row->setData(EDAssignmentCellData::cellDataWithAssignment(undated));
  row->layoutIfNeeded();
  EXPECT_TRUE(row->dateLabel()->isHidden());
  EXPECT_FALSE(row->materialIconView()->image());
  EXPECT_EQ(CGRectGetMaxX(row->messageLabel()->frame()), 320 - 15 - 16 - 6);
  EXPECT_FALSE(row->checkButton()->isSelected());
}

// Pictures of a list row expanded over its material, on the tablet (with chevron) and the phone.
TEST_F(EDAssignmentWidgetTest, ExpandedRowPictures) {
  LaunchedScreens screens;
  const auto video = material(QStringLiteral("video"), course, QStringLiteral("v1"));
  video->setTitle(QStringLiteral("Refraction, lecture 4"));
  const auto a = assignment(QStringLiteral("Watch the lecture on refraction and note the two questions it leaves open "
                                           "for the lab"),
                            -1, video);
  a->setStartMark(QStringLiteral("30"));
  a->setEndMark(QStringLiteral("600"));
  save();
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    switchTo(QString::fromLatin1(device));
    const bool tablet = QString::fromLatin1(device) == QLatin1String("tablet");
    const CGFloat width = tablet ? 540 : 320;
    auto cell = EDTableViewCell::make<EDAssignmentDetailedCell>();
    cell->setFrame(CGRectMake(0, 0, width, 44));
    cell->setData(EDAssignmentCellData::cellDataWithAssignment(a));
    cell->assignmentView()->setExpanded(true);
    const CGFloat height =
        EDAssignmentWidget::heightWithBoundingWidth(width - (tablet ? 25 : 0), a, true, true, tablet, false);
    cell->setFrame(CGRectMake(0, 0, width, height));
    cell->setBackgroundColor(UIColor::whiteColor());
    cell->layoutIfNeeded();
    advance(1);
    cell->layoutIfNeeded();
    const QImage picture = CACompositor::renderImage(*cell->layer(), cell->bounds().size, 2);
    EXPECT_TRUE(matchesGolden(picture, QStringLiteral("assignment-expanded-") + QString::fromLatin1(device),
                              QStringLiteral("posts")));
  }
}

// What the accessibility overlays read by key in the assignment rows and widgets, and the
// methods they wrap, each still doing its own work.
TEST_F(EDAssignmentWidgetTest, AccessibilityKeysAndCallSites) {
  switchTo(QStringLiteral("tablet"));
  const auto doc = material(QStringLiteral("document"), course, QStringLiteral("d1"));
  const auto a = assignment(QStringLiteral("Hand in the lab report"), 3, doc);
  OverlayProbe probe;
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDAssignmentCell", "checkButton"));
  ASSERT_TRUE(probe.watch<void()>("EDAssignmentCell", "checkboxButtonWasChecked:"));
  ASSERT_TRUE(probe.watch<EDAssignmentWidgetPtr()>("EDAssignmentDetailedCell", "assignmentView"));
  ASSERT_TRUE(probe.watch<void()>("EDAssignmentDetailedCell", "widgetWasTapped:"));
  ASSERT_TRUE(probe.watch<void()>("EDAssignmentWidget", "setExpanded:"));
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDAssignmentWidget", "checkButton"));

  auto row = EDTableViewCell::make<EDAssignmentCell>();
  row->setDelegate(owner);
  row->setFrame(CGRectMake(0, 0, 320, EDAssignmentCell::cellHeight()));
  row->setData(EDAssignmentCellData::cellDataWithAssignment(a));
  show(row);
  probe.take();
  tapView(row->checkButton());
  EXPECT_EQ(probe.take(), (QStringList{"EDAssignmentCell checkButton", "EDAssignmentCell checkboxButtonWasChecked:"}));
  EXPECT_EQ(owner->heard, QStringList{"row ticked"});

  auto cell = EDTableViewCell::make<EDAssignmentDetailedCell>();
  cell->setDelegate(owner);
  cell->setFrame(CGRectMake(0, 0, 700, 44));
  cell->setData(EDAssignmentCellData::cellDataWithAssignment(a));
  show(cell);
  const auto w = cell->assignmentView();
  probe.take();
  owner->heard.clear();
  cell->widgetWasTapped(w.get());
  const QStringList calls = probe.take();
  for (const char *call : {"EDAssignmentDetailedCell widgetWasTapped:", "EDAssignmentWidget setExpanded:"})
    EXPECT_TRUE(calls.contains(call)) << call;
  EXPECT_EQ(owner->heard, QStringList{"cell tap"});
  EXPECT_TRUE(w->isExpanded());
  w->layoutIfNeeded();
  ASSERT_TRUE(w->detailWidget());

  expectKeyReads({
      {row, "_checkButton", NSObjectVariant(row->checkButton())},
      {row, "_messageLabel", NSObjectVariant(row->messageLabel())},
      {row, "_courseTitleLabel", NSObjectVariant(row->courseTitleLabel())},
      {row, "_dateLabel", NSObjectVariant(row->dateLabel())},
      {row, "_materialIconView", NSObjectVariant(row->materialIconView())},
      {w, "_checkButton", NSObjectVariant(w->checkButton())},
      {w, "_titleLabel", NSObjectVariant(w->titleLabel())},
      {w, "_dateLabel", NSObjectVariant(w->dateLabel())},
      {w, "_accessoryView", NSObjectVariant(w->accessoryView())},
      {w, "_hasAccessoryView", true},
      {w, "isPostDetail", false},
      {w, "shouldLimitAssignmentTitleHeight", w->shouldLimitAssignmentTitleHeight()},
      {w, "assignment", QVariant::fromValue(w->assignment())},
      {w, "detailWidget", NSObjectVariant(w->detailWidget())},
      {w, "isExpanded", true},
      {w, "supportsExpandGesture", true},
      {w->detailWidget(), "materialCell", NSObjectVariant(w->detailWidget()->materialCell())},
  });
}
