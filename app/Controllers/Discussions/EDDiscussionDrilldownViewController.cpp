#include "Controllers/Discussions/EDDiscussionDrilldownViewController.h"

#include "Library/EDCourseLibrary.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Categories/UITabBarController+SPI_UITabBarController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"

#include <cmath>

namespace {

const QString kEDDiscussionDrilldown_detailViewTapped = QStringLiteral("detailViewTapped:");

double EDDiscussionDrilldown_duration(const NSNotification &notification) {
  return notification.userInfo().value(UIKeyboardAnimationDurationUserInfoKey).toDouble();
}

NSUInteger EDDiscussionDrilldown_curveOptions(const NSNotification &notification) {
  return NSUInteger(notification.userInfo().value(UIKeyboardAnimationCurveUserInfoKey).toLongLong()) << 16;
}

} // namespace

std::shared_ptr<EDDiscussionDrilldownViewController> EDDiscussionDrilldownViewController::make() {
  auto screen = std::make_shared<EDDiscussionDrilldownViewController>();
  screen->m_repliesListViewController->setDelegate(std::weak_ptr<EDRepliesListViewControllerDelegate>(screen));
  return screen;
}

EDDiscussionDrilldownViewController::EDDiscussionDrilldownViewController()
    : m_repliesListViewController(std::make_shared<EDRepliesListViewController>(UITableViewStylePlain)) {}

EDDiscussionDrilldownViewController::~EDDiscussionDrilldownViewController() {
  observeKeyboard(false);
  if (m_discussionDrilldownView) {
    const auto &bar = m_discussionDrilldownView->composeReplyView();
    bar->submitButton()->removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
    bar->textView()->setDelegate({});
  }
  if (m_detailViewTapRecognizer) m_detailViewTapRecognizer->removeTargetAction(nullptr, QString());
}

std::shared_ptr<EDDiscussionDrilldownViewController> EDDiscussionDrilldownViewController::selfPtr() {
  return std::static_pointer_cast<EDDiscussionDrilldownViewController>(shared_from_this());
}

bool EDDiscussionDrilldownViewController::isLandscape(UIInterfaceOrientation orientation) {
  return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

void EDDiscussionDrilldownViewController::loadView() {
  m_discussionDrilldownView = EDDiscussionDrilldownView::make(UIScreen::mainScreen()->bounds());
  setView(m_discussionDrilldownView);
}

void EDDiscussionDrilldownViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeBottom);
  if (QVDeviceIsPadIdiom()) setTitle(NSLocalizedString(QStringLiteral("Discussion")));
  const auto &content = m_discussionDrilldownView;
  if (!QVDeviceIsPadIdiom()) {
    content->discussionDetailView()->setCondensed(true);
    m_detailViewTapRecognizer =
        std::make_shared<UITapGestureRecognizer>(selfPtr(), kEDDiscussionDrilldown_detailViewTapped);
    content->discussionDetailView()->addGestureRecognizer(m_detailViewTapRecognizer);
  }
  addChildViewController(m_repliesListViewController);
  content->setRepliesTableView(m_repliesListViewController->tableView());
  m_repliesListViewController->didMoveToParentViewController(selfPtr());
  const auto &bar = content->composeReplyView();
  bar->submitButton()->addTargetActionForControlEvents(selfPtr(), QStringLiteral("submitReplyTapped:"),
                                                       &EDDiscussionDrilldownViewController::submitReplyTapped,
                                                       UIControlEventTouchUpInside);
  bar->textView()->setDelegate(std::weak_ptr<UITextViewDelegate>(selfPtr()));
}

bool EDDiscussionDrilldownViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const std::shared_ptr<UIActionTarget> &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == kEDDiscussionDrilldown_detailViewTapped) {
    if (m_detailViewTapRecognizer && m_detailViewTapRecognizer->state() == UIGestureRecognizerStateEnded)
      detailViewTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDDiscussionDrilldownViewController::observeKeyboard(bool observe) {
  auto center = NSNotificationCenter::defaultCenter();
  if (m_observingKeyboard) center->removeObserver(this);
  m_observingKeyboard = observe;
  if (!observe || !m_discussionDrilldownView) return;
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  const auto call = [weak](void (EDDiscussionDrilldownViewController::*handler)(const NSNotification &)) {
    return [weak, handler](const NSNotification &notification) {
      if (const auto self = weak.lock())
        (static_cast<EDDiscussionDrilldownViewController &>(*self).*handler)(notification);
    };
  };
  center->addObserver(this, call(&EDDiscussionDrilldownViewController::keyboardWillShow),
                      UIKeyboardWillShowNotification);
  center->addObserver(this, call(&EDDiscussionDrilldownViewController::keyboardWillHide),
                      UIKeyboardWillHideNotification);
  center->addObserver(this, call(&EDDiscussionDrilldownViewController::replyTextViewTextDidChange),
                      UITextViewTextDidChangeNotification,
                      NSNotificationObject(m_discussionDrilldownView->composeReplyView()->textView()));
}

void EDDiscussionDrilldownViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_viewIsAppearing = true;
  observeKeyboard(true);
  reloadData();
  updateReplyTextViewEditable();
  updateReplySubmitButton();
  showBodyPlaceholderIfNeeded();
  if (!QVDeviceIsPadIdiom())
    if (const auto tabs = tabBarController()) ED::spi_hideTabBar(tabs);
}

void EDDiscussionDrilldownViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  m_viewIsAppearing = false;
}

void EDDiscussionDrilldownViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (m_discussionDrilldownView) m_discussionDrilldownView->composeReplyView()->textView()->resignFirstResponder();
  if (!QVDeviceIsPadIdiom())
    if (const auto tabs = tabBarController()) ED::spi_showTabBar(tabs);
  observeKeyboard(false);
}

QString EDDiscussionDrilldownViewController::typedText() const {
  if (!m_discussionDrilldownView || !m_replyTextViewPlaceholderHidden) return {};
  return m_discussionDrilldownView->composeReplyView()->textView()->text();
}

QString EDDiscussionDrilldownViewController::draftForDiscussionID(const QString &discussionID) const {
  if (m_discussion && m_discussion->discussionID() == discussionID) return typedText();
  const auto it = m_drafts.find(discussionID);
  return it == m_drafts.end() ? QString() : it->second;
}

void EDDiscussionDrilldownViewController::keepDraft() {
  if (!m_discussion) return;
  const QString text = typedText();
  if (text.isEmpty())
    m_drafts.erase(m_discussion->discussionID());
  else
    m_drafts[m_discussion->discussionID()] = text;
}

void EDDiscussionDrilldownViewController::restoreDraft() {
  if (!m_discussionDrilldownView || !m_discussion) return;
  const auto &textView = m_discussionDrilldownView->composeReplyView()->textView();
  const auto it = m_drafts.find(m_discussion->discussionID());
  if (it != m_drafts.end()) {
    textView->setTextColor(UIColor::blackColor());
    textView->setText(it->second);
    m_replyTextViewPlaceholderHidden = true;
  } else {
    textView->setText(QString());
    m_replyTextViewPlaceholderHidden = false;
    showBodyPlaceholderIfNeeded();
  }
  updateReplySubmitButton();
}

void EDDiscussionDrilldownViewController::setDiscussion(const EDDiscussionPtr &discussion) {
  if (discussion == m_discussion) return;
  // Each discussion keeps its own unsent text.
  keepDraft();
  m_discussion = discussion;
  if (m_discussionDrilldownView) {
    m_discussionDrilldownView->composeReplyView()->textView()->resignFirstResponder();
    m_discussionDrilldownView->discussionDetailView()->setHidden(false);
    restoreDraft();
  }
  if (!discussion) return;
  m_repliesListViewController->setCourse(discussion->course());
  m_repliesListViewController->setDiscussionID(discussion->discussionID());
  reloadData();
  if (const auto library = EDCourseLibrary::sharedInstance())
    library->syncRepliesWithCourseDataSource(discussion->course(), discussion->discussionID(), true, false);
}

