#include "Controllers/Teacher/Import/EDOpenInAddedView.h"

#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {
const QString kEDOpenInAddedOpenCourse = QStringLiteral("didTapOnOpenCourse");
const QString kEDOpenInAddedPreviousApp = QStringLiteral("didTapOnOpenPreviousApp");
const QString kEDOpenInAddedMyMaterials = QStringLiteral("didTapViewInMyMaterials");
const QString kEDOpenInAddedCourseMaterials = QStringLiteral("didTapCourseMaterials");
constexpr NSUInteger kEDOpenInAddedEditorRole = 1;
constexpr CGSize kEDOpenInAddedCoverSize{145, 181};

QString EDOpenInAdded_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// The size a label needs within `width`, its frame centred in `within` at `y`.
CGRect EDOpenInAdded_centred(const UILabelPtr &label, CGFloat width, CGFloat within, CGFloat y) {
  const CGSize fits = label->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  return CGRectIntegral(CGRectMake(std::floor((within - fits.width) / 2), y, fits.width, fits.height));
}
} // namespace

EDOpenInAddedViewPtr EDOpenInAddedView::viewWithFrame(const CGRect &frame, int configuration) {
  auto view = std::make_shared<EDOpenInAddedView>(frame);
  view->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  view->m_currentConfiguration = configuration;
  return view;
}

std::shared_ptr<EDOpenInAddedView> EDOpenInAddedView::me() {
  return std::static_pointer_cast<EDOpenInAddedView>(shared_from_this());
}

UIButtonPtr EDOpenInAddedView::makeButton(const QString &title, const QString &action) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setBackgroundColor(UIColor::whiteColor());
  button->layer()->setCornerRadius(10);
  button->layer()->setBorderWidth(ED::onePixelForMainScreen());
  button->layer()->setBorderColor(LMR::colorWithHexValue(0xCCCCCC)->CGColor());
  button->setTitleForState(title, UIControlStateNormal);
  button->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()), action,
                                          UIControlEventTouchUpInside);
  return button;
}

const UIImageViewPtr &EDOpenInAddedView::coursePreviewImageView() {
  if (!m_coursePreviewImageView) {
    m_coursePreviewImageView = std::make_shared<UIImageView>();
    m_coursePreviewImageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_coursePreviewImageView->setClipsToBounds(true);
    addSubview(m_coursePreviewImageView);
  }
  return m_coursePreviewImageView;
}

const UILabelPtr &EDOpenInAddedView::coursePreviewImageTitle() {
  if (!m_coursePreviewImageTitle) {
    m_coursePreviewImageTitle = std::make_shared<UILabel>();
    m_coursePreviewImageTitle->setFont(UIFont::boldSystemFontOfSize(12));
    m_coursePreviewImageTitle->setTextAlignment(NSTextAlignmentCenter);
    m_coursePreviewImageTitle->setNumberOfLines(2);
    m_coursePreviewImageTitle->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    m_coursePreviewImageTitle->setBackgroundColor(UIColor::clearColor());
    addSubview(m_coursePreviewImageTitle);
  }
  return m_coursePreviewImageTitle;
}

const UILabelPtr &EDOpenInAddedView::materailAddedLabel() {
  if (!m_materailAddedLabel) {
    m_materailAddedLabel = std::make_shared<UILabel>();
    m_materailAddedLabel->setFont(UIFont::systemFontOfSize(18));
    m_materailAddedLabel->setTextAlignment(NSTextAlignmentCenter);
    m_materailAddedLabel->setNumberOfLines(2);
    m_materailAddedLabel->setTextColor(LMR::colorWithHexValue(0x666666));
    addSubview(m_materailAddedLabel);
  }
  return m_materailAddedLabel;
}

const UILabelPtr &EDOpenInAddedView::fileNameLabel() {
  if (!m_fileNameLabel) {
    m_fileNameLabel = std::make_shared<UILabel>();
    m_fileNameLabel->setFont(UIFont::boldSystemFontOfSize(14));
    m_fileNameLabel->setTextAlignment(NSTextAlignmentCenter);
    m_fileNameLabel->setTextColor(LMR::colorWithHexValue(0x333333));
    addSubview(m_fileNameLabel);
  }
  return m_fileNameLabel;
}

const UILabelPtr &EDOpenInAddedView::myMaterialsLabel() {
  if (!m_myMaterialsLabel) {
    m_myMaterialsLabel = std::make_shared<UILabel>();
    m_myMaterialsLabel->setFont(UIFont::systemFontOfSize(18));
    m_myMaterialsLabel->setTextAlignment(NSTextAlignmentCenter);
    m_myMaterialsLabel->setNumberOfLines(2);
    m_myMaterialsLabel->setTextColor(LMR::colorWithHexValue(0x666666));
    m_myMaterialsLabel->setText(EDOpenInAdded_text("Your material was added to My Materials Library."));
    addSubview(m_myMaterialsLabel);
  }
  return m_myMaterialsLabel;
}

const UIButtonPtr &EDOpenInAddedView::openCourseButton() {
  if (!m_openCourseButton) {
    m_openCourseButton = makeButton(EDOpenInAdded_text("View in Course"), kEDOpenInAddedOpenCourse);
    addSubview(m_openCourseButton);
  }
  return m_openCourseButton;
}

bool EDOpenInAddedView::isEditorOfCourse() const {
  return m_liteCourse && m_liteCourse->teacherRoleType() == kEDOpenInAddedEditorRole;
}

