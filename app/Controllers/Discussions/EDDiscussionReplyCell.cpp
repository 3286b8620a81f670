#include "Controllers/Discussions/EDDiscussionReplyCell.h"

#include "Library/EDUtil.h"
#include "Model/EDDiscussionReplyDataSource.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSLayoutManager.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDataDetectors.h"

#include <QCache>

#include <cmath>
#include <limits>

namespace {

constexpr CGFloat kReplyUnbounded = std::numeric_limits<CGFloat>::max();

struct EDDiscussionReplyCell_Columns {
  CGFloat left, right, innerLeft, innerRight;
};

EDDiscussionReplyCell_Columns EDDiscussionReplyCell_columns() {
  if (QVDeviceIsPadIdiom()) return {62, 31, 8, 8};
  return {40, 22, 5, 6};
}

// The body's text view as the cell shows it: read-only, its links detected, the text flush with
// its edges. The row height is measured in a view set up alike, whose layout the cell then shares.
void EDDiscussionReplyCell_setUpBodyTextView(UITextView &view) {
  view.setBackgroundColor(UIColor::clearColor());
  view.setScrollEnabled(false);
  view.setEditable(false);
  view.setDataDetectorTypes(UIDataDetectorTypeLink);
  view.setContentInset({0, 0, 0, 0});
  view.setTextContainerInset({0, 0, 0, 0});
  view.textContainer()->setLineFragmentPadding(0);
}

NSAttributedStringPtr EDDiscussionReplyCell_bodyText(const QString &body) {
  return body.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(body, EDDiscussionReplyCell::bodyAttributes());
}

// Heights measured, by body, width and device kind.
struct EDDiscussionReplyCell_MeasureKey {
  CGFloat width;
  bool pad;
  QString body;
  bool operator==(const EDDiscussionReplyCell_MeasureKey &o) const {
    return width == o.width && pad == o.pad && body == o.body;
  }
};
// Hashed by the body's length and its first and last characters, which tell bodies apart well
// enough at a fraction of hashing each whole body at every row's height; equal hashes still
// compare the whole body.
size_t qHash(const EDDiscussionReplyCell_MeasureKey &k, size_t seed = 0) {
  const QStringView body(k.body);
  const qsizetype n = body.size(), ends = std::min<qsizetype>(16, n);
  quint64 h = 0xcbf29ce484222325ull ^ quint64(n);
  const auto mix = [&h](char16_t c) { h = (h ^ c) * 0x100000001b3ull; };
  for (qsizetype i = 0; i < ends; ++i) {
    mix(body[i].unicode());
    mix(body[n - 1 - i].unicode());
  }
  return qHashMulti(seed, k.width, k.pad, h);
}

// Fitted time labels, by text and device kind (the metadata font follows the kind).
struct EDDiscussionReplyCell_TimeKey {
  bool pad;
  QString text;
  bool operator==(const EDDiscussionReplyCell_TimeKey &o) const { return pad == o.pad && text == o.text; }
};
size_t qHash(const EDDiscussionReplyCell_TimeKey &k, size_t seed = 0) { return qHashMulti(seed, k.pad, k.text); }

// A thread shows the same few times again and again, in whichever cell shows them: the time label
// showing a text is fitted once per text (main thread only, as every cell is).
CGSize EDDiscussionReplyCell_fittedTimeSize(const UILabel &label, const QString &text) {
  static QCache<EDDiscussionReplyCell_TimeKey, CGSize> fitted(1000);
  const EDDiscussionReplyCell_TimeKey key{QVDeviceIsPadIdiom(), text};
  if (const CGSize *known = fitted.object(key)) return *known;
  const CGSize size = label.sizeThatFits(CGSizeZero);
  fitted.insert(key, new CGSize(size));
  return size;
}

UIViewPtr EDDiscussionReplyCell_guideLine() {
  auto line = std::make_shared<UIView>();
  line->setBackgroundColor(UIColor::colorWithWhite(152 / 255.0, 1));
  line->setHidden(true);
  return line;
}

} // namespace

