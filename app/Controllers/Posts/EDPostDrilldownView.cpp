#include "EDPostDrilldownView.h"

#include "Controllers/Posts/EDAssignmentCellData.h"
#include "Controllers/Posts/EDAssignmentExpansion.h"
#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Model/EDCourseDataSource.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Shell/Categories/UILabel+EDAdditions.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kSearchClearedNotification = QStringLiteral("EDSearchSessionDidClearNavigationURL");
// Posts, among the search's result types.
constexpr int kPostResultType = 3;

bool EDPostDrilldownView_pad() { return QVDeviceIsPadIdiom(); }

NSURL messageBaseURL() { return NSURL::URLWithString(QStringLiteral("vivoridu:///")); }

} // namespace

EDPostDrilldownViewPtr EDPostDrilldownView::viewWithFrame(const CGRect &frame, bool teacherMode) {
  auto view = std::make_shared<EDPostDrilldownView>(frame, teacherMode);
  view->setBackgroundColor(UIColor::whiteColor());
  view->setAlwaysBounceVertical(true);
  view->setShowsHorizontalScrollIndicator(false);
  return view;
}

EDPostDrilldownView::EDPostDrilldownView(const CGRect &frame, bool teacherMode)
    : UIScrollView(frame), m_teacherMode(teacherMode), m_leftMargin(EDPostDrilldownView_pad() ? 40 : 15), m_rightMargin(EDPostDrilldownView_pad() ? 15 : 16) {}

EDPostDrilldownView::~EDPostDrilldownView() {
  if (m_messageView) m_messageView->setDelegate({});
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDPostDrilldownView> EDPostDrilldownView::selfPtr() {
  return std::static_pointer_cast<EDPostDrilldownView>(shared_from_this());
}

// Subviews.

CGRect EDPostDrilldownView::initialMessageFrame() const { return CGRectMake(m_leftMargin, 18, bounds().size.width, 1); }

const EDHighlightWebViewPtr &EDPostDrilldownView::messageView() {
  if (!m_messageView) {
    m_messageView = std::make_shared<EDHighlightWebView>(initialMessageFrame());
    m_messageView->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(selfPtr()));
    m_messageView->scrollView()->setScrollEnabled(false);
    m_messageView->setBackgroundColor(backgroundColor());
    m_messageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(m_messageView);
  }
  return m_messageView;
}

const EDHighlightLabelPtr &EDPostDrilldownView::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<EDHighlightLabel>();
    m_titleLabel->setFont(UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), EDPostDrilldownView_pad() ? 26 : 24));
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setBackgroundColor(backgroundColor());
    if (!EDPostDrilldownView_pad()) m_titleLabel->setPublicLineSpacing(27);
    addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const UILabelPtr &EDPostDrilldownView::dateLabel() {
  if (!m_dateLabel) {
    m_dateLabel = std::make_shared<UILabel>(CGRectMake(0, 0, 415, 1));
    m_dateLabel->setFont(UIFont::systemFontOfSize(EDPostDrilldownView_pad() ? 14 : 12));
    m_dateLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
    m_dateLabel->setNumberOfLines(1);
    m_dateLabel->setBackgroundColor(backgroundColor());
    addSubview(m_dateLabel);
  }
  return m_dateLabel;
}

EDMarkAsViewedButtonPtr EDPostDrilldownView::markAsViewedButton() {
  if (m_teacherMode) return nullptr;
  if (!m_markAsViewedButton) {
    m_markAsViewedButton = EDMarkAsViewedButton::make();
    m_markAsViewedButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("markAsViewedAction:"),
                                                          &EDPostDrilldownView::markAsViewedAction,
                                                          UIControlEventTouchDown);
    if (!EDPostDrilldownView_pad()) m_markAsViewedButton->setFont(UIFont::systemFontOfSize(12));
    addSubview(m_markAsViewedButton);
  }
  return m_markAsViewedButton;
}

// The post.

