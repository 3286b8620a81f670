#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Discussions/EDDiscussionCell.h"
#include "Controllers/Discussions/EDDiscussionDetailedView.h"
#include "Controllers/Discussions/EDDiscussionReplyCell.h"
#include "Controllers/Discussions/EDDiscussionTopLevelActionsCell.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSLocale.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/NSLayoutManager.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIWindow.h"

#include <functional>
#include <limits>

using namespace lumora::test;

namespace {

const QString kLongTitle =
    QStringLiteral("Why does the image in a concave mirror flip once the object passes the focal point?");
const QString kBody = QStringLiteral("I set the candle at 30 cm and the image was upright, then at 10 cm it flipped. "
                                     "Is that the focal length of the mirror, and does the same hold for lenses?");

// The foreground colour over a range of an attributed text (null when none or mixed).
UIColorPtr colorAt(const NSAttributedStringPtr &text, NSUInteger index) {
  return text ? text->attributeAtIndex(NSForegroundColorAttributeName, index).value<UIColorPtr>() : nullptr;
}

bool sameColor(const UIColorPtr &a, const UIColorPtr &b) {
  if (!a || !b) return false;
  CGFloat r1, g1, b1, a1, r2, g2, b2, a2;
  a->getRed(&r1, &g1, &b1, &a1);
  b->getRed(&r2, &g2, &b2, &a2);
  return std::abs(r1 - r2) < 0.01 && std::abs(g1 - g2) < 0.01 && std::abs(b1 - b2) < 0.01 && std::abs(a1 - a2) < 0.01;
}

} // namespace

class EDDiscussionViewsTest : public LumoraTest {
protected:
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void switchTo(const QString &device, bool landscape = false) {
    auto profile = *UIDeviceProfile::builtInProfileNamed(device);
    if (landscape) profile.statusBarOrientation = UIInterfaceOrientationLandscapeLeft;
    useProfile(profile);
    QV::testing::resetDeviceAnswers();
  }
  static EDDiscussionCellPtr discussionCell() {
    return EDTableViewCell::make<EDDiscussionCell>(UITableViewCellStyleDefault, QString());
  }
  static EDDiscussionReplyCellPtr replyCell() {
    auto cell = std::make_shared<EDDiscussionReplyCell>(UITableViewCellStyleDefault, QString());
    cell->setBackgroundColor(UIColor::whiteColor());
    return cell;
  }
};

// Removed rows are 66 on both idioms; a tablet row 84 whatever its title; a phone row 76 unless its
// title wraps onto a second line (96).
TEST_F(EDDiscussionViewsTest, DiscussionRowHeights) {
  struct Case {
    const char *device;
    QString title;
    qint32 mode;
    CGFloat height;
  };
  const Case cases[] = {
      {"tablet", kLongTitle, EDDiscussionViewModeRemoved, 66}, {"tablet", kLongTitle, EDDiscussionViewModeNormal, 84},
      {"tablet", QString(), EDDiscussionViewModeHidden, 84},   {"phone", kLongTitle, EDDiscussionViewModeRemoved, 66},
      {"phone", QString(), EDDiscussionViewModeNormal, 76},    {"phone", QStringLiteral("Lab partners"), 0, 76},
      {"phone", kLongTitle, EDDiscussionViewModeNormal, 96},   {"phone", kLongTitle, EDDiscussionViewModeHidden, 96},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.title.toStdString() + " " + std::to_string(c.mode));
    switchTo(QString::fromLatin1(c.device));
    EXPECT_EQ(EDDiscussionCell::heightWithWidth(320, c.title, c.mode), c.height);
  }

  // The row is tall exactly when the title wraps at the row's width: titles growing a word at a
  // time across the break, one unbreakable word, a line break.
  switchTo(QStringLiteral("phone"));
  QStringList titles{QStringLiteral("Mirrorlabquestionsaboutconcaveandconvexsurfaces"),
                     QStringLiteral("Lab\npartners")};
  QString growing = QStringLiteral("Why");
  for (const char *word :
       {"does", "the", "image", "flip", "once", "it", "passes", "the", "focal", "point", "of", "a", "lens"})
    titles << (growing += u' ' + QString::fromLatin1(word));
  int tall = 0;
  for (const QString &title : titles) {
    SCOPED_TRACE(title.toStdString());
    const CGRect wrapped = boundingRectWithSize(title, {320 - 45 - 30, std::numeric_limits<CGFloat>::max()},
                                                NSStringDrawingUsesLineFragmentOrigin,
                                                EDDiscussionCell::titleAttributesForHeightCalculation());
    const CGFloat height = EDDiscussionCell::heightWithWidth(320, title, EDDiscussionViewModeNormal);
    EXPECT_EQ(height, wrapped.size.height > 22 ? 96 : 76);
    tall += height == 96;
  }
  EXPECT_GT(tall, 2);
  EXPECT_LT(tall, int(titles.size()) - 2);
}

