#include "Controllers/Discussions/EDDiscussionComposeViewController.h"

#include "Controllers/Discussions/EDDiscussionViewSupport.h"
#include "Library/EDDiscussionUtil.h"
#include "Library/EDUtil.h"
#include "Model/EDDiscussion.h"
#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>
#include <limits>

namespace {

const QString kEDDiscussionCompose_didTapCancel = QStringLiteral("didTapCancel:");
const QString kEDDiscussionCompose_didTapPost = QStringLiteral("didTapPost:");

CGFloat EDDiscussionCompose_margin() { return QVDeviceIsPadIdiom() ? 22 : 10; }

} // namespace

// The form's content.

EDDiscussionComposeView::EDDiscussionComposeView(const CGRect &frame) : UIView(frame) {}

std::shared_ptr<EDDiscussionComposeView> EDDiscussionComposeView::make(const CGRect &frame) {
  auto view = std::make_shared<EDDiscussionComposeView>(frame);
  view->build();
  return view;
}

const QVariantMap &EDDiscussionComposeView::authorStringAttributes() {
  static const QVariantMap attributes =
      ED::discussionTextAttributes(UIFont::systemFontOfSize(15), 18, NSLineBreakByTruncatingTail, UIColor::grayColor());
  return attributes;
}

const QVariantMap &EDDiscussionComposeView::relatedPostStringAttributes() {
  static const QVariantMap attributes =
      ED::discussionTextAttributes(UIFont::systemFontOfSize(12), 15, NSLineBreakByTruncatingTail, UIColor::grayColor());
  return attributes;
}

void EDDiscussionComposeView::build() {
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGRect b = bounds();
  m_tableView = std::make_shared<UITableView>(b, UITableViewStyleGrouped);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const auto self = std::static_pointer_cast<EDDiscussionComposeView>(shared_from_this());
  m_tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  m_tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  m_tableView->setAllowsSelection(false);
  addSubview(m_tableView);

  const CGFloat m = EDDiscussionCompose_margin();
  m_tableHeaderView = std::make_shared<UIView>(CGRectMake(m, 0, std::max<CGFloat>(0, b.size.width - 2 * m), 50));
  m_tableHeaderView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_authorImageView =
      std::make_shared<UIImageView>(CGRectMake(0, 0, EDDiscussionAvatarSize.width, EDDiscussionAvatarSize.height));
  ED::addCircleMaskWithSize(m_authorImageView, EDDiscussionAvatarSize);
  m_authorNameLabel = std::make_shared<UILabel>();
  m_relatedPostLabel = std::make_shared<UILabel>();
  for (const UIViewPtr &view :
       {UIViewPtr(m_authorImageView), UIViewPtr(m_authorNameLabel), UIViewPtr(m_relatedPostLabel)})
    m_tableHeaderView->addSubview(view);
  m_tableView->setTableHeaderView(m_tableHeaderView);

  m_titleTextField = std::make_shared<UITextField>();
  m_titleTextField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_titleTextField->setPlaceholder(NSLocalizedString(QStringLiteral("Topic or Question")));
  m_titleTextField->setFont(UIFont::systemFontOfSize(17));
  m_bodyTextView = std::make_shared<UITextView>();
  m_bodyTextView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_bodyTextView->setFont(UIFont::systemFontOfSize(17));
  m_bodyTextView->setTextContainerInset({8, -6, 0, 0});
  // Laid out at the first layout pass, whatever its frame.
  setNeedsLayout();
  m_tableView->setNeedsLayout();
}

void EDDiscussionComposeView::setAuthorDisplayName(const QString &name) {
  if (name == m_authorDisplayName) return;
  m_authorDisplayName = name;
  m_authorNameLabel->setAttributedText(
      name.isEmpty() ? nullptr : std::make_shared<NSAttributedString>(name, authorStringAttributes()));
  setNeedsLayout();
}

void EDDiscussionComposeView::setAuthorImage(const UIImagePtr &image) {
  if (image == m_authorImage) return;
  m_authorImage = image;
  m_authorImageView->setImage(image);
  setNeedsLayout();
}