void EDDiscussionDrilldownViewController::fillHeader(const EDDiscussionDetailedViewPtr &header) const {
  const auto &d = m_discussion;
  header->setAuthorImage(d->authorImage());
  header->setAuthorName(d->authorDisplayName());
  header->setCreateTime(d->createDate());
  header->setRepliesCount(quint32(d->numberTotalReplies()));
  header->setTitle(d->title());
  header->setBody(d->body());
  header->setViewMode(ED::discussionViewMode(d->isRedacted(), d->isHidden()));
  const auto post = d->post();
  header->setTopicName(post ? post->rootTopicName() : QString());
  header->setPostName(post ? post->title() : QString());
}

void EDDiscussionDrilldownViewController::reloadData() {
  if (!isViewLoaded()) return;
  m_repliesListViewController->reloadData();
  if (!m_discussion) return;
  fillHeader(m_discussionDrilldownView->discussionDetailView());
  if (m_detailViewTapRecognizer) m_detailViewTapRecognizer->setEnabled(!m_discussion->isRedacted());
  m_discussionDrilldownView->setNeedsLayout();
}

void EDDiscussionDrilldownViewController::replyCountUpdated(NSUInteger count) {
  if (m_discussionDrilldownView) m_discussionDrilldownView->discussionDetailView()->setRepliesCount(quint32(count));
}

void EDDiscussionDrilldownViewController::updateReplySubmitButton() {
  if (!m_discussionDrilldownView) return;
  const auto &bar = m_discussionDrilldownView->composeReplyView();
  bar->setShowSubmittingSpinner(m_replyCreateRequest != nullptr);
  bar->submitButton()->setEnabled(m_replyTextViewPlaceholderHidden &&
                                  !ED::discussionTrimmed(bar->textView()->text()).isEmpty());
}

void EDDiscussionDrilldownViewController::updateReplyTextViewEditable() {
  if (m_discussionDrilldownView)
    m_discussionDrilldownView->composeReplyView()->textView()->setEditable(m_replyCreateRequest == nullptr);
}

void EDDiscussionDrilldownViewController::setReplyCreateRequest(const std::shared_ptr<EDReplyCreateRequest> &request) {
  m_replyCreateRequest = request;
  updateReplyTextViewEditable();
}

void EDDiscussionDrilldownViewController::showBodyPlaceholderIfNeeded() {
  if (!m_discussionDrilldownView) return;
  const auto &textView = m_discussionDrilldownView->composeReplyView()->textView();
  // Typed text stays; a placeholder already showing is not set again.
  if (!textView->text().isEmpty()) return;
  textView->setTextColor(UIColor::colorWithWhite(186 / 255.0, 1));
  textView->setText(NSLocalizedString(QStringLiteral("Write a reply")));
  m_replyTextViewPlaceholderHidden = false;
}

bool EDDiscussionDrilldownViewController::textViewShouldBeginEditing(const UITextViewPtr &) {
  return !m_viewIsAppearing;
}

void EDDiscussionDrilldownViewController::textViewDidBeginEditing(const UITextViewPtr &textView) {
  if (m_replyTextViewPlaceholderHidden) return;
  textView->setText(QString());
  textView->setTextColor(UIColor::blackColor());
  m_replyTextViewPlaceholderHidden = true;
  updateReplySubmitButton();
}

void EDDiscussionDrilldownViewController::textViewDidChange(const UITextViewPtr &) {
  if (QVDeviceIsPadIdiom()) updateReplyBarHeight(true);
}

void EDDiscussionDrilldownViewController::textViewDidEndEditing(const UITextViewPtr &) {
  showBodyPlaceholderIfNeeded();
  updateReplySubmitButton();
}

void EDDiscussionDrilldownViewController::replyTextViewTextDidChange(const NSNotification &) {
  updateReplySubmitButton();
}

