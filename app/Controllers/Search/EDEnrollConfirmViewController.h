#pragma once
// The only page of the enrolment sheet: the course an enrolment code leads to, on a white card with
// its binder cover, the agreement text for a private course and the two legal links. Cancel and
// Agree go to the delegate, which runs the flow (EDEnrollViewController).

#include "Network/EDEnrollPreviewData.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDEnrollConfirmViewController;

class EDEnrollConfirmViewControllerDelegate {
public:
  virtual ~EDEnrollConfirmViewControllerDelegate() = default;
  virtual void enrollConfirmViewControllerDidProceed(EDEnrollConfirmViewController *card) = 0;
  virtual void enrollConfirmViewControllerDidCancel(EDEnrollConfirmViewController *card) = 0;
};

// Where the two legal pages live: always over https.
struct EDEnrollLegalPagesSettings {
  QString host = QStringLiteral("www.lumora.test");

  static EDEnrollLegalPagesSettings current();
  static void setCurrent(const EDEnrollLegalPagesSettings &settings);
  static NSURL termsURL();
  static NSURL privacyURL();
};

class EDEnrollConfirmViewController : public UIViewController {
public:
  const EDEnrollPreviewDataPtr &enrollPreviewData() const { return m_previewData; }
  // Reloads the views only for a different preview.
  void setEnrollPreviewData(const EDEnrollPreviewDataPtr &preview);
  std::shared_ptr<EDEnrollConfirmViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDEnrollConfirmViewControllerDelegate> &delegate) { m_delegate = delegate; }

  // Cancel and Agree together.
  void setButtonsEnabled(bool enabled);

  const UILabelPtr &topMessageLabel() const { return m_topMessageLabel; }
  const UIViewPtr &courseLockupBackdropView() const { return m_courseLockupBackdropView; }
  const UIImageViewPtr &coverArtView() const { return m_coverArtView; }
  const UILabelPtr &binderSubtitle() const { return m_binderSubtitle; }
  const UIViewPtr &courseBlockView() const { return m_courseBlockView; }
  const UILabelPtr &courseNameLabel() const { return m_courseNameLabel; }
  const UILabelPtr &institutionLabel() const { return m_institutionLabel; }
  const UILabelPtr &instructorLabel() const { return m_instructorLabel; }
  const UIViewPtr &legalButtonsContainerView() const { return m_legalButtonsContainerView; }
  const UIButtonPtr &termsAndConditionsButton() const { return m_termsAndConditionsButton; }
  const UIButtonPtr &privacyButton() const { return m_privacyButton; }
  const UIBarButtonItemPtr &cancelButtonItem() const { return m_cancelButtonItem; }
  const UIBarButtonItemPtr &subscribeBarItem() const { return m_subscribeBarItem; }
  // How many times the views were filled from a preview.
  int reloadCount() const { return m_reloadCount; }

  // The card's text styles, each made once.
  static const QVariantMap &titleAttributes();
  static const QVariantMap &subtitleAttributes();
  static const QVariantMap &footerAttributes();
  static const QVariantMap &legalAgreementAttributes();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void reloadViewData();
  void updateLayoutWithOrientation(UIInterfaceOrientation orientation);

private:
  std::shared_ptr<EDEnrollConfirmViewController> selfPtr();
  UIButtonPtr makeLegalButton(const QString &titleKey, const QString &action);
  void setupiPadConstraints();
  void setupCommoniPhoneConstraints();
  // The binder title's and the text block's, on every device.
  void setupCommonLabelConstraints();
  // The 400 × 138 lockup with the cover beside the texts (tablet, phone landscape).
  void addWideLockupConstraints(CGFloat textGap);
  void setupiPhonePortraitLayout();
  void setupiPhoneLandscapeLayout();
  // The backdrop's and the container's own constraints are dropped before a phone layout's.
  void removeOrientationConstraints();
  void applyLabelTexts();
  void didTapCancel();
  void didTapSubscribe();

  EDEnrollPreviewDataPtr m_previewData;
  std::weak_ptr<EDEnrollConfirmViewControllerDelegate> m_delegate;
  UILabelPtr m_topMessageLabel;
  UIViewPtr m_courseLockupBackdropView;
  UIImageViewPtr m_coverArtView;
  UILabelPtr m_binderSubtitle;
  UIViewPtr m_courseBlockView;
  UILabelPtr m_courseNameLabel;
  UILabelPtr m_institutionLabel;
  UILabelPtr m_instructorLabel;
  UIViewPtr m_legalButtonsContainerView;
  UIButtonPtr m_termsAndConditionsButton;
  UIButtonPtr m_privacyButton;
  UIBarButtonItemPtr m_cancelButtonItem;
  UIBarButtonItemPtr m_subscribeBarItem;
  NSTextAlignment m_labelAlignment = NSTextAlignmentNatural;
  QString m_firstInstructor;
  int m_reloadCount = 0;
};

using EDEnrollConfirmViewControllerPtr = std::shared_ptr<EDEnrollConfirmViewController>;
