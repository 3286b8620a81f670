#include "Controllers/Notes/EDNoteDrilldownViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Controllers/Notes/EDBookNoteCells.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Controllers/Player/EDAVNoteListViewController.h"
#include "Logging/QVLogger.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDNoteDrilldownViewController,
                 {"_bodyTextView",
                  [](const EDNoteDrilldownViewController &o) {
                    return const_cast<EDNoteDrilldownViewController &>(o).bodyTextView();
                  }},
                 {"_headerView", [](const EDNoteDrilldownViewController &o) { return o.headerView(); }});

namespace {

inline const QString kEDAVViewControllerExpandNoteNotification = QStringLiteral("EDAVViewControllerExpandNoteNotification");

double EDNoteDrilldown_duration(const NSNotification &notification) {
  return notification.userInfo().value(UIKeyboardAnimationDurationUserInfoKey).toDouble();
}

NSUInteger EDNoteDrilldown_animationOptions(const NSNotification &notification) {
  return (NSUInteger(notification.userInfo().value(UIKeyboardAnimationCurveUserInfoKey).toLongLong()) << 16) |
         UIViewAnimationOptionBeginFromCurrentState;
}

} // namespace

EDTableCellClass EDNoteDrilldownViewController::cellClassForAnnotation(const std::shared_ptr<AEAnnotation> &annotation) {
  if (!annotation) return {};
  const QString creator = annotation->annotationCreatorIdentifier();
  if (creator == kAEAnnotationCreatorIdentifierLumora) return EDTableCellClass::of<EDNoteCell>();
  if (creator == kAEAnnotationCreatorIdentifierLumoraAV) {
    const EDAVNoteCell::Registration av = EDAVNoteCell::registeredClass();
    return av.cellClass ? av.cellClass : EDTableCellClass::of<EDNoteCell>();
  }
  if (annotation->annotationType() == 2) return EDTableCellClass::of<EDHighlightNoteCell>();
  if (annotation->annotationType() == 1) return EDTableCellClass::of<EDBookmarkNoteCell>();
  return {};
}

EDNoteDrilldownViewControllerPtr EDNoteDrilldownViewController::make() {
  return std::make_shared<EDNoteDrilldownViewController>();
}

EDNoteDrilldownViewController::~EDNoteDrilldownViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (m_bodyTextView) m_bodyTextView->setDelegate({});
}

EDNoteDrilldownViewControllerPtr EDNoteDrilldownViewController::selfPtr() {
  return std::static_pointer_cast<EDNoteDrilldownViewController>(shared_from_this());
}

CGFloat EDNoteDrilldownViewController::margin() const { return QVDeviceIsPadIdiom() ? 12 : 2; }

void EDNoteDrilldownViewController::setNote(const std::shared_ptr<AEAnnotation> &note) {
  if (note == m_note) return;
  m_note = note;
  if (note) UIView::performWithoutAnimation([this] { setupViews(); });
}

const UILabelPtr &EDNoteDrilldownViewController::dateLabel() {
  if (!m_dateLabel) {
    const bool pad = QVDeviceIsPadIdiom();
    const CGFloat width = view()->bounds().size.width;
    m_dateLabel = std::make_shared<UILabel>(pad ? CGRectMake(35, 0, width, 17) : CGRectMake(0, 0, width, 17));
    m_dateLabel->setTextAlignment(pad ? NSTextAlignmentLeft : NSTextAlignmentCenter);
    m_dateLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_dateLabel->setFont(UIFont::systemFontOfSize(14));
    m_dateLabel->setTextColor(UIColor::colorWithRed(0.4, 0.4, 0.4, 1));
  }
  return m_dateLabel;
}

const UITextViewPtr &EDNoteDrilldownViewController::bodyTextView() {
  if (!m_bodyTextView) {
    const CGFloat m = margin();
    const CGRect page = view()->bounds();
    m_bodyTextView = std::make_shared<UITextView>(CGRectMake(0, 0, page.size.width - 2 * m, page.size.height));
    m_bodyTextView->setTextColor(UIColor::blackColor());
    m_bodyTextView->setFont(UIFont::systemFontOfSize(16));
    m_bodyTextView->setBackgroundColor(UIColor::clearColor());
    m_bodyTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(selfPtr()));
    m_bodyTextView->setContentInset(UIEdgeInsetsZero);
    m_bodyTextView->setClipsToBounds(false);
    m_bodyTextView->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 0, -m));
    m_bodyTextView->setAutoresizingMask(UIViewAutoresizingNone);
    m_bodyTextView->setAlwaysBounceVertical(true);
    m_bodyTextView->setShowsVerticalScrollIndicator(true);
    m_bodyTextView->setTintColor(EDThemeNotebook::sharedTheme()->selectionColor());
    m_bodyTextView->setSelectable(true);
    m_bodyTextView->setEditable(true);
    m_bodyTextView->setTextContainerInset(QVDeviceIsPadIdiom() ? UIEdgeInsetsMake(5, 30, 10, 25)
                                                               : UIEdgeInsetsMake(5, 14, 20, 7));
  }
  return m_bodyTextView;
}

