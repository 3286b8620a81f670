#include "EDLegacyMaterialTableHeaderView.h"

#include "Controllers/Library/EDLibraryViewController.h"

#include "Model/EDBaseCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIViewController.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDLegacyMaterialTableHeaderView,
                 {"titleLabel",
                  [](const EDLegacyMaterialTableHeaderView &o) {
                    return const_cast<EDLegacyMaterialTableHeaderView &>(o).titleLabel();
                  }},
                 {"authorLabel",
                  [](const EDLegacyMaterialTableHeaderView &o) {
                    return const_cast<EDLegacyMaterialTableHeaderView &>(o).authorLabel();
                  }},
                 {"summaryLabel",
                  [](const EDLegacyMaterialTableHeaderView &o) {
                    return const_cast<EDLegacyMaterialTableHeaderView &>(o).summaryLabel();
                  }},
                 {"summaryView",
                  [](const EDLegacyMaterialTableHeaderView &o) {
                    return const_cast<EDLegacyMaterialTableHeaderView &>(o).summaryView();
                  }},
                 {"imageView",
                  [](const EDLegacyMaterialTableHeaderView &o) {
                    return const_cast<EDLegacyMaterialTableHeaderView &>(o).imageView();
                  }},
                 {"isDrilldown", [](const EDLegacyMaterialTableHeaderView &o) { return o.isDrilldown(); }});

namespace {
const QString EDLegacyMaterialTableHeaderView_tapped = QStringLiteral("tapped:");
bool EDLegacyMaterialTableHeaderView_pad() { return QVDeviceIsPadIdiom(); }
} // namespace

EDLegacyMaterialTableHeaderViewPtr EDLegacyMaterialTableHeaderView::viewWithFrame(const CGRect &frame,
                                                                                  bool isDrilldown) {
  auto header = std::make_shared<EDLegacyMaterialTableHeaderView>(frame);
  header->m_isDrilldown = isDrilldown;
  header->setBackgroundColor(UIColor::whiteColor());
  header->m_recognizer = std::make_shared<UITapGestureRecognizer>(header, EDLegacyMaterialTableHeaderView_tapped);
  header->m_recognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(header));
  header->addGestureRecognizer(header->m_recognizer);
  return header;
}

EDLegacyMaterialTableHeaderView::~EDLegacyMaterialTableHeaderView() {
  if (m_recognizer) m_recognizer->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>());
}

std::shared_ptr<EDLegacyMaterialTableHeaderView> EDLegacyMaterialTableHeaderView::selfPtr() {
  return std::static_pointer_cast<EDLegacyMaterialTableHeaderView>(shared_from_this());
}

const UIImageViewPtr &EDLegacyMaterialTableHeaderView::imageView() {
  if (!m_imageView) {
    const bool pad = EDLegacyMaterialTableHeaderView_pad();
    m_imageView = std::make_shared<UIImageView>(pad ? CGRectMake(20, 20, 110, 110) : CGRectMake(10, 10, 69, 69));
    m_imageView->layer()->setBorderWidth(1);
    m_imageView->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.2)->CGColor());
    addSubview(m_imageView);
  }
  return m_imageView;
}

