#include "Controllers/Player/EDAVNotepadViewController.h"

#include "Controllers/Notes/EDNoteShareController.h"
#include "Controllers/Player/EDAVViewController.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIScreen.h"
#include "Views/UIView+QVAdditions.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <cmath>
#include <limits>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVNotepadViewController,
                 {"_trashButton", [](const EDAVNotepadViewController &o) { return o.trashButton(); }},
                 {"_shareButton", [](const EDAVNotepadViewController &o) { return o.shareButton(); }},
                 {"_addButton", [](const EDAVNotepadViewController &o) { return o.addButton(); }},
                 {"_titleLabel", [](const EDAVNotepadViewController &o) { return o.titleLabel(); }},
                 {"noteListViewController",
                  [](const EDAVNotepadViewController &o) {
                    return const_cast<EDAVNotepadViewController &>(o).noteListViewController();
                  }},
                 {"noteNavigationController", [](const EDAVNotepadViewController &o) {
                    return const_cast<EDAVNotepadViewController &>(o).noteNavigationController();
                  }});

namespace {
// The width the tablet's notes side gives the toolbar in landscape.
constexpr CGFloat kLandscapeToolbarWidth = 705;

UIButtonPtr EDAVNotepad_glyphButton(const QString &glyph) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setImageForState(EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(glyph), UIControlStateNormal);
  button->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  return button;
}

// The material's title, centred in black on the toolbar.
UILabelPtr EDAVNotepad_titleLabel(const CGRect &frame, const QString &title, const UIFontPtr &font) {
  auto label = std::make_shared<UILabel>(frame);
  label->setText(title);
  label->setFont(font);
  label->setTextColor(UIColor::blackColor());
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return label;
}

CGRect EDAVNotepad_padControlsBounds() {
  return QVStatusBarIsPortrait() ? UIScreen::mainScreen()->bounds() : CGRectMake(0, 0, kLandscapeToolbarWidth, 44);
}
} // namespace

EDAVNotepadViewController::EDAVNotepadViewController() = default;
EDAVNotepadViewController::~EDAVNotepadViewController() {
  if (m_navigation) m_navigation->setDelegate(std::weak_ptr<UINavigationControllerDelegate>());
}

EDAVNotepadViewControllerPtr EDAVNotepadViewController::selfPtr() {
  return std::static_pointer_cast<EDAVNotepadViewController>(shared_from_this());
}

const EDAVNoteListViewControllerPtr &EDAVNotepadViewController::noteListViewController() {
  if (!m_list) {
    m_list = EDAVNoteListViewController::make();
    m_list->setOptions(m_options);
    m_list->setManagedObjectContext(m_context);
  }
  return m_list;
}

const UINavigationControllerPtr &EDAVNotepadViewController::noteNavigationController() {
  NSOverlayDispatch<UINavigationControllerPtr()>(
      *this, NS_SELECTOR("noteNavigationController"), [&]() -> UINavigationControllerPtr {
        if (!m_navigation) {
          m_navigation = std::make_shared<UINavigationController>(noteListViewController());
          m_navigation->view()->setClipsToBounds(true);
          m_navigation->setNavigationBarHidden(true);
          m_navigation->setDelegate(std::static_pointer_cast<UINavigationControllerDelegate>(selfPtr()));
          addChildViewController(m_navigation);
        }
        return m_navigation;
      });
  return m_navigation;
}

const UIViewPtr &EDAVNotepadViewController::upDownControl() { return noteListViewController()->updownControlForDetailNotes(); }

std::shared_ptr<EDNoteShareController> EDAVNotepadViewController::noteShareController() {
  if (!m_shareController) m_shareController = std::make_shared<EDNoteShareController>();
  const auto &page = noteListViewController()->drilldownVC();
  page->saveYourNote(false);
  m_shareController->setCourse(page->course());
  m_shareController->setNote(page->note());
  return m_shareController;
}

void EDAVNotepadViewController::loadView() {
  auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
  root->setClipsToBounds(false);
  root->setBackgroundColor(UIColor::whiteColor());
  setView(root);
}