// The counts line: a total part, a new part in the tint colour, " - " between them; nothing for
// none. A count set again rebuilds nothing.
TEST_F(EDDiscussionViewsTest, CountsLineWithTheNewPartInTheTint) {
  switchTo(QStringLiteral("phone"));
  struct Case {
    quint32 total, unread;
    QString text;
    NSUInteger newFrom; // where the tinted part starts; npos: none
  };
  const NSUInteger none = std::numeric_limits<NSUInteger>::max();
  const Case cases[] = {
      {0, 0, QString(), none},
      {1, 0, QStringLiteral("1 reply"), none},
      {0, 3, QStringLiteral("3 new"), 0},
      {5, 2, QStringLiteral("5 replies - 2 new"), 12},
      {1200, 1, QStringLiteral("1,200 replies - 1 new"), 16},
  };
  auto cell = discussionCell();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    cell->setTotalRepliesCount(c.total);
    cell->setUnreadRepliesCount(c.unread);
    const auto text = cell->repliesCountLabel()->attributedText();
    EXPECT_EQ(text ? text->string() : QString(), c.text);
    if (c.newFrom == none) {
      if (text && text->length() > 0) {
        EXPECT_FALSE(sameColor(colorAt(text, 0), cell->tintColor()));
      }
      continue;
    }
    ASSERT_TRUE(text);
    EXPECT_TRUE(sameColor(colorAt(text, c.newFrom), cell->tintColor()));
    EXPECT_TRUE(sameColor(colorAt(text, text->length() - 1), cell->tintColor()));
    if (c.newFrom > 0) {
      EXPECT_TRUE(sameColor(colorAt(text, 0), UIColor::grayColor()));
    }
  }
  const auto before = cell->repliesCountLabel()->attributedText();
  cell->setTotalRepliesCount(1200);
  EXPECT_EQ(cell->repliesCountLabel()->attributedText(), before);
}

// Only the mark after the dash is orange, on the discussion and the reply rows alike; an empty name
// clears the line even for an instructor.
TEST_F(EDDiscussionViewsTest, AuthorLineMarksOnlyTheInstructorWord) {
  switchTo(QStringLiteral("tablet"));
  const auto orange = UIColor::colorWithRed(1, 0.4, 0, 1);
  auto row = discussionCell();
  auto reply = replyCell();
  for (const UILabelPtr &label : {row->authorLabel(), reply->authorLabel()}) {
    SCOPED_TRACE(label == row->authorLabel() ? "row" : "reply");
    if (label == row->authorLabel()) {
      row->setAuthorName(QStringLiteral("Instructor Ames"));
      row->setAuthorIsInstructor(true);
    } else {
      reply->setAuthorName(QStringLiteral("Instructor Ames"));
      reply->setAuthorIsInstructor(true);
    }
    const auto text = label->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QStringLiteral("Instructor Ames – Instructor"));
    EXPECT_TRUE(sameColor(colorAt(text, 0), UIColor::grayColor()));
    EXPECT_TRUE(sameColor(colorAt(text, 18), orange));
    EXPECT_TRUE(sameColor(colorAt(text, text->length() - 1), orange));
  }
  row->setAuthorName(QString());
  EXPECT_FALSE(row->authorLabel()->attributedText());
  row->setAuthorName(QStringLiteral("Sam"));
  row->setAuthorIsInstructor(false);
  EXPECT_EQ(row->authorLabel()->attributedText()->string(), QStringLiteral("Sam"));
}

// "General discussion" for the course's own; topic > post for a post's; the topic alone without a
// post title; a post-level row with neither is cleared, so a reused row shows nothing stale.
TEST_F(EDDiscussionViewsTest, BreadcrumbForCourseAndPostDiscussions) {
  switchTo(QStringLiteral("phone"));
  auto cell = discussionCell();
  const auto shown = [&] { return cell->navigationContextLabel()->text(); };
  EXPECT_EQ(shown(), QStringLiteral("General discussion"));
  cell->setPostLevel(true);
  cell->setTopicName(QStringLiteral("Optics"));
  cell->setPostTitle(QStringLiteral("Mirror lab"));
  EXPECT_EQ(shown(), QStringLiteral("Optics > Mirror lab"));
  cell->setPostTitle(QString());
  EXPECT_EQ(shown(), QStringLiteral("Optics"));
  cell->setTopicName(QString());
  EXPECT_EQ(shown(), QString());
  cell->setPostLevel(false);
  EXPECT_EQ(shown(), QStringLiteral("General discussion"));
}