bool EDNoteDrilldownViewController::isCourseNoteCell() const {
  return !m_headerView || m_headerView->isCourseNoteCell();
}

bool EDNoteDrilldownViewController::hasContent() const { return m_bodyTextView && m_bodyTextView->hasText(); }

// MARK: - Building the views

void EDNoteDrilldownViewController::setupViews() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("_setupViews"), [&] {
    if (m_dateLabel) m_dateLabel->removeFromSuperview();
    m_dateLabel.reset();
    layoutExpandedHeaderView();
    layoutHeaderView();
    const auto &text = bodyTextView();
    text->addSubview(m_headerView);
    // Book rows carry their own date line.
    if (!std::dynamic_pointer_cast<EDBaseBookNoteCell>(m_headerView)) {
      dateLabel()->setHidden(false);
      text->addSubview(dateLabel());
    }
    layoutTextViewHeaderAndDate();
    updateBodyTextViewContent();
  });
}

void EDNoteDrilldownViewController::layoutExpandedHeaderView() {
  if (m_headerView)
    m_keepExpanded = m_headerView->topExpanded();
  else
    m_keepExpanded = NSUserDefaults::standardUserDefaults()->boolForKey(kEDNoteDrilldownViewControllerNodesExpanded);
}

void EDNoteDrilldownViewController::layoutHeaderView() {
  if (m_headerView) m_headerView->removeFromSuperview();
  auto data = std::make_shared<EDNoteCellData>(m_note, 1);
  data->setCourse(m_course);
  dateLabel()->setText(data->modDateString());
  EDTableCellClass cellClass = cellClassForAnnotation(m_note);
  if (!cellClass) cellClass = EDTableCellClass::of<EDNoteCell>();
  auto header = std::dynamic_pointer_cast<EDNoteCell>(cellClass.make(UITableViewCellStyleDefault, QString()));
  if (!header) header = EDTableViewCell::make<EDNoteCell>();
  header->setFrame(view()->bounds());
  header->setCustomSeparatorLeftMargin(QVDeviceIsPadIdiom() ? 48 : 10);
  header->setIsHeaderView(true);
  if (const auto av = std::dynamic_pointer_cast<EDAVNoteCell>(header)) {
    av->setDelegate(std::static_pointer_cast<EDAVNoteCellDelegate>(selfPtr()));
    av->setShowOnlyDateAndTime(m_fromAVNoteList);
    av->setTeacherMode(m_teacherMode);
    m_contentOffsetConstant = 30;
  } else {
    m_contentOffsetConstant = 0;
  }
  header->setData(data);
  if (const auto book = std::dynamic_pointer_cast<EDBaseBookNoteCell>(header)) book->bookCoverImageView()->requestLoad();
  if (const auto av = std::dynamic_pointer_cast<EDAVNoteCell>(header))
    if (const auto thumbnail = av->thumbnailView()) thumbnail->requestLoad();
  if (m_keepExpanded) header->setTopExpanded(true);
  header->layoutSubviews();
  header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  header->setCellDelegate(std::static_pointer_cast<EDNoteCellDelegate>(selfPtr()));
  m_headerView = std::move(header);
}

void EDNoteDrilldownViewController::updateBodyTextViewContent() {
  const auto &text = bodyTextView();
  const QString note = m_note ? m_note->annotationNote() : QString();
  if (!note.isEmpty()) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMinimumLineHeight(23);
    style->setMaximumLineHeight(23);
    text->setAttributedText(std::make_shared<NSAttributedString>(
        note, QVariantMap{{NSFontAttributeName, QVariant::fromValue(text->font())},
                          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}}));
  } else {
    text->setText(note);
  }
  m_previousHasText = text->hasText();
  m_dirty = false;
  text->setNeedsLayout();
}

void EDNoteDrilldownViewController::layoutTextViewHeaderAndDate() {
  if (!m_headerView) return;
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat m = margin();
  const CGRect page = view()->bounds();
  m_headerView->setFrame(CGRectMake(-m, 0, page.size.width + 4 * m, page.size.height));
  m_headerView->layoutSubviews();
  const CGFloat h = m_headerView->contentSize().height;
  const auto &text = bodyTextView();
  UIEdgeInsets inset = text->textContainerInset();
  inset.top = isCourseNoteCell() ? (pad ? 45 : 37) : h + m_contentOffsetConstant + 5;
  text->setTextContainerInset(inset);
  const CGSize size = m_headerView->contentSize();
  m_headerView->setFrame(CGRectMake(-m, inset.top - h - m_contentOffsetConstant, size.width, size.height));
  if (m_dateLabel) {
    CGRect date = m_dateLabel->frame();
    date.origin.y = inset.top - date.size.height;
    m_dateLabel->setFrame(date);
  }
  text->layoutIfNeeded();
}

