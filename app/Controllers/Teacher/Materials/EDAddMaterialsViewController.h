#pragma once
// The add-materials menu: a small popover of rows saying where a new material comes from (the
// teacher's library or, for a contributor attaching to a post, the course's materials; a store
// search; a photo or video on the device; a web or store link). It adds nothing itself: each row
// opens the screen that does and tells the owner a row was used, so that it closes the menu.
// Configurations: 0 the Materials tab, 1 the teacher's library list, 2 a post editor's assignment.

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIViewController.h"

#include <QList>

#include <memory>

class ALAsset;
class EDTeacherMaterialsViewController;
class EDAddMaterialsViewController;
using EDAddMaterialsViewControllerPtr = std::shared_ptr<EDAddMaterialsViewController>;

class EDAddMaterialsViewControllerDelegate {
public:
  virtual ~EDAddMaterialsViewControllerDelegate() = default;
  // A row was used (nil: the offline alert came instead); the owner closes the menu.
  virtual void didTapAddMaterialButton(const UIButtonPtr &button) = 0;
  // Configuration 2: answer YES to be told this instead, with whether to dim the owner's view.
  virtual bool answersDismissPopoverAndDisableView() const { return false; }
  virtual void addMaterialsViewControllerDismissPopoverAndDisableView(EDAddMaterialsViewController *menu,
                                                                      bool disable) {
    (void)menu, (void)disable;
  }
};

class EDAddMaterialsViewController : public UIViewController,
                                     public UIPopoverControllerDelegate,
                                     public EDTeacherAddMaterialDelegate,
                                     public EDMediaPickerControllerDelegate {
public:
  static constexpr CGFloat kRowWidth = 280;
  static constexpr CGFloat kRowHeight = 44;
  // A library video's largest file (2^31 bytes).
  static constexpr quint64 kMaximumVideoFileSize = 2147483648ULL;

  // initWithCourseConfiguration:
  static EDAddMaterialsViewControllerPtr initWithCourseConfiguration(int configuration);
  struct Token {
  private:
    Token() = default;
    friend class EDAddMaterialsViewController;
  };
  EDAddMaterialsViewController(Token token, int configuration);

  int currentConfiguration() const { return m_configuration; }
  std::shared_ptr<EDAddMaterialsViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAddMaterialsViewControllerDelegate> &delegate) { m_delegate = delegate; }
  // Held weakly: the owner holds the menu.
  UIViewControllerPtr presenterViewController() const { return m_presenter.lock(); }
  void setPresenterViewController(const UIViewControllerPtr &presenter) { m_presenter = presenter; }
  void setTeacherMaterialsViewController(const std::shared_ptr<EDTeacherMaterialsViewController> &tab) { m_tab = tab; }
  const UIBarButtonItemPtr &addMaterialBarButtonItem() const { return m_addMaterialBarButtonItem; }
  void setAddMaterialBarButtonItem(const UIBarButtonItemPtr &item) { m_addMaterialBarButtonItem = item; }
  void setPresentedFromRectInView(CGRect rect, const UIViewPtr &view) {
    m_presentedFromRect = rect;
    m_presentedFromRectInView = view;
  }
  const QList<LMRMaterialPtr> &materials() const { return m_materials; }
  void setMaterials(const QList<LMRMaterialPtr> &materials) { m_materials = materials; }
  bool isContributor() const { return m_isContributor; }
  const EDMediaPickerControllerPtr &mediaPicker() const { return m_mediaPicker; }

  // The rows; nil until laid out (the library row is never made for an owner's library list).
  const UIButtonPtr &fromMyMaterialsButton() const { return m_fromMyMaterialsButton; }
  const UIButtonPtr &searchStore() const { return m_searchStore; }
  const UIButtonPtr &existingPhotoVideo() const { return m_existingPhotoVideo; }
  const UIButtonPtr &corvaneWebLinkButton() const { return m_corvaneWebLinkButton; }

  void checkContributor();
  bool checkReachabillity();
  void layoutAddMaterialsView();
  void showOfflineAlert();
  void showHideDisableViewForMaterialsList(bool show);

  void didTapFromMyMaterials(const UIActionTargetPtr &sender);
  void didTapSearchStore(const UIActionTargetPtr &sender);
  void didTapExistingPhotoVideo(const UIActionTargetPtr &sender);
  void didTapCorvaneWebLink(const UIActionTargetPtr &sender);

  // The upload form for a photo's PNG data or a library video's asset.
  void presentPhotosVideoViewController(int type, const QByteArray &data, const std::shared_ptr<ALAsset> &asset,
                                        const UIImagePtr &preview);

  void mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &picker,
                                                     const QVariantMap &info) override;
  void mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &picker) override;
  void didDismissViewController() override { showHideDisableViewForMaterialsList(true); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

private:
  EDAddMaterialsViewControllerPtr me();
  UIButtonPtr makeRow(const QString &title, const QString &action, void (EDAddMaterialsViewController::*handler)(const UIActionTargetPtr &));
  // The owner is told a row was used: in configuration 2 through the dismiss call when answered.
  void handOff(const UIButtonPtr &button, bool disable);
  void showMediaPicker(const UIButtonPtr &button);
  void handlePickedMedia(const QVariantMap &info);

  int m_configuration;
  std::weak_ptr<EDAddMaterialsViewControllerDelegate> m_delegate;
  std::weak_ptr<UIViewController> m_presenter;
  std::weak_ptr<EDTeacherMaterialsViewController> m_tab;
  UIBarButtonItemPtr m_addMaterialBarButtonItem;
  CGRect m_presentedFromRect = CGRectZero;
  UIViewPtr m_presentedFromRectInView;
  QList<LMRMaterialPtr> m_materials;
  UIPopoverControllerPtr m_genericPopoverController;
  LMRLiteCoursePtr m_currentLiteCourse;
  bool m_isContributor = false;
  bool m_networkIsNotReachable = false;
  EDMediaPickerControllerPtr m_mediaPicker;
  UIButtonPtr m_fromMyMaterialsButton, m_searchStore, m_existingPhotoVideo, m_corvaneWebLinkButton;
  std::vector<CALayerPtr> m_rowLines;
};
