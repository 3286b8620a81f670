#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkViewController.h"
#include "Controllers/Teacher/Import/EDTeacherImportScreens.h"
#include "Controllers/Teacher/Import/EDTeacherUploadScreens.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Shell/Controllers/UIViewController+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/EDAssetUploadStream.h"

#include "AssetsLibrary/ALAsset.h"
#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverPresentationController.h"
#include "UIKit/UITextField.h"

namespace {
constexpr NSUInteger kContributorRole = 1;
constexpr int kUploadTypeVideo = 0;
constexpr int kUploadTypeImage = 1;
} // namespace

EDAddMaterialsViewControllerPtr EDAddMaterialsViewController::initWithCourseConfiguration(int configuration) {
  auto menu = std::make_shared<EDAddMaterialsViewController>(Token(), configuration);
  menu->checkContributor();
  return menu;
}

EDAddMaterialsViewController::EDAddMaterialsViewController(Token, int configuration) : m_configuration(configuration) {}

EDAddMaterialsViewControllerPtr EDAddMaterialsViewController::me() {
  return std::static_pointer_cast<EDAddMaterialsViewController>(shared_from_this());
}

void EDAddMaterialsViewController::checkContributor() {
  m_currentLiteCourse = LMRQXSession::sharedInstance()->teacherSessionData()->currentLiteCourse();
  m_isContributor = m_currentLiteCourse && m_currentLiteCourse->teacherRoleType() == kContributorRole;
}

bool EDAddMaterialsViewController::checkReachabillity() {
  const auto reachability = ED::sharedReachability();
  m_networkIsNotReachable = reachability && reachability->currentReachabilityStatus() == NotReachable;
  return m_networkIsNotReachable;
}

void EDAddMaterialsViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  layoutAddMaterialsView();
}

void EDAddMaterialsViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  checkContributor();
  layoutAddMaterialsView();
  checkReachabillity();
}

UIButtonPtr EDAddMaterialsViewController::makeRow(const QString &title, const QString &action,
                                                  void (EDAddMaterialsViewController::*handler)(const UIActionTargetPtr &)) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
  button->addTargetActionForControlEvents(me(), action, handler, UIControlEventTouchUpInside);
  view()->addSubview(button);
  return button;
}

void EDAddMaterialsViewController::layoutAddMaterialsView() {
  const bool libraryRowShown = m_isContributor ? m_configuration == 2 : m_configuration != 1;
  if (!m_fromMyMaterialsButton && (m_isContributor || m_configuration != 1))
    m_fromMyMaterialsButton = makeRow(NSLocalizedString(QStringLiteral("My Materials")), QStringLiteral("didTapFromMyMaterials:"),
                                      &EDAddMaterialsViewController::didTapFromMyMaterials);
  if (m_fromMyMaterialsButton)
    m_fromMyMaterialsButton->setTitleForState(
        NSLocalizedString(m_isContributor && m_configuration == 2 ? QStringLiteral("Course Materials")
                                                                  : QStringLiteral("My Materials")),
        UIControlStateNormal);
  if (!m_searchStore)
    m_searchStore = makeRow(NSLocalizedString(QStringLiteral("Search Store")), QStringLiteral("didTapSearchStore:"),
                            &EDAddMaterialsViewController::didTapSearchStore);
  if (!m_existingPhotoVideo)
    m_existingPhotoVideo = makeRow(NSLocalizedString(QStringLiteral("Existing Photo or Video")), QStringLiteral("didTapExistingPhotoVideo:"),
                                   &EDAddMaterialsViewController::didTapExistingPhotoVideo);
  if (!m_corvaneWebLinkButton)
    m_corvaneWebLinkButton = makeRow(NSLocalizedString(QStringLiteral("Corvane or Web Link")), QStringLiteral("didTapCorvaneWebLink:"),
                                     &EDAddMaterialsViewController::didTapCorvaneWebLink);

  for (const auto &line : m_rowLines)
    line->removeFromSuperlayer();
  m_rowLines.clear();
  CGFloat y = 0;
  const auto place = [&](const UIButtonPtr &row) {
    row->setFrame(CGRectMake(0, y, kRowWidth, kRowHeight));
    if (y > 0) {
      const auto line = EDThemeNotebook::sharedTheme()->singlePixelHorizontalLineWithWidth(kRowWidth);
      row->layer()->addSublayer(line);
      m_rowLines.push_back(line);
    }
    y += kRowHeight;
  };
  if (m_fromMyMaterialsButton) {
    m_fromMyMaterialsButton->setHidden(!libraryRowShown);
    if (libraryRowShown) place(m_fromMyMaterialsButton);
  }
  place(m_searchStore);
  place(m_existingPhotoVideo);
  place(m_corvaneWebLinkButton);
  setPreferredContentSize(CGSizeMake(kRowWidth, y));
}

