#pragma once
// The editor of the course overview: the course's names, institution and cover, which are course
// settings, over the overview page's description. Done sends a copy of the course and, once the
// server took it, a copy of the page; the session's objects change only through the refetch, so a
// failed save keeps the form's input and leaves the session as it was.

#include "Controllers/Teacher/Info/EDPageEditDelegate.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDContainerView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDInstitutionPickerViewController;
class LMRCourse;
class LMRInstitution;
class LMRPage;

class EDInfoOverviewEditViewController : public UIViewController,
                                         public UITextViewDelegate,
                                         public LMRPhotoUtilDelegate {
public:
  static constexpr CGFloat kKeyboardGap = 53;
  static constexpr CGSize kCoverOutputSize{600, 600};

  EDInfoOverviewEditViewController() = default;
  ~EDInfoOverviewEditViewController() override;

  std::shared_ptr<EDPageEditDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPageEditDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRPage> &page() const { return m_page; }
  // Marks the form for refilling on the next appearance.
  void setPage(const std::shared_ptr<LMRPage> &page);
  void setDoneBarButtonItem(const UIBarButtonItemPtr &item) { m_doneBarButtonItem = item; }
  void setCancelBarButtonItem(const UIBarButtonItemPtr &item) { m_cancelBarButtonItem = item; }

  const std::shared_ptr<LMRCourse> &course() const { return m_course; }
  const std::shared_ptr<LMRInstitution> &institution() const { return m_institution; }
  const UIImagePtr &courseImage() const { return m_courseImage; }
  bool courseCoverChanged() const { return m_courseCoverChanged; }
  bool pageIsDirty() const { return m_pageIsDirty; }
  bool pageLoaded() const { return m_pageLoaded; }
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }
  CGRect keyboardRect() const { return m_keyboardRect; }
  bool keyboardVisible() const { return m_keyboardVisible; }

  const UIScrollViewPtr &scrollView();
  const UIImageViewPtr &courseCoverImageView();
  const UIButtonPtr &editButton();
  const EDContainerViewPtr &courseWrapperView();
  const EDCellTextFieldPtr &courseNameTextfield();
  const EDCellTextFieldPtr &shortNameTextfield();
  const EDCellButtonPtr &institutionButton();
  const std::shared_ptr<EDInstitutionPickerViewController> &institutionPickerViewController();
  const UILabelPtr &generalInformationLabel();
  const UILabelPtr &courseDescriptionTitleLabel();
  const LMRRichTextViewPtr &courseDescriptionTextView();

  // nil while the placeholder shows.
  QString courseDescription();
  QString courseDescriptionText();
  void setCourseDescription(const QString &html);
  static const QVariantMap &descriptionAttributes();

  bool validate();
  bool validateAndCheckForChanges();
  static int validateStringLength(const QString &text);
  void loadPage();
  void layoutViews();
  void save();

  void didTapCourseImage();
  void didTapInstitution();
  void didDissmissInstitutionPicker();
  void didSaveInstitutionPicker();
  void textFieldDidChange();
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;

  void textViewDidChange(const UITextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  void scrollRectToVisible(const CGRect &rect, const UIViewPtr &view, CGFloat verticalPadding);

  void loadView() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDInfoOverviewEditViewController> self() {
    return std::static_pointer_cast<EDInfoOverviewEditViewController>(shared_from_this());
  }
  void showPlaceholder();
  void setBarEnabled(bool enabled);
  void saveFailed(const NSErrorPtr &error);
  void sendPage();

  std::weak_ptr<EDPageEditDelegate> m_delegate;
  std::shared_ptr<LMRPage> m_page;
  std::weak_ptr<UIBarButtonItem> m_doneBarButtonItem, m_cancelBarButtonItem;
  std::shared_ptr<LMRCourse> m_course;
  std::shared_ptr<LMRInstitution> m_institution;
  UIImagePtr m_courseImage;
  bool m_courseCoverChanged = false;
  bool m_pageIsDirty = false;
  bool m_pageLoaded = false;
  bool m_showsPlaceholder = false;
  QString m_loadedDescription;
  LMRPhotoUtilPtr m_photoUtil;
  CGRect m_keyboardRect = CGRectZero;
  bool m_keyboardVisible = false;
  bool m_observingKeyboard = false;
  // A scroll asked for before the keyboard showed.
  bool m_hasHeldScroll = false;
  CGRect m_rectToScrollTo = CGRectZero;
  std::weak_ptr<UIView> m_viewForRectToScrollTo;
  float m_verticalPaddingForRectToScrollTo = 0;
  unsigned m_loads = 0; // only the latest load's cover is shown

  UIScrollViewPtr m_scrollView;
  UIImageViewPtr m_courseCoverImageView;
  UIButtonPtr m_editButton;
  EDContainerViewPtr m_courseWrapperView;
  EDCellTextFieldPtr m_courseNameTextfield, m_shortNameTextfield;
  EDCellButtonPtr m_institutionButton;
  std::shared_ptr<EDInstitutionPickerViewController> m_institutionPickerViewController;
  UILabelPtr m_generalInformationLabel, m_courseDescriptionTitleLabel;
  LMRRichTextViewPtr m_courseDescriptionTextView;
};
using EDInfoOverviewEditViewControllerPtr = std::shared_ptr<EDInfoOverviewEditViewController>;
