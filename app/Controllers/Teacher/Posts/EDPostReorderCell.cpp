#include "Controllers/Teacher/Posts/EDPostReorderCell.h"

#include "Controllers/Posts/EDMeasuredTextHeights.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UIActionSheet+SPI_UIActionSheet.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIPopoverController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <QHash>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDPostReorderCell, {"_deleteButton", [](const EDPostReorderCell &o) {
                                       return const_cast<EDPostReorderCell &>(o).deleteButton();
                                     }});

namespace {

constexpr CGFloat kDetailMaxHeight = 63;
constexpr CGFloat kDeleteSide = 23;
// Line-fragment origin with the last visible line truncated.
constexpr NSStringDrawingOptions kMeasureOptions = NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine;

QVariant EDPostReorderCell_style(CGFloat lineHeight, bool truncating) {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setMinimumLineHeight(lineHeight);
  style->setMaximumLineHeight(lineHeight);
  if (truncating) {
    style->setLineHeightMultiple(1.0);
    style->setLineBreakMode(NSLineBreakByTruncatingTail);
  }
  return QVariant::fromValue(NSParagraphStylePtr(style));
}

QVariantMap EDPostReorderCell_attributes(const UIFontPtr &font, const UIColorPtr &color, const QVariant &style) {
  return {{NSFontAttributeName, QVariant::fromValue(font)},
          {NSForegroundColorAttributeName, QVariant::fromValue(color)},
          {NSParagraphStyleAttributeName, style}};
}

// Each set once per process, shared by every row.
const QVariantMap &titleAttributes() {
  static const QVariantMap set = EDPostReorderCell_attributes(
      EDThemeNotebook::sharedTheme()->mediumFontWithSize(20), UIColor::blackColor(), EDPostReorderCell_style(22, true));
  return set;
}
const QVariant &detailStyle() {
  static const QVariant style = EDPostReorderCell_style(21, false);
  return style;
}
const QVariantMap &greyAttributes() {
  static const QVariantMap set =
      EDPostReorderCell_attributes(UIFont::systemFontOfSize(14), UIColor::grayColor(), detailStyle());
  return set;
}
const QVariantMap &draftAttributes() {
  static const QVariantMap set = EDPostReorderCell_attributes(
      UIFont::systemFontOfSize(14), EDThemeNotebook::sharedTheme()->orangeKeyColor(), detailStyle());
  return set;
}
const QVariantMap &messageAttributes() {
  static const QVariantMap set =
      EDPostReorderCell_attributes(UIFont::systemFontOfSize(16), UIColor::blackColor(), detailStyle());
  return set;
}

QString EDPostReorderCell_date(const std::optional<NSDate> &date) {
  return date ? ED::keptDateStringFromDate(*date, NSDateFormatterMediumStyle, NSDateFormatterShortStyle, true) : QString();
}

// A piece of a row's detail: its text and the attributes it is shown in (one of the sets above).
struct EDPostReorderCell_Piece {
  QString text;
  const QVariantMap *attributes;
};

std::vector<EDPostReorderCell_Piece> EDPostReorderCell_detailPieces(const EDTeacherPostPtr &post) {
  std::vector<EDPostReorderCell_Piece> pieces;
  if (!post) return pieces;
  const QString message = post->plainTextMessage();
  if (post->LMRPost::isPublished()) {
    const QString date = EDPostReorderCell_date(post->publishTime());
    pieces.push_back({post->isAnnouncement()
                          ? NSStringWithFormat(NSLocalizedString(QStringLiteral("Announcement - %@")), date)
                          : date,
                      &greyAttributes()});
    if (!message.isEmpty()) pieces.push_back({QStringLiteral(" - ") + message, &messageAttributes()});
  } else {
    pieces.push_back({NSLocalizedString(QStringLiteral("Draft")), &draftAttributes()});
    pieces.push_back({NSStringWithFormat(message.isEmpty() ? QStringLiteral(" - %@") : QStringLiteral(" - %@ - "),
                                         EDPostReorderCell_date(post->modifyDate())),
                      &greyAttributes()});
    if (!message.isEmpty()) pieces.push_back({message, &messageAttributes()});
  }
  return pieces;
}

NSMutableAttributedStringPtr EDPostReorderCell_detailOf(const std::vector<EDPostReorderCell_Piece> &pieces) {
  auto text = std::make_shared<NSMutableAttributedString>(QString());
  for (const EDPostReorderCell_Piece &piece : pieces)
    text->appendAttributedString(NSAttributedString(piece.text, *piece.attributes));
  return text;
}

// Row heights by the texts that set them: the screen is made anew over every refetched course,
// whose posts bring the same texts, and it asks every row's height as it loads. The attributes
// are set once per process, so the texts, their styles and the width decide a height. Past its
// bound the memory starts again.
class EDPostReorderCell_RowHeights {
public:
  std::optional<CGFloat> find(const QString &key) const {
    std::lock_guard hold(m_lock);
    if (const auto it = m_heights.constFind(key); it != m_heights.cend()) return *it;
    return std::nullopt;
  }
  void insert(const QString &key, CGFloat height) {
    std::lock_guard hold(m_lock);
    if (m_heights.size() >= kLimit) m_heights.clear();
    m_heights.insert(key, height);
  }

private:
  static constexpr qsizetype kLimit = 8192;
  mutable std::mutex m_lock;
  QHash<QString, CGFloat> m_heights;
};

EDPostReorderCell_RowHeights &EDPostReorderCell_rowHeights() {
  static EDPostReorderCell_RowHeights heights;
  return heights;
}

} // namespace