const UILabelPtr &EDLegacyMaterialTableHeaderView::titleLabel() {
  if (!m_titleLabel) {
    const bool pad = EDLegacyMaterialTableHeaderView_pad();
    m_titleLabel = std::make_shared<UILabel>(pad ? CGRectMake(140, 16, 1, 1) : CGRectMake(89, 6, 1, 1));
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(pad ? 22 : 17));
    if (!pad) m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setBackgroundColor(backgroundColor());
    addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const UILabelPtr &EDLegacyMaterialTableHeaderView::authorLabel() {
  if (!m_authorLabel) {
    const bool pad = EDLegacyMaterialTableHeaderView_pad();
    m_authorLabel = std::make_shared<UILabel>(pad ? CGRectMake(140, 44, 1, 1) : CGRectMake(89, 0, 1, 1));
    m_authorLabel->setFont(pad ? UIFont::systemFontOfSize(17) : UIFont::boldSystemFontOfSize(13));
    m_authorLabel->setTextColor(UIColor::colorWithWhite((pad ? 96 : 120) / 255.0, 1));
    m_authorLabel->setBackgroundColor(backgroundColor());
    addSubview(m_authorLabel);
  }
  return m_authorLabel;
}

const UILabelPtr &EDLegacyMaterialTableHeaderView::summaryLabel() {
  if (!m_summaryLabel) {
    const auto theme = EDThemeNotebook::sharedTheme();
    const bool pad = EDLegacyMaterialTableHeaderView_pad();
    m_summaryLabel = std::make_shared<UILabel>(CGRectMake(0, 0, bounds().size.width, 1));
    m_summaryLabel->setFont(pad && theme->collectionSummaryFont() ? theme->collectionSummaryFont()
                                                                  : UIFont::systemFontOfSize(13));
    m_summaryLabel->setTextColor(pad && theme->collectionSummaryColor() ? theme->collectionSummaryColor()
                                                                        : UIColor::colorWithWhite(35 / 255.0, 1));
    m_summaryLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    m_summaryLabel->setNumberOfLines(0);
    m_summaryLabel->setBackgroundColor(backgroundColor());
    if (m_isDrilldown) addSubview(m_summaryLabel);
  }
  return m_summaryLabel;
}

const EDMoreViewPtr &EDLegacyMaterialTableHeaderView::moreButton() {
  if (!m_moreButton) {
    m_moreButton = EDMoreView::viewWithFrame(CGRectMake(0, 0, 46, 13));
    m_moreButton->sizeToFit();
    if (EDLegacyMaterialTableHeaderView_pad()) addSubview(m_moreButton);
  }
  return m_moreButton;
}

const QVExpandingCoreTextViewPtr &EDLegacyMaterialTableHeaderView::summaryView() {
  if (!m_summaryView) {
    m_summaryView = QVExpandingCoreTextView::viewWithFrameButtonViewStartsOpen(
        CGRectMake(10, 0, bounds().size.width, 56), moreButton(), m_isDrilldown);
    m_summaryView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_summaryView->setDelegate(std::static_pointer_cast<QVExpandingCoreTextViewDelegate>(selfPtr()));
    if (EDLegacyMaterialTableHeaderView_pad()) {
      m_summaryView->setLabel1Label2(nullptr, summaryLabel());
      addSubview(m_summaryView);
      bringSubviewToFront(moreButton());
    }
  }
  return m_summaryView;
}

const UIImageViewPtr &EDLegacyMaterialTableHeaderView::iconChevron() {
  if (!m_iconChevron && !m_isDrilldown && !EDLegacyMaterialTableHeaderView_pad() &&
      std::dynamic_pointer_cast<EDLegacyCourse>(m_course)) {
    m_iconChevron = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron_drill")));
    m_iconChevron->setContentMode(UIViewContentModeCenter);
    addSubview(m_iconChevron);
  }
  return m_iconChevron;
}

const UIViewPtr &EDLegacyMaterialTableHeaderView::lineView() {
  if (!m_lineView) {
    m_lineView = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 1 / UIScreen::mainScreen()->scale()));
    m_lineView->layer()->addSublayer(
        EDThemeNotebook::sharedTheme()->singlePixelHorizontalLineWithWidth(2 * bounds().size.width));
    addSubview(m_lineView);
  }
  return m_lineView;
}

void EDLegacyMaterialTableHeaderView::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setCourse:"), [&] {
    if (course == m_course) return;
    m_course = course;
    if (!course) return;
    const bool pad = EDLegacyMaterialTableHeaderView_pad();
    const unsigned request = ++m_coverRequest;
    const std::weak_ptr<UIResponder> weak = weak_from_this();
    const UIColorPtr binder = course->binderColor();
    imageView()->setImage(nullptr);
    const auto show = [weak, request, binder](const UIImagePtr &image) {
      auto self = std::static_pointer_cast<EDLegacyMaterialTableHeaderView>(weak.lock());
      if (!self || self->m_coverRequest != request) return;
      self->imageView()->setImage(image ? image : UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside")));
      self->imageView()->setBackgroundColor(binder);
    };
    const auto library = EDLibraryViewController::sharedInstance();
    if (!library) {
      show(nullptr);
    } else {
      library->imageForKey(
          course->courseID(), pad ? CGSizeMake(110, 110) : CGSizeMake(69, 69),
          [show](const UIImagePtr &image, const QString &, CGSize) { show(image); }, dispatch_get_main_queue());
    }
    titleLabel()->setText(course->longName());
    QString author = course->institutionName();
    if (author.isEmpty())
      if (auto legacy = std::dynamic_pointer_cast<EDLegacyCourse>(course)) author = legacy->albumArtist();
    authorLabel()->setText(author);
    summaryLabel()->setText(course->courseDescription());
    summaryView();
    iconChevron();
    lineView();
    setNeedsLayout();
    summaryView()->setNeedsLayout();
    summaryView()->setNeedsDisplay();
  });
}

void EDLegacyMaterialTableHeaderView::tapped() {
  if (auto d = delegate()) d->headerWasTapped(this);
}