void EDAddMaterialsViewController::handOff(const UIButtonPtr &button, bool disable) {
  const auto owner = delegate();
  if (!owner) return;
  if (m_configuration == 2 && owner->answersDismissPopoverAndDisableView())
    owner->addMaterialsViewControllerDismissPopoverAndDisableView(this, disable);
  else
    owner->didTapAddMaterialButton(button);
}

void EDAddMaterialsViewController::showOfflineAlert() {
  if (const auto owner = delegate()) owner->didTapAddMaterialButton(nullptr);
  ED::alertViewWithSelectedIndexHandler(NSLocalizedString(QStringLiteral("No Internet Connection")),
                                        NSLocalizedString(QStringLiteral("You must be online to perform these actions.")),
                                        NSLocalizedString(QStringLiteral("OK")), [](NSInteger) {})
      ->show();
}

void EDAddMaterialsViewController::showHideDisableViewForMaterialsList(bool show) {
  const auto list = std::dynamic_pointer_cast<EDTeacherMaterialsListViewController>(presenterViewController());
  if (!list) return;
  if (show)
    list->didEnableView();
  else
    list->didDisableView();
}

void EDAddMaterialsViewController::didTapSearchStore(const UIActionTargetPtr &) {
  if (checkReachabillity()) return showOfflineAlert();
  auto navigation = std::make_shared<UINavigationController>(EDTeacherImportScreens::makeStoreSearch(m_materials));
  navigation->setEdgesForExtendedLayout(UIRectEdgeNone);
  navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
  if (const auto presenter = presenterViewController())
    ED::dismissExistingAndPresentNewViewController(presenter, navigation, true);
  handOff(m_searchStore, false);
}

void EDAddMaterialsViewController::didTapFromMyMaterials(const UIActionTargetPtr &) {
  if (checkReachabillity()) return showOfflineAlert();
  EDTeacherMaterialsListViewControllerPtr picker;
  if (m_configuration == 2) {
    picker = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(!m_isContributor, true);
    if (m_isContributor)
      picker->reloadMaterials();
    else
      picker->reloadTeacherMaterialsWithLoadingView(true, false);
  } else {
    picker = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(false);
    picker->setIsAddingFromTeacherMaterials(true);
    const auto tab = m_tab.lock();
    picker->setCourseMaterialsListViewController(tab ? tab->rightVC() : nullptr);
    picker->reloadTeacherMaterialsWithLoadingView(true);
  }
  auto navigation = std::make_shared<UINavigationController>(picker);
  navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
  if (const auto presenter = presenterViewController())
    ED::dismissExistingAndPresentNewViewController(presenter, navigation, true);
  handOff(m_fromMyMaterialsButton, false);
}

void EDAddMaterialsViewController::didTapExistingPhotoVideo(const UIActionTargetPtr &) {
  if (checkReachabillity()) return showOfflineAlert();
  const auto button = m_existingPhotoVideo;
  // What the presenter shows goes first; the picker follows once it has gone.
  if (const auto presenter = presenterViewController(); presenter && presenter->presentedViewController()) {
    const std::weak_ptr<EDAddMaterialsViewController> weak = me();
    presenter->dismissViewControllerAnimatedCompletion(false, [weak, button] {
      if (const auto menu = weak.lock()) menu->showMediaPicker(button);
    });
  } else {
    showMediaPicker(button);
  }
  if (m_configuration == 2) handOff(button, false);
}

void EDAddMaterialsViewController::showMediaPicker(const UIButtonPtr &button) {
  m_mediaPicker = std::make_shared<EDMediaPickerController>(EDMediaPickerController::kMediaTypeAll);
  m_mediaPicker->setDelegate(std::static_pointer_cast<EDMediaPickerControllerDelegate>(me()));
  m_mediaPicker->setShouldCrop(false);
  m_mediaPicker->setEnforceMinimumOutputImageSize(false);
  m_mediaPicker->setMaximumVideoFileSize(kMaximumVideoFileSize);
  m_mediaPicker->setShowBackButton(false);
  if (m_configuration == 2) {
    if (!m_genericPopoverController) {
      m_genericPopoverController = std::make_shared<UIPopoverController>(m_mediaPicker);
      m_genericPopoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
    } else {
      m_genericPopoverController->setContentViewController(m_mediaPicker);
    }
    if (m_presentedFromRectInView)
      m_genericPopoverController->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
          m_presentedFromRect, m_presentedFromRectInView, UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
          false);
    return;
  }
  if (const auto owner = delegate()) owner->didTapAddMaterialButton(button);
  m_mediaPicker->setModalPresentationStyle(UIModalPresentationPopover);
  if (const auto presentation = m_mediaPicker->popoverPresentationController())
    presentation->setBarButtonItem(m_addMaterialBarButtonItem);
  const auto presenter = presenterViewController();
  if (!presenter) return;
  const std::weak_ptr<EDMediaPickerController> picker = m_mediaPicker;
  presenter->presentViewControllerAnimatedCompletion(m_mediaPicker, true, [picker] {
    if (const auto shown = picker.lock())
      if (const auto presentation = shown->popoverPresentationController()) presentation->setPassthroughViews({});
  });
}

