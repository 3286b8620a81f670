// The roster's row, column header and profile: the columns each list shows, Approve dimmed in a
// full course, the overlay before the delegate hears of a tap, reuse clearing the overlay and
// picture, the last row's full divider, and the profile's measures and taps.

#include "../../LaunchedScreens.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Teacher/Admin/EDStudentRosterCell.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class EDStudentRosterCellTestDelegate : public EDNewRequestRosterCellDelegate, public EDRosterProfileViewDelegate {
public:
  void didTapInfoButton(const EDStudentRosterCellPtr &) override { taps << "info"; }
  void didTapApproveButton(const EDStudentRosterCellPtr &cell) override {
    taps << (cell->progressView() ? "approve under " + cell->progressView()->checkingIdLabel()->text() : "approve");
  }
  void didTapBlockButton(const EDStudentRosterCellPtr &cell) override {
    taps << (cell->progressView() ? "block under " + cell->progressView()->checkingIdLabel()->text() : "block");
  }
  void emailTapped(const QString &email) override { taps << "mail " + email; }
  void actionButtonTapped() override { taps << "action"; }
  QStringList taps;
};

} // namespace

class EDStudentRosterCellTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 704, 400));
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window.reset();
    LumoraTest::TearDown();
  }
  EDStudentRosterCellPtr row(unsigned int type, bool full = false, bool last = false) {
    auto cell = EDStudentRosterCell::make(QStringLiteral("NewRequestRosterCell"));
    cell->setFrame(CGRectMake(0, 0, 704, 60));
    cell->setDelegate(delegate);
    cell->setType(type);
    cell->setIsCourseFull(full);
    cell->setHideDividerForLastCell(last);
    cell->rowNumber()->setText(QStringLiteral("1"));
    cell->fullName()->setText(QStringLiteral("Grace Hopper-Wavelength of the Very Long Names"));
    cell->requestDate()->setText(QStringLiteral("September 30, 2014 and more"));
    cell->enrolledDate()->setText(QStringLiteral("Oct 1, 2014"));
    window->addSubview(cell);
    window->layoutIfNeeded();
    return cell;
  }
  void tap(const UIViewPtr &view) {
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    advance(1);
  }
  static bool shown(const UIViewPtr &view) { return !view->isHidden(); }

  std::shared_ptr<EDStudentRosterCellTestDelegate> delegate = std::make_shared<EDStudentRosterCellTestDelegate>();
  UIWindowPtr window;
};