void EDAVNotepadViewController::viewDidLoad() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("viewDidLoad"), [&] {
    EDViewController::viewDidLoad();
    if (QVDeviceIsPadIdiom())
      buildPadLayout();
    else
      buildPhoneLayout();
    const auto self = selfPtr();
    m_trashButton->addTargetActionForControlEvents(self, QStringLiteral("deleteNote:"),
                                                   &EDAVNotepadViewController::deleteNote, UIControlEventTouchUpInside);
    m_shareButton->addTargetActionForControlEvents(self, QStringLiteral("shareButtonTap:"),
                                                   &EDAVNotepadViewController::shareButtonTap,
                                                   UIControlEventTouchUpInside);
    m_addButton->addTargetActionForControlEvents(self, QStringLiteral("addNote:"), &EDAVNotepadViewController::addNote,
                                                 UIControlEventTouchUpInside);
    // The store takes no note without the material's asset ID.
    m_addButton->setEnabled(noteListViewController()->canTakeNotes());
    for (const UIViewPtr &v :
         std::initializer_list<UIViewPtr>{m_backButton, m_trashButton, m_shareButton, upDownControl()})
      v->setAlpha(0);
  });
}

void EDAVNotepadViewController::buildPadLayout() {
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w + 14, 44), true, 0);
  UIColor::colorWithRed(247 / 255.0, 247 / 255.0, 247 / 255.0, 1)->setFill();
  UIRectFill(CGRectMake(0, 0, w + 14, 44));
  auto bar = std::make_shared<UIImageView>(UIGraphicsGetImageFromCurrentImageContext());
  UIGraphicsEndImageContext();
  const bool portraitShaped = h - w > std::numeric_limits<float>::epsilon();
  bar->setFrame(CGRectMake(0, 0, portraitShaped ? w + 14 : w - 320, 44));
  bar->setUserInteractionEnabled(true);
  bar->layer()->addSublayer(EDThemeNotebook::sharedTheme()->singlePixelHorizontalLineWithWidth(bar->frame().size.width));
  m_toolbar = bar;
  const auto self = std::static_pointer_cast<UIActionTarget>(selfPtr());
  m_backButton = EDThemeNotebook::sharedTheme()->backButtonWithTitle(NSLocalizedString(QStringLiteral("Notes")), self,
                                                                     QStringLiteral("onBack:"));
  CGRect back = m_backButton->frame();
  back.origin.x += 7;
  back.origin.y = std::round((44 - back.size.height) / 2);
  m_backButton->setFrame(back);
  m_trashButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_trash"));
  m_shareButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_share"));
  m_addButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_compose"));
  const CGFloat tx = CGRectGetMaxX(m_backButton->frame()) + 4;
  m_titleLabel = EDAVNotepad_titleLabel(CGRectMake(tx, 12, bar->frame().size.width - 2 * tx, 20),
                                        m_options.value(QStringLiteral("title")).toString(), UIFont::boldSystemFontOfSize(17));
  m_toolbar->addSubview(m_titleLabel);
  m_toolbar->addSubview(m_backButton);
  for (const auto &button : {m_trashButton, m_shareButton, m_addButton}) m_toolbar->addSubview(button);
  const UIViewPtr stack = noteNavigationController()->view();
  stack->setFrame(CGRectMake(0, 44, w, h - 44 + 13));
  stack->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(stack);
  view()->addSubview(m_toolbar);
  m_toolbar->addSubview(upDownControl());
  updateiPadControlsWithBounds(EDAVNotepad_padControlsBounds(), true);
  m_addButton->setFrame(CGRectMake(std::ceil(m_toolbar->frame().size.width - 50), 4, 32, 32));
}