CGSize EDDiscussionReplyCell::KeptFit::sizeOf(const UILabel &label) {
  // The label's text is replaced, never changed in place: the same text is the same size.
  NSAttributedStringPtr shown = label.attributedText();
  if (!measured || shown != text) {
    text = std::move(shown);
    size = label.sizeThatFits(CGSizeZero);
    measured = true;
  }
  return size;
}

EDDiscussionReplyCell::EDDiscussionReplyCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

EDDiscussionReplyCell::~EDDiscussionReplyCell() {
  if (m_moreButton) m_moreButton->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
}

const QVariantMap &EDDiscussionReplyCell::bodyAttributes() {
  static const QVariantMap pad =
      ED::discussionTextAttributes(UIFont::systemFontOfSize(16), 22, NSLineBreakByWordWrapping, UIColor::blackColor());
  static const QVariantMap phone =
      ED::discussionTextAttributes(UIFont::systemFontOfSize(14), 20, NSLineBreakByWordWrapping, UIColor::blackColor());
  return QVDeviceIsPadIdiom() ? pad : phone;
}

const QVariantMap &EDDiscussionReplyCell::metadataAttributes() { return ED::discussionMetadataAttributes(); }

void EDDiscussionReplyCell::makeViews() {
  if (m_lockupBackgroundView) return;
  m_avatarContainer = std::make_shared<UIView>();
  m_lockupBackgroundView = std::make_shared<UIView>();
  m_lockupBackgroundView->setBackgroundColor(UIColor::colorWithWhite(0, 0.06));
  m_lockupBackgroundView->setOpaque(false);
  m_spinnerView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_spinnerView->setHidden(true);
  for (const UIViewPtr &view : {m_avatarContainer, m_lockupBackgroundView, UIViewPtr(m_spinnerView)})
    contentView()->addSubview(view);

  m_blueDotImageView = ED::makeDiscussionDotView();
  m_authorImageView = ED::makeDiscussionAvatarView();
  m_avatarContainer->addSubview(m_blueDotImageView);
  m_avatarContainer->addSubview(m_authorImageView);

  m_authorLabel = std::make_shared<UILabel>();
  m_createTimeLabel = std::make_shared<UILabel>();
  m_bodyTextView = std::make_shared<UITextView>();
  EDDiscussionReplyCell_setUpBodyTextView(*m_bodyTextView);
  m_bodyTextView->setDelegate(std::static_pointer_cast<EDDiscussionReplyCell>(shared_from_this()));
  m_leftReplyRemovedGuideLine = EDDiscussionReplyCell_guideLine();
  m_rightReplyRemovedGuideLine = EDDiscussionReplyCell_guideLine();
  m_replyRemovedLabel = std::make_shared<UILabel>();
  m_replyRemovedLabel->setText(NSLocalizedString(QStringLiteral("Reply removed")));
  m_replyRemovedLabel->setFont(UIFont::italicSystemFontOfSize(12));
  m_replyRemovedLabel->setTextColor(UIColor::colorWithWhite(152 / 255.0, 1));
  m_replyRemovedLabel->sizeToFit();
  m_replyRemovedLabel->setHidden(true);
  for (const UIViewPtr &view :
       {UIViewPtr(m_authorLabel), UIViewPtr(m_bodyTextView), UIViewPtr(m_createTimeLabel), m_leftReplyRemovedGuideLine,
        m_rightReplyRemovedGuideLine, UIViewPtr(m_replyRemovedLabel)})
    m_lockupBackgroundView->addSubview(view);

  // Kept for a screen that would collapse replies; no screen here does, so it is not laid out.
  m_moreButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_moreButton->setTitleForState(NSLocalizedString(QStringLiteral("Less")), UIControlStateNormal);
  m_moreButton->addTargetActionForControlEvents(std::static_pointer_cast<EDDiscussionReplyCell>(shared_from_this()),
                                                QStringLiteral("moreButtonTapped:"),
                                                &EDDiscussionReplyCell::moreButtonTapped, UIControlEventTouchUpInside);
  updateLook();
}