// The dot shows for unread rows that are not removed; removed rows hide avatar, author and title
// and show the removed text; hidden rows fade. Back from removed, an unread row shows its dot.
TEST_F(EDDiscussionViewsTest, DiscussionRowLooksByViewMode) {
  switchTo(QStringLiteral("phone"));
  auto cell = discussionCell();
  cell->setFrame(CGRectMake(0, 0, 320, 76));
  cell->setTitle(QStringLiteral("Lab partners"));
  EXPECT_FALSE(cell->blueDotImageView()->isHidden());
  cell->setViewMode(EDDiscussionViewModeRemoved);
  EXPECT_TRUE(cell->blueDotImageView()->isHidden());
  EXPECT_TRUE(cell->authorImageView()->isHidden());
  EXPECT_TRUE(cell->titleLabel()->isHidden());
  EXPECT_FALSE(cell->discussionRemovedLabel()->isHidden());
  EXPECT_FALSE(cell->repliesCountLabel()->isHidden());
  EXPECT_EQ(cell->contentView()->alpha(), 1);
  cell->setViewMode(EDDiscussionViewModeNormal);
  EXPECT_FALSE(cell->blueDotImageView()->isHidden());
  cell->setViewed(true);
  EXPECT_TRUE(cell->blueDotImageView()->isHidden());
  cell->setViewMode(EDDiscussionViewModeHidden);
  EXPECT_FLOAT_EQ(cell->contentView()->alpha(), 0.3f);
  EXPECT_FALSE(cell->contentView()->isOpaque());
  cell->setShowSpinner(true);
  cell->layoutIfNeeded();
  EXPECT_FALSE(cell->spinnerView()->isHidden());
  EXPECT_EQ(CGRectGetMaxX(cell->spinnerView()->frame()), cell->contentView()->bounds().size.width - 6);
  EXPECT_EQ(cell->customSeparatorLeftMargin(), 45);
}

// Removed replies are 20 high; a reply without a body 41; the body wraps within the table width
// less the columns: 247 of a 320-point phone table, 659 of a 768-point tablet one.
TEST_F(EDDiscussionViewsTest, ReplyRowHeights) {
  struct Case {
    const char *device;
    CGFloat table, wrap;
  };
  for (const Case &c : {Case{"phone", 320, 247}, Case{"tablet", 768, 659}}) {
    SCOPED_TRACE(c.device);
    switchTo(QString::fromLatin1(c.device));
    EXPECT_EQ(EDDiscussionReplyCell::heightWithBody(kBody, c.table, EDDiscussionViewModeRemoved), 20);
    EXPECT_EQ(EDDiscussionReplyCell::heightWithBody(QString(), c.table, EDDiscussionViewModeNormal), 41);
    const CGRect measured =
        boundingRectWithSize(kBody, {c.wrap, std::numeric_limits<CGFloat>::max()},
                             NSStringDrawingUsesLineFragmentOrigin, EDDiscussionReplyCell::bodyAttributes());
    EXPECT_EQ(EDDiscussionReplyCell::heightForBodyText(kBody, c.table, true), std::floor(measured.size.height));
    EXPECT_EQ(EDDiscussionReplyCell::heightForBodyText(kBody, c.table, false), std::floor(measured.size.height));
    EXPECT_GT(std::floor(measured.size.height), 22); // wraps
  }
}

// Kept heights are told apart by the whole body: bodies of one length that agree at both ends
// but not between them each get their own height, asked for in turn.
TEST_F(EDDiscussionViewsTest, BodiesAlikeAtTheirEndsKeepTheirOwnHeights) {
  switchTo(QStringLiteral("phone"));
  const QString head = QStringLiteral("Opening words of the reply: "), tail = QStringLiteral(" and the same close.");
  const QString wide = head + QString(QStringLiteral("ab ")).repeated(20) + tail;
  const QString tall = head + QString(QStringLiteral("\n\n\n")).repeated(20) + tail;
  ASSERT_EQ(wide.size(), tall.size());
  for (const QString &body : {wide, tall, wide, tall}) {
    const CGRect measured =
        boundingRectWithSize(body, {247, std::numeric_limits<CGFloat>::max()}, NSStringDrawingUsesLineFragmentOrigin,
                             EDDiscussionReplyCell::bodyAttributes());
    EXPECT_EQ(EDDiscussionReplyCell::heightForBodyText(body, 320, true), std::floor(measured.size.height));
  }
  EXPECT_GT(EDDiscussionReplyCell::heightForBodyText(tall, 320, true),
            EDDiscussionReplyCell::heightForBodyText(wide, 320, true) + 20 * 20);
}