EDPostReorderCellPtr EDPostReorderCell::self() {
  return std::static_pointer_cast<EDPostReorderCell>(shared_from_this());
}

NSAttributedStringPtr EDPostReorderCell::attributedTitleStringForPost(const EDTeacherPostPtr &post) {
  if (!post || LMR::isEmptyString(post->title())) return nullptr;
  return std::make_shared<NSAttributedString>(post->title(), titleAttributes());
}

NSAttributedStringPtr EDPostReorderCell::attributedDetailStringForPost(const EDTeacherPostPtr &post) {
  return EDPostReorderCell_detailOf(EDPostReorderCell_detailPieces(post));
}

CGFloat EDPostReorderCell::heightForPost(const EDTeacherPostPtr &post, CGFloat width) {
  const CGFloat W = width - kTextX - kTrailing;
  QString title = post ? post->title() : QString();
  if (LMR::isEmptyString(title)) title.clear();
  const std::vector<EDPostReorderCell_Piece> pieces = EDPostReorderCell_detailPieces(post);
  // The key: the width, then each text after its style and length, so that no two rows share one
  // unless they show the same texts in the same styles.
  qsizetype size = 4 + 3 + title.size();
  for (const EDPostReorderCell_Piece &piece : pieces)
    size += 3 + piece.text.size();
  QString key;
  key.reserve(size);
  const auto add = [&](char16_t style, const QString &text) {
    const char16_t head[] = {style, char16_t(text.size()), char16_t(text.size() >> 16)};
    key.append(QStringView(head, 3));
    key.append(text);
  };
  quint64 bits = 0;
  std::memcpy(&bits, &W, sizeof bits);
  const char16_t box[] = {char16_t(bits), char16_t(bits >> 16), char16_t(bits >> 32), char16_t(bits >> 48)};
  key.append(QStringView(box, 4));
  add(u'T', title);
  for (const EDPostReorderCell_Piece &piece : pieces)
    add(piece.attributes == &messageAttributes() ? u'M' : piece.attributes == &draftAttributes() ? u'D' : u'G',
        piece.text);
  if (const std::optional<CGFloat> known = EDPostReorderCell_rowHeights().find(key)) return *known;
  const CGFloat titleHeight =
      title.isEmpty()
          ? 0
          : ED::measuredHeightOfText(NSAttributedString(title, titleAttributes()), {W, std::numeric_limits<CGFloat>::max()},
                                     kMeasureOptions);
  const CGFloat height =
      titleHeight + 42 + ED::measuredHeightOfText(*EDPostReorderCell_detailOf(pieces), {W, kDetailMaxHeight}, kMeasureOptions);
  EDPostReorderCell_rowHeights().insert(key, height);
  return height;
}

void EDPostReorderCell::makeParts() {
  if (m_partsMade) return;
  m_partsMade = true;
  // An overlay call site: the row's views are its initialiser's work, made on first use.
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [this] {
    setClipsToBounds(true);
    setBackgroundColor(UIColor::clearColor());
    m_whiteBackground = std::make_shared<UIView>(bounds());
    m_whiteBackground->setBackgroundColor(UIColor::whiteColor());
    setBackgroundView(m_whiteBackground);
    contentView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_deleteButton->setImageForState(UIImage::imageNamed(QStringLiteral("edit_remove")), UIControlStateNormal);
    m_deleteButton->addTargetActionForControlEvents(self(), QStringLiteral("deleteButtonTapped:"),
                                                    &EDPostReorderCell::deleteButtonTapped,
                                                    UIControlEventTouchUpInside);
    contentView()->addSubview(m_deleteButton);

    m_titleLabel = std::make_shared<UILabel>(CGRectZero);
    m_titleLabel->setNumberOfLines(1);
    contentView()->addSubview(m_titleLabel);

    m_detailTextView = std::make_shared<UITextView>(CGRectZero);
    m_detailTextView->textContainer()->setMaximumNumberOfLines(3);
    m_detailTextView->textContainer()->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_detailTextView->setEditable(false);
    m_detailTextView->setSelectable(false);
    m_detailTextView->setScrollEnabled(false);
    m_detailTextView->setTextContainerInset(UIEdgeInsets{0, -4, 0, -4});
    contentView()->addSubview(m_detailTextView);

    m_bottomBorder = std::make_shared<UIView>(CGRectZero);
    m_bottomBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
    addSubview(m_bottomBorder);

    m_emptySectionLabel = std::make_shared<UILabel>(CGRectZero);
    m_emptySectionLabel->setFont(UIFont::systemFontOfSize(14));
    m_emptySectionLabel->setTextColor(UIColor::lightGrayColor());
    m_emptySectionLabel->setText(NSLocalizedString(QStringLiteral("No posts in this topic")));
    m_emptySectionLabel->setNumberOfLines(1);
    m_emptySectionLabel->setTextAlignment(NSTextAlignmentCenter);
    m_emptySectionLabel->setHidden(true);
    contentView()->addSubview(m_emptySectionLabel);
  });
}