const UIImageViewPtr &EDDiscussionReplyCell::blueDotImageView() {
  makeViews();
  return m_blueDotImageView;
}
const UIImageViewPtr &EDDiscussionReplyCell::authorImageView() {
  makeViews();
  return m_authorImageView;
}
const UIViewPtr &EDDiscussionReplyCell::lockupBackgroundView() {
  makeViews();
  return m_lockupBackgroundView;
}
const UIViewPtr &EDDiscussionReplyCell::avatarContainer() {
  makeViews();
  return m_avatarContainer;
}
const UILabelPtr &EDDiscussionReplyCell::authorLabel() {
  makeViews();
  return m_authorLabel;
}
const UITextViewPtr &EDDiscussionReplyCell::bodyTextView() {
  makeViews();
  showBodyText();
  return m_bodyTextView;
}
const UILabelPtr &EDDiscussionReplyCell::createTimeLabel() {
  makeViews();
  return m_createTimeLabel;
}
const UIButtonPtr &EDDiscussionReplyCell::moreButton() {
  makeViews();
  return m_moreButton;
}
const UIViewPtr &EDDiscussionReplyCell::leftReplyRemovedGuideLine() {
  makeViews();
  return m_leftReplyRemovedGuideLine;
}
const UIViewPtr &EDDiscussionReplyCell::rightReplyRemovedGuideLine() {
  makeViews();
  return m_rightReplyRemovedGuideLine;
}
const UILabelPtr &EDDiscussionReplyCell::replyRemovedLabel() {
  makeViews();
  return m_replyRemovedLabel;
}
const std::shared_ptr<UIActivityIndicatorView> &EDDiscussionReplyCell::spinnerView() {
  makeViews();
  return m_spinnerView;
}

void EDDiscussionReplyCell::setAuthorIsInstructor(bool instructor) {
  if (instructor == m_authorIsInstructor) return;
  m_authorIsInstructor = instructor;
  updateAuthorLabelText();
  applyBoxColor();
}

void EDDiscussionReplyCell::setExpanded(bool expanded) {
  if (expanded == m_expanded) return;
  m_expanded = expanded;
  moreButton()->setTitleForState(expanded ? NSLocalizedString(QStringLiteral("Less"))
                                          : NSLocalizedString(QStringLiteral("More")),
                                 UIControlStateNormal);
  updateBodyTextViewText();
}

void EDDiscussionReplyCell::setViewed(bool viewed) {
  if (viewed == m_viewed) return;
  m_viewed = viewed;
  updateLook();
}

void EDDiscussionReplyCell::setAuthorImage(const UIImagePtr &image) {
  if (image == m_authorImage) return;
  m_authorImage = image;
  authorImageView()->setImage(image);
}

void EDDiscussionReplyCell::setAuthorName(const QString &name) {
  if (name == m_authorName) return;
  m_authorName = name;
  updateAuthorLabelText();
}

void EDDiscussionReplyCell::setCreateTime(const std::optional<NSDate> &time) {
  // The same time is formatted again: its text turns with the day ("Today", then a date).
  m_createTime = time;
  updateCreateTimeLabelText();
}

void EDDiscussionReplyCell::setBody(const QString &body) {
  if (body == m_body) return;
  m_body = body;
  updateBodyTextViewText();
}

void EDDiscussionReplyCell::setViewMode(qint32 mode) {
  if (mode == m_viewMode) return;
  m_viewMode = mode;
  updateLook();
}

void EDDiscussionReplyCell::setShowSpinner(bool show) {
  if (show == !spinnerView()->isHidden() && show == m_spinnerView->isAnimating()) return;
  m_spinnerView->setHidden(!show);
  if (show)
    m_spinnerView->startAnimating();
  else
    m_spinnerView->stopAnimating();
  setNeedsLayout();
}

void EDDiscussionReplyCell::moreButtonTapped() { setExpanded(!m_expanded); }