void EDDiscussionComposeView::setPostTitle(const QString &title) {
  if (title == m_postTitle) return;
  m_postTitle = title;
  m_relatedPostLabel->setAttributedText(
      title.isEmpty() ? nullptr
                      : std::make_shared<NSAttributedString>(
                            NSStringWithFormat(NSLocalizedString(QStringLiteral("Related Post: %@")), title),
                            relatedPostStringAttributes()));
  setNeedsLayout();
}

NSInteger EDDiscussionComposeView::numberOfRowsInSection(const UITableViewPtr &, NSInteger) { return 2; }

UITableViewCellPtr EDDiscussionComposeView::cellForRowAtIndexPath(const UITableViewPtr &,
                                                                  const NSIndexPath &indexPath) {
  UITableViewCellPtr &cell = indexPath.row() == 0 ? m_titleCell : m_bodyCell;
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QString());
    const UIViewPtr field = indexPath.row() == 0 ? UIViewPtr(m_titleTextField) : UIViewPtr(m_bodyTextView);
    const CGRect content = cell->contentView()->bounds();
    field->setFrame(
        CGRectMake(15, content.origin.y, std::max<CGFloat>(0, content.size.width - 30), content.size.height));
    cell->contentView()->addSubview(field);
  }
  return cell;
}

std::optional<CGFloat> EDDiscussionComposeView::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                        const NSIndexPath &indexPath) {
  return indexPath.row() == 0 ? 42 : 190;
}

void EDDiscussionComposeView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat L = EDDiscussionCompose_margin(), R = L;
  const CGFloat W = bounds().size.width, J = W - L - R;
  const CGFloat headerHeight = m_tableHeaderView->bounds().size.height;
  CGRect image = m_authorImageView->frame();
  image.origin = CGPointMake(L, std::floor((headerHeight - image.size.height) / 2));
  m_authorImageView->setFrame(image);

  m_authorNameLabel->sizeToFit();
  CGRect name = m_authorNameLabel->frame();
  name.origin.x = CGRectGetMaxX(image) + 6;
  name.origin.y = std::floor((headerHeight - name.size.height) / 2);
  const bool related = !m_relatedPostLabel->text().isEmpty();
  const CGFloat nameLimit = related ? std::floor(J / 2 - name.origin.x) : J - name.origin.x;
  name.size.width = std::max<CGFloat>(0, std::min(name.size.width, nameLimit));
  m_authorNameLabel->setFrame(name);

  m_relatedPostLabel->sizeToFit();
  CGRect post = m_relatedPostLabel->frame();
  post.size.width = std::max<CGFloat>(0, std::min(post.size.width, J - (CGRectGetMaxX(name) + 6)));
  post.origin.x = W - R - post.size.width;
  // The last line sits on the name's baseline.
  post.origin.y = std::floor(CGRectGetMaxY(name) - post.size.height) - EDUtil::onePixel();
  m_relatedPostLabel->setFrame(post);
}

// The form.

EDDiscussionComposeViewController::EDDiscussionComposeViewController(const EDDiscussionComposeViewData &data)
    : m_course(data.post ? nullptr : data.course), m_post(data.post) {}

EDDiscussionComposeViewController::~EDDiscussionComposeViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  if (m_observingTitle || m_observingKeyboard) center->removeObserver(this);
  if (m_composeView) m_composeView->bodyTextView()->setDelegate({});
}

std::shared_ptr<EDDiscussionComposeViewController> EDDiscussionComposeViewController::selfPtr() {
  return std::static_pointer_cast<EDDiscussionComposeViewController>(shared_from_this());
}