// The body is laid out once for its row's height and its cell: a cell showing a measured body, a
// web link in it included, lays nothing out again and fits its text view to the lines it shows;
// configured again with what it shows it has nothing to lay out; reused for another body it lays
// that one out.
TEST_F(EDDiscussionViewsTest, AReplyBodyIsLaidOutOnceForItsRowAndItsCell) {
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    switchTo(QString::fromLatin1(device));
    const CGFloat table = QVDeviceIsPadIdiom() ? 768 : 320;
    const CGFloat line = QVDeviceIsPadIdiom() ? 22 : 20; // the body's line pitch
    const QString tag = QString::fromLatin1(device);
    const QString bodies[] = {kBody + u' ' + tag, QStringLiteral("See https://optics.lumora.test/mirrors for the ray "
                                                                 "diagrams, %1 edition.")
                                                      .arg(tag)};
    auto cell = replyCell();
    for (const QString &body : bodies) {
      SCOPED_TRACE(body.toStdString());
      const quint64 made = NSLayoutManager::layoutsMade();
      const CGFloat height = EDDiscussionReplyCell::heightForBodyText(body, table, true);
      EXPECT_EQ(NSLayoutManager::layoutsMade(), made + 1);
      cell->setFrame(CGRectMake(0, 0, table, EDDiscussionReplyCell::heightWithBody(body, table, 0)));
      cell->setBody(body);
      cell->layoutIfNeeded();
      EXPECT_EQ(NSLayoutManager::layoutsMade(), made + 1) << "the cell took the measured lines";
      const UITextViewPtr &text = cell->bodyTextView();
      EXPECT_EQ(text->text(), body);
      EXPECT_EQ(text->bounds().size.height, height);
      EXPECT_EQ(std::floor(CGRectGetMaxY(text->layoutManager()->usedRectForTextContainer(text->textContainer()))),
                height);
      EXPECT_GE(height, line);
    }
    EXPECT_TRUE(cell->bodyTextView()->attributedText()->attributeAtIndex(NSLinkAttributeName, 5).isValid());
    // Configured again as it shows (an update of its row): nothing is to be laid out.
    cell->setBody(bodies[1]);
    cell->setShowSpinner(false);
    EXPECT_FALSE(cell->layer()->needsLayout());
    cell->setShowSpinner(true);
    EXPECT_TRUE(cell->layer()->needsLayout());
    cell->layoutIfNeeded();
    cell->setShowSpinner(true);
    EXPECT_FALSE(cell->layer()->needsLayout());
    cell->setShowSpinner(false);
    // Reused for a body never measured: it is laid out, and the row follows it.
    const QString other = QStringLiteral("A short reply, %1.").arg(tag);
    const quint64 made = NSLayoutManager::layoutsMade();
    cell->setBody(other);
    cell->layoutIfNeeded();
    EXPECT_EQ(NSLayoutManager::layoutsMade(), made + 1);
    EXPECT_EQ(cell->bodyTextView()->text(), other);
    EXPECT_EQ(cell->bodyTextView()->bounds().size.height, line);
  }
}