// MARK: - Saving

bool EDNoteDrilldownViewController::saveYourNote(bool deleteIfEmpty, bool *noteDeleted) {
  if (m_note && m_note->annotationCreatorIdentifier() == kAEAnnotationCreatorIdentifierLumora && !hasContent() &&
      deleteIfEmpty) {
    const auto context = m_note->managedObjectContext();
    if (m_note->isInserted() && context) {
      // Never saved: nothing to send to other devices, so no deletion record either.
      context->deleteObject(m_note);
    } else {
      deleteYourNote();
    }
    m_dirty = false;
    if (noteDeleted) *noteDeleted = true;
    return true;
  }
  if (!m_dirty || !m_note) return false;
  const QString text = bodyTextView()->text();
  if (m_note->annotationNote() != text) m_note->setAnnotationNote(text);
  if (!AEAnnotationProvider::sharedInstance()->saveManagedObjectContext(m_note->managedObjectContext())) {
    // Kept for the next save: the page still holds the text and its edit mark.
    QVLog(QStringLiteral("The note could not be saved; its text is kept for the next try."));
    return false;
  }
  m_dirty = false;
  return true;
}

void EDNoteDrilldownViewController::deleteYourNote() {
  if (!m_note) return;
  const auto provider = AEAnnotationProvider::sharedInstance();
  provider->deleteAnnotation(m_note);
  if (!provider->saveManagedObjectContext(m_note->managedObjectContext()))
    QVLog(QStringLiteral("The deleted note could not be saved."));
}

void EDNoteDrilldownViewController::bringupKeyboard() {
  if (isVisible() && m_note && m_note->annotationNote().isNull()) bodyTextView()->becomeFirstResponder();
}

// MARK: - Delegates

void EDNoteDrilldownViewController::layoutDidChangeForCell(EDNoteCell *) {
  layoutTextViewHeaderAndDate();
  bodyTextView()->setContentOffsetAnimated(CGPointMake(0, 0), false);
}

void EDNoteDrilldownViewController::thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &) {
  if (const auto d = delegate()) d->noteDrilldownViewControllerThumbnailForNote(this, cell, m_note);
}

void EDNoteDrilldownViewController::thumbnailPressed(EDAVNoteCell *cell) {
  if (const auto d = delegate()) d->noteDrilldownViewControllerThumbnailPressedForNote(this, cell, m_note);
}

void EDNoteDrilldownViewController::textViewDidChange(const UITextViewPtr &textView) {
  const bool hasText = textView->hasText();
  if (hasText != m_previousHasText) {
    m_previousHasText = hasText;
    if (const auto d = delegate()) d->noteDrilldownViewControllerDidChangeNoteContent(this, m_note);
  }
  m_dirty = true;
}

bool EDNoteDrilldownViewController::textViewShouldBeginEditing(const UITextViewPtr &) {
  if (!QVDeviceIsPadIdiom())
    NSNotificationCenter::defaultCenter()->postNotificationName(kEDAVViewControllerExpandNoteNotification,
                                                               NSNotificationObject(this));
  return !m_viewIsAppearing;
}

// MARK: - Keyboard

void EDNoteDrilldownViewController::observeKeyboard(bool observe) {
  const auto center = NSNotificationCenter::defaultCenter();
  if (m_observingKeyboard) {
    center->removeObserver(this, UIKeyboardWillShowNotification);
    center->removeObserver(this, UIKeyboardWillHideNotification);
  }
  m_observingKeyboard = observe;
  if (!observe) return;
  const std::weak_ptr<EDNoteDrilldownViewController> weak = selfPtr();
  center->addObserver(
      this,
      [weak](const NSNotification &n) {
        if (const auto self = weak.lock()) self->keyboardWillShow(n);
      },
      UIKeyboardWillShowNotification);
  center->addObserver(
      this,
      [weak](const NSNotification &n) {
        if (const auto self = weak.lock()) self->keyboardWillHide(n);
      },
      UIKeyboardWillHideNotification);
}

void EDNoteDrilldownViewController::keyboardWillShow(const NSNotification &notification) {
  if (m_viewIsAppearing) return;
  m_keyboardRect =
      view()->convertRectFromView(notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>(), nullptr);
  const auto &text = bodyTextView();
  CGRect shown = text->UIView::frame();
  shown.size.height = m_keyboardRect.origin.y - 10;
  // Held weakly: the running animation belongs to the view's layer.
  const std::weak_ptr<UITextView> weak = text;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      EDNoteDrilldown_duration(notification), 0, EDNoteDrilldown_animationOptions(notification),
      [weak, shown] {
        if (const auto view = weak.lock()) view->setFrame(shown);
      },
      {});
}