void EDAVNotepadViewController::buildPhoneLayout() {
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height;
  m_toolbar = std::make_shared<UIView>(CGRectMake(0, 0, w, 44));
  m_toolbar->setBackgroundColor(UIColor::colorWithRed(246 / 255.0, 246 / 255.0, 246 / 255.0, 0.7));
  m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const auto line = EDThemeNotebook::sharedTheme()->singlePixelHorizontalLineWithWidth(4 * w);
  CGRect lf = line->frame();
  lf.origin = CGPointMake(0, 44);
  line->setFrame(lf);
  m_toolbar->layer()->addSublayer(line);
  m_backButton = UIButton::buttonWithType(UIButtonTypeCustom);
  const UIImagePtr chevron = UIImage::imageNamed(QStringLiteral("chevron_back"));
  m_backButton->setImageForState(chevron ? chevron->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr,
                                 UIControlStateNormal);
  m_backButton->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  m_backButton->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 15));
  m_backButton->setFrame(CGRectMake(0, 0, 44, 44));
  m_backButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("onBack:"), &EDAVNotepadViewController::onBack,
                                                UIControlEventTouchUpInside);
  const CGRect compose = CGRectMake(std::ceil(w - 40), 0, 44, 44);
  m_addButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_compose"));
  m_addButton->setFrame(compose);
  m_shareButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_share"));
  m_shareButton->setFrame(CGRectOffset(compose, -40, -2));
  m_trashButton = EDAVNotepad_glyphButton(QStringLiteral("glyph_trash"));
  m_trashButton->setFrame(CGRectOffset(m_shareButton->frame(), -40, 1));
  m_titleLabel = EDAVNotepad_titleLabel(CGRectMake(55, 0, std::ceil(w - 95), 44),
                                        m_options.value(QStringLiteral("title")).toString(), UIFont::boldSystemFontOfSize(15));
  m_toolbar->addSubview(m_titleLabel);
  m_toolbar->addSubview(m_backButton);
  for (const auto &button : {m_trashButton, m_shareButton, m_addButton}) {
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_toolbar->addSubview(button);
  }
  const UIViewPtr stack = noteNavigationController()->view();
  stack->setFrame(CGRectMake(0, 42, w, h - 42));
  stack->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(stack);
  view()->addSubview(m_toolbar);
  const UIViewPtr &updown = upDownControl();
  CGRect uf = updown->frame();
  uf.origin = CGPointMake(w - uf.size.width + 2, 0);
  updown->setFrame(uf);
  updown->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  m_toolbar->addSubview(updown);
}

void EDAVNotepadViewController::updateiPadControlsWithBounds(const CGRect &bounds, bool showControls) {
  const CGFloat m = std::ceil(CGRectGetMidX(bounds));
  m_trashButton->setFrame(CGRectMake(m - 73, 8, 32, 32));
  m_shareButton->setFrame(CGRectMake(m - 16, 7, 32, 32));
  if (showControls)
    m_addButton->setFrame(CGRectOffset(m_shareButton->frame(), 61, 2));
  else
    m_addButton->setFrame(CGRectMake(std::ceil(bounds.size.width - 50), 10, 32, 32));
  const UIViewPtr &updown = upDownControl();
  CGRect uf = updown->frame();
  uf.origin = CGPointMake(bounds.size.width - uf.size.width - 2, 2);
  updown->setFrame(uf);
}

void EDAVNotepadViewController::updateToolbarItems(bool notePage, const CGRect &bounds) {
  if (!notePage) {
    CGRect f = m_addButton->frame();
    f.origin.x = bounds.size.width - 40;
    m_addButton->setFrame(f);
    return;
  }
  CGRect share = m_shareButton->frame();
  share.origin.x = std::floor(bounds.size.width / 2) - std::floor(share.size.width / 2);
  m_shareButton->setFrame(share);
  CGRect compose = m_addButton->frame();
  compose.origin.x = share.origin.x + compose.size.width - 4;
  m_addButton->setFrame(compose);
  CGRect trash = m_trashButton->frame();
  trash.origin.x = share.origin.x - trash.size.width + 8;
  m_trashButton->setFrame(trash);
}