const UILabelPtr &EDPostReorderCell::titleLabel() {
  makeParts();
  return m_titleLabel;
}

const std::shared_ptr<UITextView> &EDPostReorderCell::detailTextView() {
  makeParts();
  return m_detailTextView;
}

const UIViewPtr &EDPostReorderCell::bottomBorder() {
  makeParts();
  return m_bottomBorder;
}

const UILabelPtr &EDPostReorderCell::emptySectionLabel() {
  makeParts();
  return m_emptySectionLabel;
}

const UIButtonPtr &EDPostReorderCell::deleteButton() {
  makeParts();
  return m_deleteButton;
}

void EDPostReorderCell::setEmptySection(bool empty) {
  makeParts();
  if (empty == m_emptySection) return;
  m_emptySection = empty;
  m_emptySectionLabel->setHidden(!empty);
  for (const UIViewPtr &part : {UIViewPtr(m_deleteButton), UIViewPtr(m_titleLabel), UIViewPtr(m_detailTextView), m_bottomBorder})
    part->setHidden(empty);
  m_whiteBackground->setBackgroundColor(empty ? UIColor::clearColor() : UIColor::whiteColor());
  setNeedsLayout();
}

void EDPostReorderCell::setFrame(const CGRect &frame) {
  UITableViewCell::setFrame(frame);
  // A collapsed placeholder (its topic holds posts) must not draw its text over the next row.
  if (m_partsMade && m_emptySection)
    m_emptySectionLabel->setHidden(std::fabs(frame.size.height) < std::numeric_limits<double>::epsilon());
}

void EDPostReorderCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  makeParts();
  const CGRect cell = bounds();
  const CGFloat W = cell.size.width - kTextX - kTrailing;
  if (m_emptySection) {
    m_emptySectionLabel->sizeToFit();
    const CGFloat height = m_emptySectionLabel->bounds().size.height;
    m_emptySectionLabel->setFrame(CGRectIntegral(CGRectMake(kTextX, (cell.size.height - height) / 2, W, height)));
    return;
  }
  m_deleteButton->setFrame(
      CGRectIntegral(CGRectMake(9.5, CGRectGetMidY(cell) - kDeleteSide / 2, kDeleteSide, kDeleteSide)));
  const CGFloat titleHeight = m_titleLabel->sizeThatFits({W, std::numeric_limits<CGFloat>::max()}).height;
  m_titleLabel->setFrame(CGRectMake(kTextX, kTitleTop, W, titleHeight));
  m_detailTextView->setFrame(
      CGRectMake(kTextX, CGRectGetMaxY(m_titleLabel->frame()) + 4, W, cell.size.height - 19 - 19 - 4 - titleHeight));
  const CGFloat pixel = ED::onePixelForMainScreen();
  m_bottomBorder->setFrame(
      EDRectPixelAlignedOrigin(CGRectMake(kTextX, cell.size.height - pixel, cell.size.width, pixel)));
}

void EDPostReorderCell::deleteButtonTapped(const UIActionTargetPtr &) {
  makeParts();
  m_actionSheet = std::make_shared<UIActionSheet>(QString(), std::static_pointer_cast<UIActionSheetDelegate>(self()),
                                                  NSLocalizedString(QStringLiteral("Cancel")),
                                                  NSLocalizedString(QStringLiteral("Delete this Post")));
  if (const auto destructive = ED::spi_buttonAtIndex(m_actionSheet, 0))
    destructive->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  ED::spi_presentFromRect(m_actionSheet, m_deleteButton->frame(), contentView(), UIPopoverArrowDirectionLeft, {}, 0,
                          true);
}

void EDPostReorderCell::didDismissWithButtonIndex(const UIActionSheetPtr &, NSInteger buttonIndex) {
  const auto sheet = m_actionSheet;
  m_actionSheet.reset();
  if (buttonIndex == 0 && sheet)
    if (const auto listener = delegate()) listener->postReorderCellDidTapDelete(self());
}