QString EDPostDrilldownView::postDrilldownDateFromDate(const NSDate &date) {
  return QV::mediumDateStringFromDate(date) + QLatin1Char(' ') + QV::shortStandardTimeStringFromDate(date);
}

void EDPostDrilldownView::setData(const std::shared_ptr<EDTableCellData> &data) {
  const auto cellData = std::dynamic_pointer_cast<EDPostCellData>(data);
  m_post = cellData ? cellData->post() : nullptr;
  const auto course = m_post ? m_post->courseDataSource() : nullptr;
  const auto time = m_post ? m_post->publishTime() : std::nullopt;
  dateLabel()->setText(time && course && course->isInSession() ? postDrilldownDateFromDate(*time) : QString());
  titleLabel()->setText(m_post ? m_post->title() : QString());
  if (const auto button = markAsViewedButton(); button && m_post && button->isSelected() != m_post->isRead())
    button->setSelected(m_post->isRead());
  if (m_post) loadPostMessage(m_post->message());

  for (const auto &widget : m_assignmentWidgets) widget->removeFromSuperview();
  m_assignmentWidgets.clear();
  auto assignments = m_post ? m_post->assignmentDataSources() : std::vector<EDAssignmentDataSourcePtr>{};
  std::stable_sort(assignments.begin(), assignments.end(),
                   [](const auto &a, const auto &b) { return a->order() < b->order(); });
  for (const auto &assignment : assignments) {
    auto widget = EDAssignmentWidget::widgetWithFrame(CGRectMake(0, 0, bounds().size.width, EDPostDrilldownView_pad() ? 44 : 48));
    widget->setDelegate(std::static_pointer_cast<EDAssignmentWidgetDelegate>(selfPtr()));
    widget->setHasAccessoryView(false);
    widget->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
    widget->setExpanded(true);
    widget->setIsPostDetail(true);
    widget->setHidden(m_contentHidden);
    widget->setNeedsLayout();
    m_assignmentWidgets.push_back(widget);
    addSubview(widget);
  }

  if (!m_observing) {
    const std::weak_ptr<EDPostDrilldownView> weak = selfPtr();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification &notification) {
          if (const auto self = weak.lock()) self->searchNavigationContextDidClear(notification);
        },
        kSearchClearedNotification);
    m_observing = true;
  }
  setContentOffset(CGPointZero);
  setNeedsLayout();
}

QString EDPostDrilldownView::truncatedMessage(const QString &message, int limit) {
  if (message.size() <= limit) return message;
  qsizetype cut = limit;
  // Never half of a surrogate pair.
  if (cut > 0 && message.at(cut - 1).isHighSurrogate()) --cut;
  QString head = message.left(cut);
  // Never inside a tag: an opening bracket after the last closing one goes with its tag.
  const qsizetype open = head.lastIndexOf(QLatin1Char('<'));
  if (open >= 0 && open > head.lastIndexOf(QLatin1Char('>'))) head.truncate(open);
  // Never inside an entity: "&name" or "&#123" without its semicolon yet goes whole.
  const qsizetype amp = head.lastIndexOf(QLatin1Char('&'));
  if (amp >= 0 && head.size() - amp <= 32) {
    bool entity = true;
    for (qsizetype i = amp + 1; i < head.size() && entity; ++i)
      entity = head.at(i).isLetterOrNumber() || head.at(i) == QLatin1Char('#');
    if (entity) head.truncate(amp);
  }
  return head;
}

QVariantMap EDPostDrilldownView::messagePageProperties() const {
  const bool isPad = EDPostDrilldownView_pad();
  return {
      {QStringLiteral("font-family"), UIFont::systemFontOfSize(17)->familyName()},
      {QStringLiteral("font-size"), 16},
      {QStringLiteral("color"), QStringLiteral("#000000")},
      {QStringLiteral("background-color"), m_isInIndexCard ? QStringLiteral("transparent") : QStringLiteral("#FFFFFF")},
      {QStringLiteral("line-height"), 23},
      {QStringLiteral("margin-top"), 8},
      {QStringLiteral("margin-bottom"), 12},
      {QStringLiteral("margin-left"), 8},
      {QStringLiteral("margin-right"), 8},
      {QStringLiteral("headerExtra"),
       isPad ? QString()
             : QStringLiteral("<meta name='viewport' content='width=device-width' />\n"
                              "<body style = '-webkit-text-size-adjust: none;'>")},
  };
}