// A reply's time reads as of now, whatever a cell or an earlier row showed: configured again with
// the same time after midnight or in another locale, the cell shows the text the formatter makes
// now, and the time label is refitted to it.
TEST_F(EDDiscussionViewsTest, AReplyTimeIsNeverShownStale) {
  switchTo(QStringLiteral("phone"));
  const NSDate time = NSDate::date().dateByAddingTimeInterval(-3600);
  const auto fresh = [&] {
    return QV::dateStringFromDate(time, NSDateFormatterShortStyle, NSDateFormatterShortStyle, true);
  };
  struct Case {
    const char *what;
    std::function<void()> change, undo;
  };
  const Case cases[] = {
      {"a day passed", [&] { advance(86400); }, [] {}},
      {"another locale",
       [] { NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("de_DE"))); },
       [] { NSLocale::setCurrentLocale(nullptr); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto cell = replyCell();
    cell->setFrame(CGRectMake(0, 0, 320, 100));
    cell->setAuthorName(QStringLiteral("Sam"));
    cell->setCreateTime(time);
    cell->layoutIfNeeded();
    const QString before = cell->createTimeLabel()->text();
    EXPECT_EQ(before, fresh());
    c.change();
    const QString now = fresh();
    EXPECT_NE(now, before) << "the change shows in the formatter's text";
    // Another cell of the same time, and this one configured again.
    auto other = replyCell();
    other->setCreateTime(time);
    EXPECT_EQ(other->createTimeLabel()->text(), now);
    cell->setCreateTime(time);
    EXPECT_EQ(cell->createTimeLabel()->text(), now);
    cell->layoutIfNeeded();
    const UILabelPtr &label = cell->createTimeLabel();
    EXPECT_EQ(label->frame().size.width, label->sizeThatFits(CGSizeZero).width);
    EXPECT_EQ(CGRectGetMaxX(cell->authorLabel()->frame()) + 8, label->frame().origin.x);
    c.undo();
  }
}

// The author and time labels are fitted to each reply a reused cell shows: a longer name and a
// later time, then none of either.
TEST_F(EDDiscussionViewsTest, AReusedReplyCellFitsItsAuthorAndTimeLabels) {
  switchTo(QStringLiteral("phone"));
  auto cell = replyCell();
  cell->setFrame(CGRectMake(0, 0, 320, 100));
  const auto show = [&](const QString &name, const std::optional<NSDate> &time) {
    cell->setAuthorName(name);
    cell->setCreateTime(time);
    cell->layoutIfNeeded();
  };
  show(QStringLiteral("Sam"), NSDate::date());
  const CGRect shortName = cell->authorLabel()->frame(), firstTime = cell->createTimeLabel()->frame();
  EXPECT_GT(shortName.size.height, 0);
  // Another day's date is longer than today's relative text.
  show(QStringLiteral("Samantha Lensgrinder"), NSDate::date().dateByAddingTimeInterval(-20 * 86400));
  const CGRect time = cell->createTimeLabel()->frame();
  EXPECT_EQ(time.size.width, cell->createTimeLabel()->sizeThatFits(CGSizeZero).width);
  EXPECT_NE(time.size.width, firstTime.size.width);
  EXPECT_EQ(cell->authorLabel()->frame().size.width, std::max<CGFloat>(0, time.origin.x - 8 - 5));
  show(QString(), std::nullopt);
  EXPECT_EQ(cell->authorLabel()->frame().size.height, 0);
  EXPECT_EQ(cell->createTimeLabel()->frame().size.width, 0);
  EXPECT_TRUE(cell->createTimeLabel()->text().isEmpty());
}

// A time's fitted size is kept per text and device kind: the same text fits the phone's smaller
// metadata font in one cell and the tablet's larger one in another.
TEST_F(EDDiscussionViewsTest, ATimeTextIsFittedPerDeviceKind) {
  const NSDate time = NSDate::date().dateByAddingTimeInterval(-20 * 86400);
  std::optional<CGFloat> phoneWidth;
  for (const char *device : {"phone", "tablet", "phone"}) {
    SCOPED_TRACE(device);
    switchTo(QString::fromLatin1(device));
    auto cell = replyCell();
    cell->setFrame(CGRectMake(0, 0, QVDeviceIsPadIdiom() ? 768 : 320, 100));
    cell->setCreateTime(time);
    cell->layoutIfNeeded();
    const UILabelPtr &label = cell->createTimeLabel();
    EXPECT_EQ(label->frame().size, label->sizeThatFits(CGSizeZero));
    if (!phoneWidth)
      phoneWidth = label->frame().size.width;
    else if (QVDeviceIsPadIdiom()) {
      EXPECT_GT(label->frame().size.width, *phoneWidth);
    } else {
      EXPECT_EQ(label->frame().size.width, *phoneWidth);
    }
  }
}