bool EDLegacyMaterialTableHeaderView::performActionWithSenderForEvent(const QString &action,
                                                                      const std::shared_ptr<UIActionTarget> &sender,
                                                                      const std::shared_ptr<UIEvent> &event) {
  if (action == EDLegacyMaterialTableHeaderView_tapped) {
    auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    if (!recognizer || recognizer->state() == UIGestureRecognizerStateEnded) tapped();
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

bool EDLegacyMaterialTableHeaderView::shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &touch) {
  return !std::dynamic_pointer_cast<UIButton>(touch ? touch->view() : nullptr);
}

CGRect EDLegacyMaterialTableHeaderView::_titleLabelFrame() {
  const auto &title = titleLabel();
  const CGRect B = bounds();
  CGRect frame = title->frame();
  if (EDLegacyMaterialTableHeaderView_pad()) {
    title->sizeToFit();
    frame = title->frame();
    frame.size.width = B.size.width - 15 - frame.origin.x;
  } else {
    frame.size.width = B.size.width - frame.origin.x - 31;
    const UIFontPtr font = title->font();
    const CGFloat limit = font->lineHeight() * title->numberOfLines();
    frame.size.height = sizeWithFont(title->text(), font, CGSizeMake(std::max<CGFloat>(frame.size.width, 1), limit),
                                     NSLineBreakByWordWrapping)
                            .height;
  }
  return CGRectIntegral(frame);
}

void EDLegacyMaterialTableHeaderView::layoutSubviews() {
  UIView::layoutSubviews();
  const bool pad = EDLegacyMaterialTableHeaderView_pad();
  const CGRect B = bounds();
  const auto &title = titleLabel();
  title->setFrame(_titleLabelFrame());
  const auto &author = authorLabel();
  author->sizeToFit();
  CGRect af = author->frame();
  af.origin.x = CGRectGetMaxX(imageView()->frame()) + 10;
  af.origin.y = pad ? 44 : CGRectGetMaxY(title->frame());
  af.size.width = std::min(af.size.width, B.size.width - 15 - af.origin.x - 10);
  author->setFrame(CGRectIntegral(af));
  const auto &summary = summaryLabel();
  const auto &expanding = summaryView();
  if (m_isDrilldown) {
    const CGFloat width = B.size.width - 20;
    const CGFloat height = sizeWithFont(summary->text(), summary->font(), CGSizeMake(std::max<CGFloat>(width, 1), 1e6),
                                        NSLineBreakByWordWrapping)
                               .height;
    summary->setFrame(CGRectIntegral(CGRectMake(10, CGRectGetMaxY(imageView()->frame()) + 10, width, height)));
    expanding->setFrame(CGRectZero);
  } else {
    CGRect sf = expanding->frame();
    sf.origin.x = pad ? 140 : 89;
    sf.origin.y = pad ? 76 : CGRectGetMaxY(imageView()->frame()) + 10;
    if (pad)
      sf.size.width = UIInterfaceOrientationIsPortrait(UIDeviceProfile::current().statusBarOrientation) ? 552 : 808;
    else
      sf.size.width = std::min(sf.size.width, B.size.width - 178);
    expanding->setFrame(CGRectIntegral(sf));
    expanding->setNeedsDisplay();
    if (const auto &chevron = iconChevron())
      chevron->setFrame(
          CGRectMake(CGRectGetMaxX(title->frame()), 0, B.size.width - CGRectGetMaxX(title->frame()), B.size.height));
    summary->setFrame(CGRectZero);
  }
  const auto &more = moreButton();
  const CGSize ms = more->frame().size;
  more->setFrame(CGRectIntegral(CGRectMake(B.size.width - ms.width - 20,
                                           CGRectGetMaxY(expanding->frame()) - summary->font()->lineHeight() - 2,
                                           ms.width, ms.height)));
  const auto &line = lineView();
  const CGFloat lineY = m_isDrilldown ? CGRectGetMaxY(summary->frame()) + 5 : B.size.height - 1;
  line->setFrame(CGRectMake(0, lineY, B.size.width, line->frame().size.height));
  m_contentSize = CGSizeMake(B.size.width, CGRectGetMaxY(line->frame()));
}

void EDLegacyMaterialTableHeaderView::buttonViewWasTappedAndWantsToBe(const QVExpandingCoreTextViewPtr &view,
                                                                      CGFloat h) {
  const bool pad = EDLegacyMaterialTableHeaderView_pad();
  CGRect sf = view->frame();
  sf.size.height = pad ? h : h + 23;
  view->setFrame(sf);
  const CGFloat height = std::max<CGFloat>(151, CGRectGetMaxY(sf) + 10 + lineView()->frame().size.height);
  setFrame(CGRectMake(frame().origin.x, frame().origin.y, bounds().size.width, height));
  view->setNeedsDisplay();
  if (auto d = delegate()) d->headerMoreWasTapped(this);
}

// The drill-down view.

std::shared_ptr<EDMaterialHeaderDrilldownView> EDMaterialHeaderDrilldownView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDMaterialHeaderDrilldownView>(frame);
  view->m_bottomBackgroundView = std::make_shared<UIView>(view->bounds());
  view->m_bottomBackgroundView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view->m_bottomBackgroundView->setBackgroundColor(LMR::colorWithHexString(QStringLiteral("#EFEFF4")));
  view->baseView()->addSubview(view->m_bottomBackgroundView);
  return view;
}