std::shared_ptr<EDDiscussionComposeViewController>
EDDiscussionComposeViewController::present(const UIViewControllerPtr &presenter,
                                           const EDDiscussionComposeViewData &data) {
  auto form = std::make_shared<EDDiscussionComposeViewController>(data);
  form->setAuthorImage(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
  const std::weak_ptr<EDDiscussionComposeViewController> weak = form;
  EDDiscussionUtil::currentUserAvatarWithCompletion([weak](const std::shared_ptr<UIImage> &image) {
    if (!image) return;
    dispatch_async(dispatch_get_main_queue(), [weak, image] {
      if (const auto form = weak.lock()) form->setAuthorImage(image);
    });
  });
  form->setAuthorDisplayName(EDDiscussionUtil::currentUserDisplayName());
  auto navigation = std::make_shared<UINavigationController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (presenter) presenter->presentViewControllerAnimatedCompletion(navigation, true);
  return form;
}

void EDDiscussionComposeViewController::setAuthorDisplayName(const QString &name) {
  if (name == m_authorDisplayName) return;
  m_authorDisplayName = name;
  if (m_composeView) m_composeView->setAuthorDisplayName(name);
}

void EDDiscussionComposeViewController::setAuthorImage(const UIImagePtr &image) {
  if (image == m_authorImage) return;
  m_authorImage = image;
  if (m_composeView) m_composeView->setAuthorImage(image);
}

void EDDiscussionComposeViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  // Below the navigation bar: the platform insets no scroll view for it, so the author row would
  // sit under the bar.
  setEdgesForExtendedLayout(UIRectEdgeNone);
  view()->setBackgroundColor(UIColor::colorWithWhite(240 / 255.0, 1));
  m_cancelBarItem =
      std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, selfPtr(), kEDDiscussionCompose_didTapCancel);
  m_postBarItem = std::make_shared<UIBarButtonItem>(
      NSLocalizedString(QStringLiteral("Send")), UIBarButtonItemStylePlain, selfPtr(), kEDDiscussionCompose_didTapPost);
  navigationItem()->setLeftBarButtonItem(m_cancelBarItem);
  navigationItem()->setRightBarButtonItem(m_postBarItem);
  setTitle(NSLocalizedString(QStringLiteral("Start a Discussion")));
  m_composeView = EDDiscussionComposeView::make(view()->bounds());
  m_composeView->setAuthorDisplayName(m_authorDisplayName);
  m_composeView->setAuthorImage(m_authorImage);
  m_composeView->setPostTitle(m_post ? m_post->title() : QString());
  view()->addSubview(m_composeView);
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &notification) {
        if (const auto self = weak.lock())
          static_cast<EDDiscussionComposeViewController &>(*self).textFieldDidChange(notification);
      },
      UITextFieldTextDidChangeNotification, NSNotificationObject(m_composeView->titleTextField()));
  m_observingTitle = true;
  m_composeView->bodyTextView()->setDelegate(std::weak_ptr<UITextViewDelegate>(selfPtr()));
}

bool EDDiscussionComposeViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const std::shared_ptr<UIActionTarget> &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action == kEDDiscussionCompose_didTapCancel) {
    didTapCancel();
    return true;
  }
  if (action == kEDDiscussionCompose_didTapPost) {
    didTapPost();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDDiscussionComposeViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  updatePostEnabled();
  updateCancelEnabled();
  if (QVDeviceIsPadIdiom()) showBodyPlaceholderIfNeeded();
}

void EDDiscussionComposeViewController::observeKeyboard(bool observe) {
  auto center = NSNotificationCenter::defaultCenter();
  for (const QString &name :
       {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification, UIKeyboardWillChangeFrameNotification}) {
    if (m_observingKeyboard) center->removeObserver(this, name);
    if (!observe) continue;
    const std::weak_ptr<UIResponder> weak = weak_from_this();
    center->addObserver(
        this,
        [weak](const NSNotification &notification) {
          if (const auto self = weak.lock())
            static_cast<EDDiscussionComposeViewController &>(*self).updateViewForKeyboardScreenRect(
                notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>());
        },
        name);
  }
  m_observingKeyboard = observe;
}

void EDDiscussionComposeViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  observeKeyboard(true);
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto self = std::static_pointer_cast<EDDiscussionComposeViewController>(weak.lock()))
      if (self->m_composeView) self->m_composeView->titleTextField()->becomeFirstResponder();
  });
  if (!QVDeviceIsPadIdiom()) showBodyPlaceholderIfNeeded();
}

void EDDiscussionComposeViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  observeKeyboard(false);
}

void EDDiscussionComposeViewController::didTapCancel() {
  if (m_discussionCreateRequest) return;
  if (const auto presenter = presentingViewController()) presenter->dismissViewControllerAnimatedCompletion(true);
}

void EDDiscussionComposeViewController::updatePostEnabled() {
  if (!m_postBarItem || !m_composeView) return;
  m_postBarItem->setEnabled(!ED::discussionTrimmed(m_composeView->titleTextField()->text()).isEmpty() &&
                            !m_discussionCreateRequest);
}