const UIButtonPtr &EDOpenInAddedView::viewMyMaterialsButton() {
  if (!m_viewMyMaterialsButton) {
    m_viewMyMaterialsButton = isEditorOfCourse()
                                  ? makeButton(EDOpenInAdded_text("Course Materials"), kEDOpenInAddedCourseMaterials)
                                  : makeButton(EDOpenInAdded_text("View My Materials"), kEDOpenInAddedMyMaterials);
    addSubview(m_viewMyMaterialsButton);
  }
  return m_viewMyMaterialsButton;
}

const UIButtonPtr &EDOpenInAddedView::previousApp() {
  if (!m_previousApp) {
    m_previousApp = makeButton(EDOpenInAdded_text("Previous App"), kEDOpenInAddedPreviousApp);
    addSubview(m_previousApp);
  }
  return m_previousApp;
}

void EDOpenInAddedView::setLiteCourse(const LMRLiteCoursePtr &course) {
  m_liteCourse = course;
  if (!course) return;
  // The cover first: its title lies on it.
  coursePreviewImageView();
  const std::weak_ptr<EDOpenInAddedView> weak = me();
  if (!course->imageUrl().isEmpty()) {
    LMRImageUtils::imageForURL(course->imageUrl(), [weak](const UIImagePtr &image) {
      dispatch_async(dispatch_get_main_queue(), [weak, image] {
        const auto self = weak.lock();
        if (!self) return;
        self->createCoursePreviewImage(image ? QV::imageWithSize(image, kEDOpenInAddedCoverSize, true)
                                             : UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")));
      });
    });
  } else {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (const auto self = weak.lock())
        self->createCoursePreviewImage(UIImage::imageNamed(QStringLiteral("defaultCourseCoverShelf")));
    });
  }
  coursePreviewImageTitle()->setText(course->longName());
  materailAddedLabel()->setText(
      QStringLiteral("%1 %2").arg(EDOpenInAdded_text("Your material was added to"), course->longName()));
  layoutAddToLabel();
}

void EDOpenInAddedView::createCoursePreviewImage(const UIImagePtr &image) {
  std::uint32_t binder = 0;
  coursePreviewImageView()->setImage(EDCourseCoverGenerator::createCoverWithImage(image, 0, false, &binder));
  coursePreviewImageTitle()->setTextColor(EDUtil::colorNearWhite(binder) ? LMR::colorWithHexValue(0x333333)
                                                                         : UIColor::whiteColor());
  m_hasCover = true;
  setNeedsDisplay();
}

void EDOpenInAddedView::setFileName(const QString &name) {
  m_fileName = name;
  fileNameLabel()->setText(name);
}

void EDOpenInAddedView::setDefaultImage(const UIImagePtr &image) {
  m_defaultImage = image;
  coursePreviewImageView()->setImage(image);
  updateLayout();
}

void EDOpenInAddedView::layoutAddToLabel() { updateLayout(); }

void EDOpenInAddedView::updateLayout() {
  if (m_currentConfiguration == EDOpenInCompletionAddedToCourse ||
      m_currentConfiguration == EDOpenInCompletionAddedToOpenCourse)
    layoutAddedToCourse();
  else
    layoutAddedToMyMaterials();
}

void EDOpenInAddedView::layoutAddedToCourse() {
  const CGFloat width = bounds().size.width;
  const CGRect cover = CGRectIntegral(CGRectMake(std::floor((width - 145) / 2), 80, 145, 181));
  coursePreviewImageView()->setFrame(cover);
  coursePreviewImageTitle()->setFrame(
      CGRectIntegral(CGRectMake(std::floor((width - 128) / 2), CGRectGetMaxY(cover) - 45, 128, 45)));
  materailAddedLabel()->setFrame(EDOpenInAdded_centred(materailAddedLabel(), 280, width, 276));
  const CGFloat y = CGRectGetMaxY(materailAddedLabel()->frame()) + 40;
  previousApp()->setFrame(CGRectMake(20, y, 235, 44));
  const auto &second = m_currentConfiguration == EDOpenInCompletionAddedToCourse ? openCourseButton()
                                                                                 : viewMyMaterialsButton();
  second->setFrame(CGRectMake(CGRectGetMaxX(previousApp()->frame()) + 25, y, 235, 44));
}

void EDOpenInAddedView::layoutAddedToMyMaterials() {
  const CGFloat width = bounds().size.width;
  const CGRect picture = CGRectIntegral(CGRectMake(std::floor((width - 80) / 2), 100, 80, 60));
  coursePreviewImageView()->setFrame(picture);
  fileNameLabel()->setFrame(CGRectMake(0, CGRectGetMaxY(picture) + 20, width, 18));
  myMaterialsLabel()->setFrame(
      EDOpenInAdded_centred(myMaterialsLabel(), 230, width, CGRectGetMaxY(fileNameLabel()->frame()) + 30));
  const CGFloat y = CGRectGetMaxY(myMaterialsLabel()->frame()) + 100;
  previousApp()->setFrame(CGRectMake(20, y, 235, 44));
  viewMyMaterialsButton()->setFrame(CGRectMake(CGRectGetMaxX(previousApp()->frame()) + 25, y, 235, 44));
}

bool EDOpenInAddedView::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                        const std::shared_ptr<UIEvent> &event) {
  const auto listener = delegate();
  if (action == kEDOpenInAddedOpenCourse) {
    if (listener) listener->didTapOpenCourse();
  } else if (action == kEDOpenInAddedPreviousApp) {
    if (listener) listener->didTapOpenPreviousApp();
  } else if (action == kEDOpenInAddedMyMaterials) {
    if (listener) listener->didTapMyMaterials();
  } else if (action == kEDOpenInAddedCourseMaterials) {
    if (listener) listener->didTapCourseMaterials();
  } else {
    return UIView::performActionWithSenderForEvent(action, sender, event);
  }
  return true;
}