void EDPostDrilldownView::loadPostMessage(const QString &message) {
  if (message.isNull() || message == m_postRawMessage) return;
  setContentHidden(true);
  m_postRawMessage = message;
  const QString page = ED::styledHTMLBodyWithProperties(truncatedMessage(message), messagePageProperties());
  m_documentLoadPending = true;
  messageView()->loadHTMLStringBaseURL(page, messageBaseURL());
  messageView()->setFrame(initialMessageFrame());
}

// Only the message's own document loads; a tapped web or mail link opens outside, and the page
// stays. Frames, redirects, refreshes, scripts' loads and other schemes are refused.
bool EDPostDrilldownView::shouldStartLoadWithRequest(const UIWebViewPtr &, const NSURLRequest &request,
                                                     UIWebViewNavigationType navigationType) {
  const NSURL &url = request.URL();
  if (m_documentLoadPending && url == messageBaseURL()) {
    m_documentLoadPending = false;
    return true;
  }
  const QString scheme = url.scheme().toLower();
  if (navigationType == UIWebViewNavigationTypeLinkClicked &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
    UIApplication::sharedApplication()->openURL(url);
    return false;
  }
  NSLogString(QStringLiteral("post page: refused a load of ") + url.absoluteString());
  return false;
}

void EDPostDrilldownView::webViewDidFinishLoad(const UIWebViewPtr &) {
  setContentHidden(false);
  messageView()->setHighlightString(searchHighlight());
  setNeedsLayout();
}

QString EDPostDrilldownView::searchHighlight() const {
  const auto search = EDSearchViewController::sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  if (!session || !m_post) return {};
  return session->highlightStringForResultTypeAsset(kPostResultType, m_post->postID());
}

void EDPostDrilldownView::searchNavigationContextDidClear(const NSNotification &) {
  if (m_messageView) m_messageView->setHighlightString(QString());
  setNeedsLayout();
}

void EDPostDrilldownView::setContentHidden(bool hidden) {
  if (hidden == m_contentHidden) return;
  m_contentHidden = hidden;
  messageView()->setHidden(hidden);
  titleLabel()->setHidden(hidden);
  dateLabel()->setHidden(hidden);
  if (const auto button = markAsViewedButton()) button->setHidden(hidden);
  for (const auto &widget : m_assignmentWidgets) widget->setHidden(hidden);
}

// Layout.

void EDPostDrilldownView::resizeMessageViewHeight() {
  const auto &page = messageView();
  CGRect frame = page->frame();
  frame.size.height = page->scrollView()->contentSize().height;
  if (EDPostDrilldownView_pad()) {
    frame.origin.x -= 12;
    frame.size.width += 12;
  }
  page->setFrame(frame);
}