// Instructors' boxes are orange, others' grey; a removed row takes the cell's colour whoever wrote
// it, also when reused for another removed reply; links are detected and the text is read-only.
TEST_F(EDDiscussionViewsTest, ReplyBoxTintsAndRemovedLook) {
  switchTo(QStringLiteral("phone"));
  auto cell = replyCell();
  EXPECT_TRUE(sameColor(cell->lockupBackgroundView()->backgroundColor(), UIColor::colorWithWhite(0, 0.06)));
  cell->setAuthorIsInstructor(true);
  EXPECT_TRUE(sameColor(cell->lockupBackgroundView()->backgroundColor(), UIColor::colorWithRed(1, 0.4, 0, 0.08)));
  cell->setViewMode(EDDiscussionViewModeRemoved);
  EXPECT_TRUE(sameColor(cell->lockupBackgroundView()->backgroundColor(), UIColor::whiteColor()));
  cell->setAuthorIsInstructor(false);
  cell->setAuthorIsInstructor(true);
  EXPECT_TRUE(sameColor(cell->lockupBackgroundView()->backgroundColor(), UIColor::whiteColor()));
  EXPECT_TRUE(cell->blueDotImageView()->isHidden());
  EXPECT_FALSE(cell->replyRemovedLabel()->isHidden());
  cell->setFrame(CGRectMake(0, 0, 320, 20));
  cell->layoutIfNeeded();
  const CGRect label = cell->replyRemovedLabel()->frame();
  EXPECT_EQ(CGRectGetMaxX(cell->leftReplyRemovedGuideLine()->frame()), label.origin.x - 10);
  EXPECT_EQ(cell->rightReplyRemovedGuideLine()->frame().origin.x, CGRectGetMaxX(label) + 10);
  cell->setViewMode(EDDiscussionViewModeNormal);
  EXPECT_FALSE(cell->blueDotImageView()->isHidden());
  cell->setViewed(true);
  EXPECT_TRUE(cell->blueDotImageView()->isHidden());
  EXPECT_FALSE(cell->bodyTextView()->isEditable());
  EXPECT_FALSE(cell->bodyTextView()->isScrollEnabled());
  EXPECT_EQ(cell->bodyTextView()->dataDetectorTypes(), NSUInteger(UIDataDetectorTypeLink));
  cell->setExpanded(false);
  EXPECT_EQ(cell->moreButton()->titleForState(UIControlStateNormal), QStringLiteral("More"));
  cell->setExpanded(true);
  EXPECT_EQ(cell->moreButton()->titleForState(UIControlStateNormal), QStringLiteral("Less"));
}

// The header's author line, its height limits per device and orientation, the owner's limit, no
// limit, and the condensed look.
TEST_F(EDDiscussionViewsTest, HeaderLinesAndHeightLimits) {
  switchTo(QStringLiteral("tablet"));
  auto header = EDDiscussionDetailedView::make(CGRectMake(0, 0, 768, 600));
  header->setAuthorName(QStringLiteral("Ada Lens"));
  EXPECT_EQ(header->authorLabel()->text(), QStringLiteral("Ada Lens"));
  header->setRepliesCount(1);
  EXPECT_EQ(header->authorLabel()->text(), QStringLiteral("Ada Lens – 1 reply"));
  header->setRepliesCount(40);
  EXPECT_EQ(header->authorLabel()->text(), QStringLiteral("Ada Lens – 40 replies"));
  header->setTitle(QStringLiteral("Mirror lab questions"));
  header->setBody(QStringLiteral("Short."));
  header->layoutSubviews();
  const CGFloat shortHeight = header->scrollView()->bounds().size.height;
  EXPECT_EQ(shortHeight, CGRectGetMaxY(header->bodyLabel()->frame()) + 20);
  QString longBody;
  for (int i = 0; i < 12; ++i)
    longBody += kBody + u'\n';
  header->setBody(longBody);
  header->layoutSubviews();
  EXPECT_EQ(header->scrollView()->bounds().size.height, 264);
  EXPECT_GT(header->scrollView()->contentSize().height, 264);
  header->setMaxHeight(130);
  header->layoutSubviews();
  EXPECT_EQ(header->scrollView()->bounds().size.height, 130);
  header->setMaxHeight(0);
  header->setNoMaxHeight(true);
  header->layoutSubviews();
  EXPECT_EQ(header->scrollView()->bounds().size.height,
            std::min<CGFloat>(600, header->scrollView()->contentSize().height));

  header->setTopicName(QStringLiteral("Optics"));
  EXPECT_EQ(header->breadcrumbLabel()->text(), QStringLiteral("Optics"));
  header->setPostName(QStringLiteral("Mirror lab"));
  EXPECT_EQ(header->breadcrumbLabel()->text(), QStringLiteral("Optics > Mirror lab"));
  header->setTopicName(QString());
  EXPECT_EQ(header->breadcrumbLabel()->text(), QString());

  for (const bool landscape : {false, true}) {
    switchTo(QStringLiteral("phone"), landscape);
    EXPECT_EQ(EDDiscussionDetailedView::defaultMaxHeightForDevice(), landscape ? 80 : 200);
  }
  switchTo(QStringLiteral("phone"));
  auto condensed = EDDiscussionDetailedView::make(CGRectMake(0, 0, 375, 300));
  condensed->setTitle(kLongTitle + u' ' + kLongTitle);
  condensed->setBody(kBody);
  condensed->setTopicName(QStringLiteral("Optics"));
  condensed->setCondensed(true);
  condensed->layoutSubviews();
  EXPECT_EQ(condensed->titleLabel()->numberOfLines(), 4);
  EXPECT_TRUE(condensed->bodyLabel()->isHidden());
  EXPECT_TRUE(condensed->breadcrumbLabel()->isHidden());
  EXPECT_FALSE(condensed->chevronImageView()->isHidden());
  condensed->setViewMode(EDDiscussionViewModeRemoved);
  EXPECT_TRUE(condensed->chevronImageView()->isHidden());
  EXPECT_FALSE(condensed->discussionRemovedLabel()->isHidden());
  condensed->setViewMode(EDDiscussionViewModeHidden);
  EXPECT_FLOAT_EQ(condensed->alpha(), 0.3f);
}