void EDDiscussionDrilldownViewController::submitReplyTapped() {
  if (!m_discussion || m_replyCreateRequest || !m_replyTextViewPlaceholderHidden) return;
  const QString body = ED::discussionTrimmed(m_discussionDrilldownView->composeReplyView()->textView()->text());
  if (body.isEmpty()) return;
  const auto course = m_discussion->course();
  auto request = std::make_shared<EDReplyCreateRequest>(course ? course->courseID() : QString(),
                                                        course ? course->hostname() : QString(),
                                                        m_discussion->discussionID(), body);
  setReplyCreateRequest(request);
  request->setDelegate(std::weak_ptr<EDReplyCreateRequestDelegate>(selfPtr()));
  request->send();
  updateReplySubmitButton();
}

void EDDiscussionDrilldownViewController::replyCreateRequestDidFinish(
    const std::shared_ptr<EDReplyCreateRequest> &request, const EDReplyResponsePtr &result, const NSErrorPtr &error) {
  if (error || !result) {
    EDDiscussionUtil::presentReplyCreateFailAlert();
  } else {
    // The discussion the reply was sent for: the screen may show another one by now.
    const QString discussionID = request ? request->discussionID() : QString();
    ED::performDiscussionStoreWork(
        [result, discussionID](const NSManagedObjectContextPtr &moc) {
          const auto reply = EDDiscussionUtil::syncDiscussionReplyResponse(result, moc, discussionID);
          const auto discussion = reply ? reply->discussion() : nullptr;
          if (!discussion) return;
          discussion->setFollowed(true);
          const auto created = reply->createDate();
          const auto latest = discussion->latestItemCreateTime();
          if (created && (!latest || *latest < *created)) {
            discussion->setLatestItemCreateTime(created);
            discussion->setLatestItemCreateTimeString(reply->createDateString());
            discussion->setWeekIdentifier(ED::weekIdentifier(*created));
          }
        },
        [] {
          NSNotificationCenter::defaultCenter()->postNotificationName(
              kEDFollowOperationQueueDidChange, NSNotificationObject(EDCourseLibrary::sharedInstance()));
        });
    m_drafts.erase(discussionID);
    if (m_discussion && m_discussion->discussionID() == discussionID && m_discussionDrilldownView) {
      const auto &textView = m_discussionDrilldownView->composeReplyView()->textView();
      textView->setText(QString());
      if (textView->isFirstResponder())
        textView->resignFirstResponder();
      else
        showBodyPlaceholderIfNeeded();
    }
  }
  setReplyCreateRequest(nullptr);
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto self = std::static_pointer_cast<EDDiscussionDrilldownViewController>(weak.lock());
    if (!self) return;
    self->updateReplySubmitButton();
    if (QVDeviceIsPadIdiom()) self->updateReplyBarHeight(true);
    if (self->m_discussionDrilldownView) self->m_discussionDrilldownView->setNeedsLayout();
  });
}

void EDDiscussionDrilldownViewController::updateReplyBarHeight(bool animated) {
  if (!m_discussionDrilldownView || !QVDeviceIsPadIdiom()) return;
  const auto &bar = m_discussionDrilldownView->composeReplyView();
  const CGFloat base = EDDiscussionDrilldownView::kReplyBarHeight;
  const CGFloat content = bar->textView()->contentSize().height;
  const NSInteger lines = NSInteger(std::ceil(content / base));
  const NSInteger extra = lines > 2 ? 1 : std::max<NSInteger>(0, lines - 1);
  const CGFloat height = base + kReplyBarLineStep * CGFloat(extra);
  CGRect frame = bar->frame();
  if (frame.size.height == height) return;
  // The bottom edge stays where it is.
  frame.origin.y += frame.size.height - height;
  frame.size.height = height;
  const std::weak_ptr<UIView> weakView = m_discussionDrilldownView;
  const auto apply = [bar, frame, weakView] {
    bar->setFrame(frame);
    if (const auto view = weakView.lock()) view->layoutIfNeeded();
  };
  if (animated)
    UIView::animateWithDuration(0.3, [apply] { apply(); });
  else
    apply();
  m_discussionDrilldownView->setNeedsLayout();
}