void EDPostDrilldownView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const CGFloat w = bounds().size.width;
  const bool isPad = EDPostDrilldownView_pad();
  const QString highlight = searchHighlight();
  titleLabel()->setHighlightString(highlight);
  for (size_t i = 0; i < m_assignmentWidgets.size(); ++i) {
    const auto &widget = m_assignmentWidgets[i];
    widget->titleLabel()->setHighlightString(highlight);
    widget->setExpanded(true);
    if (i > 0) {
      const auto &before = m_assignmentWidgets[i - 1];
      const auto assignment = before->assignment();
      widget->setShouldShowTopBorder(!(before->isExpanded() && assignment && assignment->hasMaterial()));
    }
  }

  const auto &title = titleLabel();
  title->sizeToFit();
  const CGRect box = CGRectMake(m_leftMargin, isPad ? 22 : 12, w - 2 * m_leftMargin, bounds().size.height);
  const CGRect text = ED::ed_textRectForBounds(title, box);
  title->setFrame(CGRectMake(box.origin.x, box.origin.y, box.size.width, text.size.height));

  const auto &date = dateLabel();
  date->sizeToFit();
  date->setFrame(CGRectMake(title->frame().origin.x, CGRectGetMaxY(title->frame()) + 10, date->frame().size.width,
                            date->frame().size.height));

  CGFloat top = CGRectGetMaxY(date->frame());
  if (const auto button = markAsViewedButton()) {
    const CGSize size = button->sizeThatFits(CGSizeMake(w - m_leftMargin - m_rightMargin, std::numeric_limits<CGFloat>::max()));
    const CGFloat y = std::max(date->frame().origin.y, CGRectGetMaxY(title->frame()));
    button->setFrame(CGRectMake(w - m_rightMargin - size.width, y, size.width, size.height));
    top = std::max(top, CGRectGetMaxY(button->frame()));
  }

  const auto &page = messageView();
  page->setFrame(CGRectMake(title->frame().origin.x - (isPad ? 2 : 15), top, title->frame().size.width + m_leftMargin, 1));
  resizeMessageViewHeight();

  CGFloat y = CGRectGetMaxY(page->frame()) + 10;
  const CGFloat x = isPad ? title->frame().origin.x - 23 : 0;
  const CGFloat width = isPad ? w - x : w;
  for (const auto &widget : m_assignmentWidgets) {
    widget->setShouldLimitAssignmentTitleHeight(false);
    const CGFloat h = EDAssignmentWidget::heightWithBoundingWidth(width, widget->assignment(), widget->isExpanded(),
                                                                  false, false, true);
    widget->setFrame(CGRectMake(x, y, width, h));
    y += h;
  }
  setContentSize(CGSizeMake(w, y));
}

// Controls.

// Both are overlay call sites: the accessibility overlay announces the layout change after them.
void EDPostDrilldownView::markAsViewedAction() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("markAsViewedAction:"), [this] {
    const auto delegate = markdelegate();
    const auto button = markAsViewedButton();
    if (!delegate || !button) return;
    if (button->isSelected())
      delegate->postDrilldownViewMarkAsUnWatched(this);
    else
      delegate->postDrilldownViewMarkAsWatched(this);
  });
}

void EDPostDrilldownView::widgetWasTapped(EDAssignmentWidget *widget) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("widgetWasTapped:"), [this, widget] {
    widget->setExpanded(!widget->isExpanded());
    indicateAssignmentForWidget(widget, widget->isExpanded());
    setNeedsLayout();
  });
}

void EDPostDrilldownView::indicateAssignmentForWidget(EDAssignmentWidget *widget, bool expanded) {
  const auto assignment = widget ? widget->assignment() : nullptr;
  if (!assignment || assignment->assignmentID().isEmpty()) return;
  const auto post = assignment->postDataSource();
  const auto course = post ? post->courseDataSource() : nullptr;
  QStringList *expandedIDs = course ? EDAssignmentExpansion::expandedAssignmentsOfCourse(course->courseID()) : nullptr;
  if (!expandedIDs) return;
  if (expanded) {
    if (!expandedIDs->contains(assignment->assignmentID())) expandedIDs->append(assignment->assignmentID());
  } else {
    expandedIDs->removeAll(assignment->assignmentID());
  }
}

void EDPostDrilldownView::expandHighlightedWidgets() {
  for (const auto &widget : m_assignmentWidgets) {
    widget->setNeedsLayout();
    if (!widget->isExpanded()) indicateAssignmentForWidget(widget.get(), false);
  }
}

void EDPostDrilldownView::widgetCheckboxWasTapped(EDAssignmentWidget *widget) {
  if (const auto delegate = markdelegate()) delegate->postDrilldownViewWidgetCheckboxWasTapped(this, widget);
}