// In a 240-point row the separator stays under the bar and the message fills the 200 below it;
// "Unfollow" is refitted left-aligned; Start stays at the right edge of a wider row.
TEST_F(EDDiscussionViewsTest, PostDiscussionsRow) {
  switchTo(QStringLiteral("phone"));
  auto cell = EDTableViewCell::make<EDDiscussionTopLevelActionsCell>(UITableViewCellStyleDefault, QString());
  cell->setFrame(CGRectMake(0, 0, 320, 240));
  const CGFloat followWidth = cell->followButton()->frame().size.width;
  const CGFloat startRight = 320 - CGRectGetMaxX(cell->startDiscussionButton()->frame());
  cell->setShowNoDiscussionsMessage(true);
  cell->layoutIfNeeded();
  const CGRect separator = cell->customSeparatorView()->frame();
  EXPECT_EQ(separator.origin.y, 40 - separator.size.height);
  EXPECT_EQ(cell->noDiscussionsLabel()->frame(), CGRectMake(0, 40, 320, 200));
  EXPECT_FALSE(cell->noDiscussionsLabel()->isHidden());
  cell->updateFollowButtonText(false);
  EXPECT_EQ(cell->followButton()->titleForState(UIControlStateNormal), QStringLiteral("Unfollow"));
  EXPECT_GT(cell->followButton()->frame().size.width, followWidth);
  EXPECT_EQ(cell->followButton()->frame().origin.x, 10);
  cell->setFrame(CGRectMake(0, 0, 480, 40));
  cell->layoutIfNeeded();
  EXPECT_EQ(480 - CGRectGetMaxX(cell->startDiscussionButton()->frame()), startRight);
  cell->setShowNoDiscussionsMessage(false);
  EXPECT_TRUE(cell->noDiscussionsLabel()->isHidden());
}

class EDDiscussionViewsGoldenTest : public EDDiscussionViewsTest, public ::testing::WithParamInterface<const char *> {};