void EDDiscussionComposeViewController::updateCancelEnabled() {
  if (m_cancelBarItem) m_cancelBarItem->setEnabled(!m_discussionCreateRequest);
}

void EDDiscussionComposeViewController::showBodyPlaceholderIfNeeded() {
  if (!m_composeView) return;
  const auto &body = m_composeView->bodyTextView();
  if (!body->text().isEmpty()) return;
  body->setText(NSLocalizedString(QStringLiteral("Details (optional)")));
  body->setTextColor(UIColor::colorWithWhite(200 / 255.0, 1));
}

void EDDiscussionComposeViewController::textFieldDidChange(const NSNotification &) { updatePostEnabled(); }

void EDDiscussionComposeViewController::textViewDidBeginEditing(const UITextViewPtr &textView) {
  if (textView->text() != NSLocalizedString(QStringLiteral("Details (optional)"))) return;
  textView->setText(QString());
  textView->setTextColor(UIColor::blackColor());
}

void EDDiscussionComposeViewController::textViewDidEndEditing(const UITextViewPtr &) { showBodyPlaceholderIfNeeded(); }

void EDDiscussionComposeViewController::didTapPost() {
  if (!m_composeView || m_discussionCreateRequest) return;
  const EDCourseDataSourcePtr course = m_post ? m_post->courseDataSource() : m_course;
  const QString postID = m_post ? m_post->postID() : QString();
  const QString title = ED::discussionTrimmed(m_composeView->titleTextField()->text());
  if (title.isEmpty()) return;
  QString details = ED::discussionTrimmed(m_composeView->bodyTextView()->text());
  // Details left at (or typed as) the placeholder are none.
  if (details == NSLocalizedString(QStringLiteral("Details (optional)"))) details.clear();
  auto request = std::make_shared<EDDiscussionCreateRequest>(course ? course->courseID() : QString(),
                                                             course ? course->hostname() : QString(), title);
  request->setBody(details);
  request->setPostID(postID);
  request->setDelegate(std::weak_ptr<EDDiscussionCreateRequestDelegate>(selfPtr()));
  m_discussionCreateRequest = request;
  request->send();
  updatePostEnabled();
  updateCancelEnabled();
}

void EDDiscussionComposeViewController::discussionCreateRequestDidFinish(
    const std::shared_ptr<EDDiscussionCreateRequest> &, const EDDiscussionResponsePtr &result,
    const NSErrorPtr &error) {
  m_discussionCreateRequest.reset();
  if (error || !result) {
    EDDiscussionUtil::presentDiscussionCreateFailAlert();
    updatePostEnabled();
  } else {
    // The form stays alive until its store work is done, also once dismissed.
    const auto keep = selfPtr();
    ED::performDiscussionStoreWork(
        [result](const NSManagedObjectContextPtr &moc) {
          if (const auto discussion = EDDiscussionUtil::syncDiscussionResponse(result, moc))
            discussion->setFollowed(true);
        },
        [keep] {});
    if (const auto presenter = presentingViewController()) presenter->dismissViewControllerAnimatedCompletion(true);
  }
  updateCancelEnabled();
}

void EDDiscussionComposeViewController::updateViewForKeyboardScreenRect(const CGRect &screenRect) {
  if (!m_composeView) return;
  const CGRect keyboard = m_composeView->convertRectFromView(screenRect, nullptr);
  const auto &body = m_composeView->bodyTextView();
  const CGRect text = m_composeView->convertRectFromView(body->bounds(), body);
  UIEdgeInsets insets = body->contentInset();
  insets.bottom = std::max<CGFloat>(0, CGRectGetMaxY(text) - keyboard.origin.y);
  body->setContentInset(insets);
  const CGFloat line = body->font() ? body->font()->lineHeight() : 0;
  // The first line of the details would be covered: the author row leaves the screen. It is never
  // moved back here (the form stays moved up once the keyboard hides).
  if (text.origin.y + line > keyboard.origin.y) {
    CGRect frame = view()->frame();
    frame.origin.y = -CGRectGetMaxY(m_composeView->tableHeaderView()->frame());
    view()->setFrame(frame);
  }
}