void EDDiscussionDrilldownViewController::detailViewTapped() {
  if (QVDeviceIsPadIdiom() || !m_discussion || m_discussion->isRedacted()) return;
  const auto navigation = navigationController();
  if (!navigation) return;
  auto page = std::make_shared<UIViewController>();
  page->setEdgesForExtendedLayout(UIRectEdgeNone);
  auto full = EDDiscussionDetailedView::make(view()->bounds());
  full->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  fillHeader(full);
  full->setNoMaxHeight(true);
  page->setView(full);
  navigation->pushViewControllerAnimated(page, true);
}

void EDDiscussionDrilldownViewController::keyboardWillShow(const NSNotification &notification) {
  m_keyboardVisible = true;
  const auto &content = m_discussionDrilldownView;
  const bool pad = QVDeviceIsPadIdiom();
  const bool landscape = isLandscape(interfaceOrientation());
  if (!pad && landscape) {
    content->discussionDetailView()->setHidden(true);
    content->layoutIfNeeded();
    content->layoutSubviews();
  }
  const CGRect keyboard = view()->convertRectFromView(
      notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>(), nullptr);
  const auto &bar = content->composeReplyView();
  CGRect frame = bar->frame();
  frame.origin.y = keyboard.origin.y - frame.size.height;
  const UITableViewPtr table = content->repliesTableView();
  const std::weak_ptr<EDDiscussionDrilldownView> weakContent = content;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      EDDiscussionDrilldown_duration(notification), 0, EDDiscussionDrilldown_curveOptions(notification),
      [bar, frame, pad, landscape, weakContent, table] {
        bar->setFrame(frame);
        const auto view = weakContent.lock();
        if (!view) return;
        if (pad && landscape) view->setConstrainedHeight(true);
        view->layoutSubviews();
        if (table && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0) table->layoutSubviews();
      },
      [table](bool) {
        if (!table || table->numberOfSections() == 0) return;
        const NSInteger rows = table->numberOfRowsInSection(0);
        if (rows > 0)
          table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRow(rows - 1, 0),
                                                                UITableViewScrollPositionBottom, true);
      });
}

void EDDiscussionDrilldownViewController::keyboardWillHide(const NSNotification &notification) {
  m_keyboardVisible = false;
  const auto &content = m_discussionDrilldownView;
  const bool pad = QVDeviceIsPadIdiom();
  if (!pad && isLandscape(interfaceOrientation())) {
    content->discussionDetailView()->setHidden(false);
    content->layoutSubviews();
  }
  const auto &bar = content->composeReplyView();
  CGRect frame = bar->frame();
  frame.origin.y = view()->bounds().size.height - frame.size.height;
  if (!pad) {
    if (const auto table = content->repliesTableView()) {
      UIEdgeInsets insets = table->contentInset();
      insets.bottom = 0;
      table->setContentInset(insets);
    }
    content->setNeedsLayout();
  }
  UIView::beginAnimations(QStringLiteral("adjustForHideKeyboard"), nullptr);
  UIView::setAnimationDuration(EDDiscussionDrilldown_duration(notification));
  UIView::setAnimationCurve(notification.userInfo().value(UIKeyboardAnimationCurveUserInfoKey).toInt());
  bar->setFrame(frame);
  if (content->constrainedHeight()) content->setConstrainedHeight(false);
  content->layoutSubviews();
  UIView::commitAnimations();
}

void EDDiscussionDrilldownViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                                   double duration) {
  UIViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  if (!QVDeviceIsPadIdiom() && m_discussionDrilldownView)
    m_discussionDrilldownView->discussionDetailView()->setHidden(isLandscape(orientation) && m_keyboardVisible);
}

void EDDiscussionDrilldownViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
  if (!m_discussionDrilldownView) return;
  updateReplyBarHeight(false);
  if (QVDeviceIsPadIdiom() && m_keyboardVisible)
    m_discussionDrilldownView->setConstrainedHeight(isLandscape(interfaceOrientation()));
  m_discussionDrilldownView->setNeedsLayout();
}