// Every row look on one sheet: unread, instructor, post-level, hidden, removed, spinner; replies by
// a student, an instructor (with a link), removed and hidden; the full and condensed headers and
// the post row with its message.
TEST_P(EDDiscussionViewsGoldenTest, RowsAndHeadersGolden) {
  const bool pad = QString::fromLatin1(GetParam()) == QStringLiteral("tablet");
  switchTo(QString::fromLatin1(GetParam()));
  const CGFloat width = pad ? 540 : 375;
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, width, pad ? 1180 : 1160));
  window->setBackgroundColor(UIColor::whiteColor());
  CGFloat y = 0;
  const auto place = [&](const UIViewPtr &view, CGFloat height) {
    view->setFrame(CGRectMake(0, y, width, height));
    window->addSubview(view);
    y += height;
  };
  const NSDate when = NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 3600);
  struct Row {
    QString author, title, topic, post;
    bool instructor, viewed, spinner;
    qint32 mode;
    quint32 total, unread;
  };
  const Row rows[] = {
      {"Sam Reed", kLongTitle, {}, {}, false, false, false, 0, 3, 3},
      {"Ada Lens", "Ray diagram help", "Optics", "Mirror lab", true, true, false, 0, 1, 0},
      {"Kim Ode", "Lab partners", {}, {}, false, true, false, EDDiscussionViewModeHidden, 0, 0},
      {{}, {}, {}, {}, false, true, false, EDDiscussionViewModeRemoved, 2, 0},
      {"Sam Reed", "Is the quiz open book?", "Optics", {}, false, true, true, 0, 12, 1},
  };
  for (const Row &r : rows) {
    auto cell = discussionCell();
    cell->setAuthorName(r.author);
    cell->setAuthorIsInstructor(r.instructor);
    cell->setTime(when);
    cell->setTitle(r.title);
    cell->setPostLevel(!r.topic.isEmpty());
    cell->setTopicName(r.topic);
    cell->setPostTitle(r.post);
    cell->setTotalRepliesCount(r.total);
    cell->setUnreadRepliesCount(r.unread);
    cell->setViewed(r.viewed);
    cell->setViewMode(r.mode);
    cell->setShowSpinner(r.spinner);
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    place(cell, EDDiscussionCell::heightWithWidth(width, r.title, r.mode));
  }
  struct Reply {
    QString author, body;
    bool instructor, viewed;
    qint32 mode;
  };
  const Reply replies[] = {
      {"Sam Reed", "Scattering: shorter wavelengths bounce around more.", false, false, 0},
      {"Ada Lens", "See https://optics.lumora.test/rayleigh for the whole story.", true, true, 0},
      {{}, {}, false, true, EDDiscussionViewModeRemoved},
      {"Kim Ode", "Off topic, sorry.", false, true, EDDiscussionViewModeHidden},
  };
  for (const Reply &r : replies) {
    auto cell = replyCell();
    cell->setAuthorName(r.author);
    cell->setAuthorIsInstructor(r.instructor);
    cell->setCreateTime(when);
    cell->setBody(r.body);
    cell->setViewed(r.viewed);
    cell->setViewMode(r.mode);
    place(cell, EDDiscussionReplyCell::heightWithBody(r.body, width, r.mode));
  }
  for (const bool condensed : {false, true}) {
    auto header = EDDiscussionDetailedView::make(CGRectMake(0, 0, width, 100));
    header->setCondensed(condensed);
    header->setAuthorName(QStringLiteral("Ada Lens"));
    header->setRepliesCount(2);
    header->setCreateTime(when);
    header->setTitle(QStringLiteral("Why is the sky blue?"));
    header->setBody(QStringLiteral("We saw the sunset go red in the lab video. What makes the midday sky blue?"));
    header->setTopicName(QStringLiteral("Optics"));
    header->setPostName(QStringLiteral("Light and colour"));
    header->setFrame(CGRectMake(0, 0, width, 400));
    header->layoutSubviews();
    const CGFloat height = header->scrollView()->bounds().size.height;
    place(header, height);
    header->layoutSubviews();
    auto shadow = EDDiscussionShadowView::make(CGRectZero);
    shadow->setFrame(CGRectMake(0, y, width, 5));
    window->addSubview(shadow);
  }
  auto actions = EDTableViewCell::make<EDDiscussionTopLevelActionsCell>(UITableViewCellStyleDefault, QString());
  actions->setShowNoDiscussionsMessage(true);
  place(actions, 240);

  window->layoutIfNeeded();
  const QImage image =
      CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("discussion-views-") + GetParam(), QStringLiteral("discussions")));
}

INSTANTIATE_TEST_SUITE_P(Devices, EDDiscussionViewsGoldenTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });

// A link in a reply opens under the system's URL policy (web and mail links on the desktop);
// anything else is refused, and the text view itself opens nothing.
TEST_F(EDDiscussionViewsTest, ReplyLinksOpenUnderTheURLPolicy) {
  switchTo(QStringLiteral("phone"));
  auto cell = replyCell();
  cell->setBody(QStringLiteral("See https://optics.lumora.test/sky or write to ada@lumora.test"));
  struct Case {
    const char *url;
    bool opened;
  };
  for (const Case &c : {Case{"https://optics.lumora.test/sky", true}, Case{"mailto:ada@lumora.test", true},
                        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}}) {
    SCOPED_TRACE(c.url);
    const QString url = QString::fromLatin1(c.url);
    EXPECT_FALSE(
        cell->shouldInteractWithURLInRange(cell->bodyTextView(), NSURL::URLWithString(url), NSMakeRange(4, 10)));
    EXPECT_EQ(desktopOpenedURLs().contains(url), c.opened);
  }
}