void EDDiscussionReplyCell::updateAuthorLabelText() {
  authorLabel()->setAttributedText(ED::discussionAuthorLine(m_authorName, m_authorIsInstructor, metadataAttributes()));
  setNeedsLayout();
}

void EDDiscussionReplyCell::updateCreateTimeLabelText() {
  const QString text = m_createTime ? ED::discussionReplyTimeString(*m_createTime) : QString();
  makeViews();
  if (text == m_createTimeText) return;
  m_createTimeText = text;
  m_createTimeLabel->setAttributedText(
      text.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(text, metadataAttributes()));
  m_createTimeFit = {m_createTimeLabel->attributedText(), EDDiscussionReplyCell_fittedTimeSize(*m_createTimeLabel, text),
                     true};
  setNeedsLayout();
}

void EDDiscussionReplyCell::updateBodyTextViewText() {
  makeViews();
  m_bodyTextView->textContainer()->setMaximumNumberOfLines(m_expanded ? 0 : 4);
  // A text view that has no width yet would lay the body out at none, only to lay it out again at
  // its own: it takes the body once the cell has given it its frame.
  m_bodyTextPending = true;
  if (m_bodyTextView->bounds().size.width > 0) showBodyText();
  setNeedsLayout();
}

void EDDiscussionReplyCell::showBodyText() {
  if (!m_bodyTextPending) return;
  m_bodyTextPending = false;
  m_bodyTextView->layoutIfNeeded();
  m_bodyTextView->setAttributedText(EDDiscussionReplyCell_bodyText(m_body));
}

void EDDiscussionReplyCell::applyBoxColor() {
  const auto &box = lockupBackgroundView();
  if (m_viewMode == EDDiscussionViewModeRemoved)
    box->setBackgroundColor(backgroundColor());
  else
    box->setBackgroundColor(m_authorIsInstructor ? UIColor::colorWithRed(1, 0.4, 0, 0.08)
                                                 : UIColor::colorWithWhite(0, 0.06));
  box->setNeedsDisplay();
}

void EDDiscussionReplyCell::updateLook() {
  makeViews();
  const bool removed = m_viewMode == EDDiscussionViewModeRemoved;
  m_blueDotImageView->setHidden(removed || m_viewed);
  for (const UIViewPtr &view : {UIViewPtr(m_authorImageView), UIViewPtr(m_authorLabel), UIViewPtr(m_bodyTextView),
                                UIViewPtr(m_createTimeLabel)})
    view->setHidden(removed);
  for (const UIViewPtr &view :
       {m_leftReplyRemovedGuideLine, m_rightReplyRemovedGuideLine, UIViewPtr(m_replyRemovedLabel)})
    view->setHidden(!removed);
  applyBoxColor();
  ED::applyDiscussionViewModeAlpha(contentView(), m_viewMode);
  setNeedsLayout();
}

void EDDiscussionReplyCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  makeViews();
  const auto c = EDDiscussionReplyCell_columns();
  const CGSize content = contentView()->bounds().size;
  const CGRect box = CGRectMake(c.left, 3, std::max<CGFloat>(0, content.width - c.right - c.left),
                                std::max<CGFloat>(0, content.height - 6));
  m_lockupBackgroundView->setFrame(box);

  if (m_viewMode == EDDiscussionViewModeRemoved) {
    const CGSize label = m_replyRemovedLabel->bounds().size;
    const CGRect removed = CGRectMake(std::floor((box.size.width - label.width) / 2),
                                      std::floor((box.size.height - label.height) / 2), label.width, label.height);
    m_replyRemovedLabel->setFrame(removed);
    const CGFloat pixel = EDUtil::onePixel();
    const CGFloat middle = std::floor(box.size.height / 2);
    m_leftReplyRemovedGuideLine->setFrame(CGRectMake(0, middle, std::max<CGFloat>(0, removed.origin.x - 10), pixel));
    const CGFloat rightStart = CGRectGetMaxX(removed) + 10;
    m_rightReplyRemovedGuideLine->setFrame(
        CGRectMake(rightStart, middle, std::max<CGFloat>(0, box.size.width - rightStart), pixel));
  } else {
    const CGSize block = ED::layoutDiscussionAvatarBlock(m_blueDotImageView, m_authorImageView);
    m_avatarContainer->setFrame(CGRectMake(std::floor((c.left - block.width) / 2), 4, block.width, block.height));

    const CGSize time = m_createTimeFit.sizeOf(*m_createTimeLabel);
    m_createTimeLabel->setFrame(CGRectMake(box.size.width - c.innerRight - time.width, 1, time.width, time.height));
    m_authorLabel->setFrame(CGRectMake(c.innerLeft, 1,
                                       std::max<CGFloat>(0, m_createTimeLabel->frame().origin.x - 8 - c.innerLeft),
                                       m_authorFit.sizeOf(*m_authorLabel).height));
    const CGFloat bodyTop =
        std::max(CGRectGetMaxY(m_authorLabel->frame()), CGRectGetMaxY(m_createTimeLabel->frame())) + 6;
    m_bodyTextView->setFrame(CGRectMake(c.innerLeft, bodyTop,
                                        std::max<CGFloat>(0, box.size.width - c.innerLeft - c.innerRight),
                                        heightForBodyText(m_body, content.width, m_expanded)));
    showBodyText();
  }

  if (!m_spinnerView->isHidden()) {
    const CGSize spinner = m_spinnerView->bounds().size;
    m_spinnerView->setFrame(CGRectMake(content.width - c.right + std::floor((c.right - spinner.width) / 2),
                                       std::floor((content.height - spinner.height) / 2), spinner.width,
                                       spinner.height));
  }
}

bool EDDiscussionReplyCell::shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) {
  if (const auto application = UIApplication::sharedApplication()) application->openURL(url);
  return false;
}

CGFloat EDDiscussionReplyCell::heightForBodyText(const QString &body, CGFloat width, bool expanded) {
  (void)expanded; // every reply shows in full: the row always covers the whole body
  if (body.isEmpty()) return 0;
  const auto c = EDDiscussionReplyCell_columns();
  const CGFloat inner = width - (c.left + c.right + c.innerLeft + c.innerRight);
  // Every table update asks again for each row and each layout of a cell for its own: a body is
  // measured once per width (main thread only, as every caller is).
  static QCache<EDDiscussionReplyCell_MeasureKey, CGFloat> measuredHeights(2000);
  const EDDiscussionReplyCell_MeasureKey key{inner, QVDeviceIsPadIdiom(), body};
  if (const CGFloat *known = measuredHeights.object(key)) return *known;
  // Measured by laying the body out as the cell's text view will: the text view showing it then
  // takes these lines and lays out nothing again.
  // Kept for the process's life: no view is left to destroy after the application has gone.
  static const UITextViewPtr &measure = *new UITextViewPtr([] {
    auto view = std::make_shared<UITextView>();
    EDDiscussionReplyCell_setUpBodyTextView(*view);
    return view;
  }());
  measure->textContainer()->setSize({std::max<CGFloat>(0, inner), kReplyUnbounded});
  measure->setAttributedText(EDDiscussionReplyCell_bodyText(body));
  const CGRect used = measure->layoutManager()->usedRectForTextContainer(measure->textContainer());
  const CGFloat height = std::floor(CGRectGetMaxY(used));
  measuredHeights.insert(key, new CGFloat(height));
  return height;
}

CGFloat EDDiscussionReplyCell::heightWithBody(const QString &body, CGFloat width, qint32 viewMode) {
  if (viewMode == EDDiscussionViewModeRemoved) return 20;
  return heightForBodyText(body, width, true) + 41;
}

CGFloat EDDiscussionReplyCell::heightWithReply(const std::shared_ptr<EDDiscussionReplyDataSource> &reply, CGFloat width,
                                               bool expanded, qint32 viewMode) {
  if (viewMode == EDDiscussionViewModeRemoved) return 20;
  return heightForBodyText(reply ? reply->body() : QString(), width, expanded) + 41;
}