const UIScrollViewPtr &EDMaterialHeaderDrilldownView::baseView() {
  if (!m_baseView) {
    m_baseView = std::make_shared<UIScrollView>(CGRectMake(0, 0, bounds().size.width, 1));
    m_baseView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_baseView->setBackgroundColor(UIColor::whiteColor());
    m_baseView->setDelaysContentTouches(false);
    m_baseView->setAlwaysBounceVertical(true);
    addSubview(m_baseView);
  }
  return m_baseView;
}

const EDLegacyMaterialTableHeaderViewPtr &EDMaterialHeaderDrilldownView::headerView() {
  if (!m_headerView) {
    m_headerView = EDLegacyMaterialTableHeaderView::viewWithFrame(CGRectMake(0, 0, bounds().size.width, 1), true);
    m_headerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_headerView->setDelegate(std::static_pointer_cast<EDMaterialHeaderDrilldownView>(shared_from_this()));
    baseView()->addSubview(m_headerView);
  }
  return m_headerView;
}

const EDMaterialsSettingsViewPtr &EDMaterialHeaderDrilldownView::settingsView() {
  if (!m_settingsAsked) {
    m_settingsAsked = true;
    m_settingsView = EDMaterialsSettingsView::viewWithFrame(CGRectMake(0, 0, bounds().size.width, 1));
    if (m_settingsView) {
      m_settingsView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      m_settingsView->setScrollEnabled(false);
      m_settingsView->setCourse(m_course);
      baseView()->addSubview(m_settingsView);
    }
  }
  return m_settingsView;
}

void EDMaterialHeaderDrilldownView::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (course == m_course) return;
  m_course = course;
  headerView()->setCourse(course);
  setNeedsLayout();
}

void EDMaterialHeaderDrilldownView::headerMoreWasTapped(EDLegacyMaterialTableHeaderView *) { setNeedsLayout(); }

void EDMaterialHeaderDrilldownView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect B = bounds();
  baseView()->setFrame(B);
  const auto &header = headerView();
  header->setNeedsLayout();
  header->layoutIfNeeded();
  header->setFrame(CGRectMake(0, 0, B.size.width, header->contentSize().height));
  header->layoutIfNeeded();
  CGFloat bottom = CGRectGetMaxY(header->frame());
  if (const auto &panel = settingsView()) {
    panel->setFrame(CGRectMake(0, bottom, B.size.width, panel->contentSize().height));
    bottom = CGRectGetMaxY(panel->frame());
  }
  CGRect back = m_bottomBackgroundView->frame();
  back.origin.y = bottom;
  back.size.height = 500;
  m_bottomBackgroundView->setFrame(back);
  baseView()->setContentSize(CGSizeMake(B.size.width, bottom));
}

// The drill-down screen.

const std::shared_ptr<EDMaterialHeaderDrilldownView> &EDMaterialTableHeaderDetailViewController::detailView() {
  if (!m_detailView) {
    m_detailView = EDMaterialHeaderDrilldownView::viewWithFrame(UIScreen::mainScreen()->bounds());
    m_detailView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_detailView;
}

void EDMaterialTableHeaderDetailViewController::loadView() {
  setView(detailView());
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

void EDMaterialTableHeaderDetailViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  layoutToolbarForOrientation(interfaceOrientation());
}

void EDMaterialTableHeaderDetailViewController::willAnimateRotationToInterfaceOrientationDuration(
    UIInterfaceOrientation orientation, double duration) {
  UIViewController::willAnimateRotationToInterfaceOrientationDuration(orientation, duration);
  layoutToolbarForOrientation(orientation);
}

void EDMaterialTableHeaderDetailViewController::layoutToolbarForOrientation(UIInterfaceOrientation) {
  auto item = navigationItem()->rightBarButtonItem();
  if (item && item->customView()) item->customView()->sizeToFit();
}