void EDNoteDrilldownViewController::keyboardWillHide(const NSNotification &notification) {
  if (m_viewIsAppearing) return;
  m_keyboardRect = CGRectZero;
  if (!QVDeviceIsPadIdiom() && view()->superview() && isInAVNoteList())
    view()->setFrame(view()->superview()->bounds());
  const auto &text = bodyTextView();
  CGRect full = text->UIView::frame();
  full.size.height = view()->bounds().size.height;
  const std::weak_ptr<UITextView> weak = text;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      EDNoteDrilldown_duration(notification), 0, EDNoteDrilldown_animationOptions(notification),
      [weak, full] {
        if (const auto view = weak.lock()) view->setFrame(full);
      },
      [weak](bool) {
        if (const auto view = weak.lock()) view->setContentOffsetAnimated(CGPointMake(0, 0), true);
      });
}

bool EDNoteDrilldownViewController::isInAVNoteList() const {
  const auto navigation = navigationController();
  if (!navigation) return false;
  const auto controllers = navigation->viewControllers();
  return !controllers.empty() && std::dynamic_pointer_cast<EDAVNoteListViewController>(controllers.front());
}

// MARK: - Lifecycle

void EDNoteDrilldownViewController::viewDidLoad() {
  EDViewController::viewDidLoad();
  m_contentOffsetConstant = 0;
  setEdgesForExtendedLayout(QVDeviceIsPadIdiom() ? UIRectEdgeBottom : UIRectEdgeNone);
  const std::weak_ptr<EDNoteDrilldownViewController> weak = selfPtr();
  // Leaving the application keeps what is typed, even a course note still being written.
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->saveYourNote(false);
      },
      UIApplicationWillResignActiveNotification);
  view()->addSubview(bodyTextView());
  view()->setBackgroundColor(UIColor::whiteColor());
}

void EDNoteDrilldownViewController::viewWillLayoutSubviews() {
  EDViewController::viewWillLayoutSubviews();
  const CGFloat m = margin();
  const CGRect page = view()->bounds();
  const CGFloat height = CGRectIsEmpty(m_keyboardRect) ? page.size.height : m_keyboardRect.origin.y - 10;
  bodyTextView()->setFrame(CGRectMake(m, 0, page.size.width - 2 * m, height));
}

void EDNoteDrilldownViewController::viewWillAppear(bool animated) {
  EDViewController::viewWillAppear(animated);
  m_viewIsAppearing = true;
  view()->layoutIfNeeded();
  layoutTextViewHeaderAndDate();
  bodyTextView()->setContentOffsetAnimated(CGPointMake(0, 0), false);
  if (const auto navigation = navigationController()) {
    if (m_fromVideoPlayer)
      navigation->setNavigationBarHiddenAnimated(true, false);
    else
      navigation->setNavigationBarHiddenAnimated(false, animated);
  }
  observeKeyboard(true);
}

void EDNoteDrilldownViewController::viewDidAppear(bool animated) {
  EDViewController::viewDidAppear(animated);
  layoutTextViewHeaderAndDate();
  m_viewIsAppearing = false;
  const auto &text = bodyTextView();
  if (m_note && !m_note->annotationNote().isNull()) {
    if (text->isFirstResponder())
      text->resignFirstResponder();
    else
      text->setContentOffsetAnimated(CGPointMake(0, 0), true);
  } else if (m_note) {
    text->becomeFirstResponder();
  }
  if (!QVDeviceIsPadIdiom() && view()->superview() && isInAVNoteList()) view()->setFrame(view()->superview()->bounds());
  view()->setNeedsLayout();
}

void EDNoteDrilldownViewController::viewWillDisappear(bool animated) {
  EDViewController::viewWillDisappear(animated);
  if (m_headerView) {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(m_headerView->topExpanded(), kEDNoteDrilldownViewControllerNodesExpanded);
    (void)defaults->synchronize();
  }
  saveYourNote(true);
  bodyTextView()->resignFirstResponder();
}

void EDNoteDrilldownViewController::viewDidDisappear(bool animated) {
  EDViewController::viewDidDisappear(animated);
  observeKeyboard(false);
}

void EDNoteDrilldownViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                            double duration) {
  EDViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
  const auto &text = bodyTextView();
  text->setContentOffsetAnimated(CGPointMake(0, 0), false);
  if (!QVDeviceIsPadIdiom() && text->isFirstResponder()) {
    text->endEditing(true);
    text->resignFirstResponder();
  }
  text->setNeedsLayout();
}

void EDNoteDrilldownViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  EDViewController::didRotateFromInterfaceOrientation(fromOrientation);
  layoutTextViewHeaderAndDate();
}