TEST_F(EDStudentRosterCellTest, EachListShowsItsColumns) {
  const struct {
    unsigned int type;
    bool request, enrolled, buttons;
  } cases[] = {{EDStudentRosterTypeNewRequests, true, false, true},
               {EDStudentRosterTypeEnrolled, true, true, false},
               {EDStudentRosterTypeBlocked, false, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    const auto cell = row(c.type);
    EXPECT_EQ(shown(cell->requestDate()), c.request);
    EXPECT_EQ(shown(cell->enrolledDate()), c.enrolled);
    EXPECT_EQ(shown(cell->approveButton()), c.buttons);
    EXPECT_EQ(shown(cell->blockButton()), c.buttons);
    EXPECT_LE(cell->requestDate()->frame().size.width, 120);
    EXPECT_EQ(cell->rowNumber()->frame().size.width, 44);
    EXPECT_EQ(cell->avatar()->frame().origin.x, 69);
    // The name ends 10 points before the next column.
    const CGFloat next = c.type == EDStudentRosterTypeBlocked ? cell->enrolledDate()->frame().origin.x
                                                              : cell->requestDate()->frame().origin.x;
    EXPECT_EQ(CGRectGetMaxX(cell->fullName()->frame()), next - 10);
    if (c.type == EDStudentRosterTypeNewRequests) {
      EXPECT_EQ(cell->blockButton()->frame().origin.x, 704 - 48 - 20);
      EXPECT_EQ(cell->approveButton()->frame().origin.x, 704 - 48 - 20 - 12 - 48);
      EXPECT_EQ(cell->requestDate()->frame().origin.x, 704 - 320);
      EXPECT_EQ(cell->infoButton()->frame().origin.x, CGRectGetMaxX(cell->requestDate()->frame()) + 10);
    } else {
      EXPECT_EQ(cell->infoButton()->frame().origin.x, 704 - 48 - 20);
      EXPECT_EQ(cell->enrolledDate()->frame(),
                CGRectMake(cell->infoButton()->frame().origin.x - 160, cell->enrolledDate()->frame().origin.y, 120,
                           cell->enrolledDate()->frame().size.height));
    }
    cell->removeFromSuperview();
  }

  const auto header = [&](unsigned int type) {
    auto view = EDStudentRosterHeaderView::make(CGRectMake(0, 0, 704, 30), type);
    view->setStudentTitle(QStringLiteral("Student name"));
    view->setLastVisitTitle(QStringLiteral("Last visit"));
    view->setEnrolledTitle(QStringLiteral("Enrolled"));
    view->setApproveTitle(QStringLiteral("Approve"));
    view->layoutIfNeeded();
    return view;
  };
  const auto requests = header(EDStudentRosterTypeNewRequests);
  EXPECT_TRUE(shown(requests->approveLabel()));
  EXPECT_FALSE(shown(requests->enrolledLabel()));
  EXPECT_EQ(requests->lastVisitLabel()->frame().origin.x, 704 - 130 - 190);
  const auto blocked = header(EDStudentRosterTypeBlocked);
  EXPECT_FALSE(shown(blocked->lastVisitLabel()));
  EXPECT_FALSE(shown(blocked->approveLabel()));
  EXPECT_EQ(blocked->enrolledLabel()->frame().origin.x, 704 - 140 - 90);
  EXPECT_EQ(blocked->studentTitleLabel()->frame().origin.x, 110);
}

TEST_F(EDStudentRosterCellTest, ApproveIsDimmedInAFullCourseAndATapShowsTheOverlayFirst) {
  const auto full = row(EDStudentRosterTypeNewRequests, true);
  EXPECT_FALSE(full->approveButton()->isEnabled());
  EXPECT_FLOAT_EQ(full->approveButton()->alpha(), 0.7);
  tap(full->approveButton());
  EXPECT_TRUE(delegate->taps.isEmpty()) << "a dimmed Approve ignores taps";
  tap(full->blockButton());
  EXPECT_EQ(delegate->taps, QStringList{"block under Moving to Blocked Students"});
  full->removeFromSuperview();

  const auto open = row(EDStudentRosterTypeNewRequests);
  EXPECT_TRUE(open->approveButton()->isEnabled());
  tap(open->infoButton());
  EXPECT_EQ(delegate->taps.last(), "info");
  tap(open->approveButton());
  EXPECT_EQ(delegate->taps.last(), "approve under Moving to Enrolled Students");
  EXPECT_TRUE(open->cellDivider()->isHidden());
  // The overlay covers the row: nothing under it takes a tap.
  tap(open->infoButton());
  EXPECT_EQ(delegate->taps.size(), 3);

  // Reuse: no overlay, no picture until the pane sets one.
  open->avatar()->setImage(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
  open->prepareForReuse();
  EXPECT_FALSE(open->progressView());
  EXPECT_FALSE(open->avatar()->image());
  EXPECT_EQ(EDStudentRosterCell::loadingMessageForType(EDStudentRosterCell::RemovingFromBlocked),
            "Removing from blocked list");
}

TEST_F(EDStudentRosterCellTest, TheLastRowsDividerRunsTheFullWidth) {
  const auto middle = row(EDStudentRosterTypeEnrolled);
  EXPECT_EQ(middle->cellDivider()->frame().origin.x, middle->fullName()->frame().origin.x);
  EXPECT_FALSE(middle->cellDivider()->isHidden());
  const auto last = row(EDStudentRosterTypeEnrolled, false, true);
  EXPECT_EQ(last->cellDivider()->frame().origin.x, 0);
  EXPECT_EQ(CGRectGetMaxY(last->cellDivider()->frame()), 60);
}

TEST_F(EDStudentRosterCellTest, TheProfileSizesItselfAndReportsItsTaps) {
  const auto profile = EDRosterProfileView::make();
  profile->setDelegate(delegate);
  profile->setName(QStringLiteral("Grace Hopper"));
  profile->setEmail(QStringLiteral("grace@lumora.test"));
  profile->setActionButtonTitle(QStringLiteral("Unblock"));
  window->addSubview(profile);
  window->layoutIfNeeded();
  EXPECT_EQ(profile->profileImageView()->frame(), CGRectMake(50, 20, 80, 80));
  EXPECT_EQ(profile->emailLabel()->frame(), CGRectMake(0, 105, 320, 20));
  EXPECT_EQ(profile->emailButton()->frame(), CGRectMake(0, 130, 320, 44));
  EXPECT_EQ(profile->actionButton()->frame(), CGRectMake(0, 174, 320, 44));
  EXPECT_EQ(profile->frame(), CGRectMake(0, 0, 320, 218));
  EXPECT_EQ(profile->nameLabel()->frame().origin, CGPointMake(135, 48));
  tap(profile->emailButton());
  tap(profile->actionButton());
  EXPECT_EQ(delegate->taps, (QStringList{"mail grace@lumora.test", "action"}));
}

TEST_F(EDStudentRosterCellTest, TheRowsAndHeadersOfNewRequestsAndBlockedStudents) {
  window->setBackgroundColor(UIColor::whiteColor());
  const auto place = [&](const UIViewPtr &view, CGFloat y) {
    CGRect f = view->frame();
    f.origin.y = y;
    view->setFrame(f);
  };
  const auto header = [&](unsigned int type, CGFloat y) {
    auto view = EDStudentRosterHeaderView::make(CGRectMake(0, y, 704, 30), type);
    view->setStudentTitle(QStringLiteral("Student name"));
    view->setLastVisitTitle(type == EDStudentRosterTypeNewRequests ? QStringLiteral("Request date") : QStringLiteral("Last visit"));
    view->setEnrolledTitle(type == EDStudentRosterTypeBlocked ? QStringLiteral("Block Date") : QStringLiteral("Enrolled"));
    view->setApproveTitle(QStringLiteral("Approve"));
    window->addSubview(view);
  };
  header(EDStudentRosterTypeNewRequests, 0);
  const auto first = row(EDStudentRosterTypeNewRequests);
  place(first, 30);
  const auto full = row(EDStudentRosterTypeNewRequests, true, true);
  full->rowNumber()->setText(QStringLiteral("2"));
  full->fullName()->setText(QStringLiteral("Ada Lumen"));
  place(full, 90);
  header(EDStudentRosterTypeBlocked, 170);
  const auto blocked = row(EDStudentRosterTypeBlocked, false, true);
  place(blocked, 200);
  for (const auto &cell : {first, full, blocked})
    cell->avatar()->setImage(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
  window->layoutIfNeeded();
  advance(1);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-roster-rows"), QStringLiteral("teacher")));
}