void EDAddMaterialsViewController::mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &picker,
                                                                                 const QVariantMap &info) {
  m_mediaPicker.reset();
  const std::weak_ptr<EDAddMaterialsViewController> weak = me();
  const auto next = [weak, info] {
    if (const auto menu = weak.lock()) menu->handlePickedMedia(info);
  };
  if (picker && picker->presentingViewController())
    picker->dismissViewControllerAnimatedCompletion(true, next);
  else {
    if (m_genericPopoverController) m_genericPopoverController->dismissPopoverAnimated(false);
    next();
  }
}

void EDAddMaterialsViewController::handlePickedMedia(const QVariantMap &info) {
  if (info.isEmpty()) return;
  const QString type = info.value(EDMediaPickerControllerMediaType).toString();
  if (type == ALAssetTypePhoto) {
    const auto image = info.value(EDMediaPickerControllerOriginalImage).value<UIImagePtr>();
    if (!image) return;
    // The PNG of a large photo takes a while: made off the main thread.
    const std::weak_ptr<EDAddMaterialsViewController> weak = me();
    dispatch_async(dispatch_get_global_queue(0, 0), [weak, image] {
      const QByteArray png = UIImagePNGRepresentation(image);
      platform::runOnMain([weak, image, png] {
        if (const auto menu = weak.lock()) menu->presentPhotosVideoViewController(kUploadTypeImage, png, nullptr, image);
      });
    });
    return;
  }
  if (type == ALAssetTypeVideo) {
    UIImagePtr preview = info.value(EDMediaPickerControllerThumbnail).value<UIImagePtr>();
    if (!preview) preview = UIImage::imageNamed(QStringLiteral("mat-thumb_ipad_video"));
    const NSURL url = info.value(EDMediaPickerControllerAssetURL).value<NSURL>();
    const std::weak_ptr<EDAddMaterialsViewController> weak = me();
    EDMediaPickerController::defaultAssetsLibrary()->assetForURL(
        url,
        [weak, preview](const ALAssetPtr &asset) {
          const auto menu = weak.lock();
          if (menu && asset) menu->presentPhotosVideoViewController(kUploadTypeVideo, {}, asset, preview);
        },
        [](const NSErrorPtr &) {});
  }
}

void EDAddMaterialsViewController::mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &picker) {
  m_mediaPicker.reset();
  if (picker && picker->presentingViewController())
    picker->dismissViewControllerAnimatedCompletion(true);
  else if (m_genericPopoverController)
    m_genericPopoverController->dismissPopoverAnimated(true);
}

void EDAddMaterialsViewController::presentPhotosVideoViewController(int type, const QByteArray &data,
                                                                    const ALAssetPtr &asset, const UIImagePtr &preview) {
  showHideDisableViewForMaterialsList(false);
  // A video streams from the library when it is uploaded, never read whole.
  const EDUploadStreamPtr stream = asset ? std::make_shared<EDAssetUploadStream>(asset) : nullptr;
  const auto form = EDTeacherUploadScreens::makeMediaUploadForm(
      type, data, stream, preview, std::static_pointer_cast<EDTeacherAddMaterialDelegate>(me()));
  if (const auto presenter = presenterViewController(); form && presenter)
    ED::dismissExistingAndPresentNewViewController(presenter, form, true);
  if (m_configuration == 2)
    if (const auto owner = delegate(); owner && owner->answersDismissPopoverAndDisableView())
      owner->addMaterialsViewControllerDismissPopoverAndDisableView(this, true);
}

void EDAddMaterialsViewController::didTapCorvaneWebLink(const UIActionTargetPtr &) {
  showHideDisableViewForMaterialsList(false);
  if (checkReachabillity()) {
    showOfflineAlert();
    showHideDisableViewForMaterialsList(true);
    return;
  }
  auto link = std::make_shared<EDEnhancedLinkViewController>();
  link->setDelegate(std::static_pointer_cast<EDTeacherAddMaterialDelegate>(me()));
  link->setIsAddingToPost(m_configuration == 2);
  link->navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Enter Link Below")));
  link->setEdgesForExtendedLayout(UIRectEdgeNone);
  auto navigation = std::make_shared<EDModalNavigationViewController>(link);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  const std::weak_ptr<EDEnhancedLinkViewController> shown = link;
  if (const auto presenter = presenterViewController())
    ED::dismissExistingAndPresentNewViewController(presenter, navigation, true, [shown] {
      if (const auto screen = shown.lock()) screen->urlField()->becomeFirstResponder();
    });
  handOff(m_corvaneWebLinkButton, true);
}