void EDAVNotepadViewController::willShowViewControllerAnimated(const UINavigationControllerPtr &,
                                                               const UIViewControllerPtr &viewController, bool animated) {
  const bool list = viewController == noteListViewController();
  if (animated) {
    UIView::beginAnimations(QStringLiteral("toolbarButtons"), nullptr);
    UIView::setAnimationDuration(0.3);
  }
  const CGFloat pageAlpha = list ? 0 : 1;
  for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{m_backButton, m_shareButton, m_trashButton, upDownControl()})
    v->setAlpha(pageAlpha);
  if (QVDeviceIsPadIdiom()) {
    m_titleLabel->setAlpha(list ? 1 : 0);
    if (list)
      m_addButton->setFrame(CGRectMake(std::ceil(m_toolbar->frame().size.width - 50), 4, 32, 32));
    else
      updateiPadControlsWithBounds(EDAVNotepad_padControlsBounds(), true);
  } else {
    updateToolbarItems(!list, m_toolbar->bounds());
  }
  if (animated) UIView::commitAnimations();
}

void EDAVNotepadViewController::takeScreenShot() {
  const UIViewPtr stack = noteNavigationController()->view();
  if (!m_animationView) m_animationView = std::make_shared<UIImageView>(CGRectZero);
  m_animationView->setImage(QV::imageSnapshot(stack));
  m_animationView->setFrame(stack->frame());
  view()->addSubview(m_animationView);
}

void EDAVNotepadViewController::onBack() {
  NSNotificationCenter::defaultCenter()->postNotificationName(EDAVViewControllerSplitNoteNotification, this);
  noteNavigationController()->popToViewControllerAnimated(noteListViewController(), true);
}

bool EDAVNotepadViewController::performActionWithSenderForEvent(const QString &action,
                                                                const std::shared_ptr<UIActionTarget> &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  if (action == QLatin1String("onBack:")) {
    onBack();
    return true;
  }
  return EDViewController::performActionWithSenderForEvent(action, sender, event);
}

void EDAVNotepadViewController::deleteNote() { noteListViewController()->deleteCurrentNote(); }

void EDAVNotepadViewController::addNote() {
  const auto &list = noteListViewController();
  if (noteNavigationController()->topViewController() == list) {
    list->takeNote(nullptr);
    return;
  }
  const std::weak_ptr<EDAVNoteListViewController> weak = list;
  UIView::transitionWithViewDurationOptionsAnimationsCompletion(
      view(), 0.5, UIViewAnimationOptionTransitionCrossDissolve,
      [weak] {
        if (const auto l = weak.lock()) l->takeNote(nullptr);
      },
      [weak](bool) {
        if (const auto l = weak.lock()) l->drilldownVC()->bringupKeyboard();
      });
}

void EDAVNotepadViewController::shareButtonTap() {
  const auto sheet = noteShareController()->activityViewController();
  if (!sheet) return;
  if (QVDeviceIsPadIdiom()) {
    m_sharePopover = std::make_shared<UIPopoverController>(sheet);
    m_sharePopover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(m_shareButton->bounds(), m_shareButton,
                                                                                  UIPopoverArrowDirectionUp, true);
  } else {
    presentViewControllerAnimatedCompletion(sheet, true);
  }
}

void EDAVNotepadViewController::dismissSharePopover(bool animated) {
  if (m_sharePopover && m_sharePopover->isPopoverVisible()) m_sharePopover->dismissPopoverAnimated(animated);
}

void EDAVNotepadViewController::viewWillDisappear(bool animated) {
  EDViewController::viewWillDisappear(animated);
  if (QVDeviceIsPadIdiom()) dismissSharePopover(false);
}

void EDAVNotepadViewController::viewWillTransitionToSizeWithTransitionCoordinator(
    const CGSize &size, const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  EDViewController::viewWillTransitionToSizeWithTransitionCoordinator(size, coordinator);
  dismissSharePopover(true);
  if (!isViewLoaded()) return;
  if (QVDeviceIsPadIdiom()) {
    const CGFloat width = size.height - size.width > std::numeric_limits<float>::epsilon() ? size.width : size.width - 320;
    m_toolbar->setFrame(CGRectMake(0, 0, width, 44));
    updateiPadControlsWithBounds(CGRectMake(0, 0, width, size.height), m_titleLabel->alpha() == 0);
  } else {
    m_toolbar->setFrame(CGRectMake(0, 0, size.width, 44));
    updateToolbarItems(m_shareButton->alpha() == 1, CGRectMake(0, 0, size.width, size.height));
  }
}
