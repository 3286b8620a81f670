#pragma once
// Accepting an offered course (a copy after its name and type, or a transfer straight from the
// inbox): two rows, the offering teacher (chosen at first) and the signed-in teacher; the choice
// is written into the offered course at once, and Done closes the sheet, then sends the
// acceptance with whether the offering teacher stays the instructor.

#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class LMRAlert;
class LMRAlertOfferedBy;
class LMRLiteCourse;

// A white 64-point checkable row: round avatar, name, institution, checkmark.
class EDTeacherSelectorButton : public UIControl {
public:
  static constexpr CGFloat kHeight = 64;
  static constexpr CGFloat kAvatarSize = 45;

  // initWithFrame:teacherName:teacherImage:institutionName: (the frame's height is ignored).
  static std::shared_ptr<EDTeacherSelectorButton> make(const CGRect &frame, const QString &teacherName,
                                                       const UIImagePtr &teacherImage, const QString &institutionName);
  EDTeacherSelectorButton(const CGRect &frame, const QString &teacherName, const QString &institutionName);

  bool isChecked() const { return m_checked; }
  void setIsChecked(bool checked);
  bool isTopBorderHidden() const { return m_topBorderHidden; }
  void setTopBorderHidden(bool hidden);
  bool isBottomBorderHidden() const { return m_bottomBorderHidden; }
  void setBottomBorderHidden(bool hidden);
  const UIEdgeInsets &borderInsets() const { return m_borderInsets; }
  void setBorderInsets(const UIEdgeInsets &insets);
  const QString &teacherName() const { return m_teacherName; }
  void setTeacherName(const QString &name) { m_teacherName = name; }
  const QString &institutionName() const { return m_institutionName; }
  void setInstitutionName(const QString &name) { m_institutionName = name; }
  const UIColorPtr &borderColor() const { return m_borderColor; }
  void setBorderColor(const UIColorPtr &color) { m_borderColor = color; }
  void setTeacherImageViewWithImage(const UIImagePtr &image);

  const UIViewPtr &topBorder() const { return m_topBorder; }
  const UIViewPtr &bottomBorder() const { return m_bottomBorder; }
  const UIImageViewPtr &checkMark() const { return m_checkMark; }
  const UIImageViewPtr &teacherImageView() const { return m_teacherImageView; }
  const UILabelPtr &teacherNameLabel() const { return m_teacherNameLabel; }
  const UILabelPtr &institutionNameLabel() const { return m_institutionNameLabel; }

  void isTapped();
  void layoutSubviews() override;

private:
  void setUp(const UIImagePtr &teacherImage);

  bool m_checked = false, m_topBorderHidden = false, m_bottomBorderHidden = false;
  UIEdgeInsets m_borderInsets{0, 73, 0, 0};
  QString m_teacherName, m_institutionName;
  UIColorPtr m_borderColor;
  UIViewPtr m_topBorder, m_bottomBorder;
  UIImageViewPtr m_checkMark, m_teacherImageView;
  UILabelPtr m_teacherNameLabel, m_institutionNameLabel;
};
using EDTeacherSelectorButtonPtr = std::shared_ptr<EDTeacherSelectorButton>;

class EDChooseInstructorViewDelegate {
public:
  virtual ~EDChooseInstructorViewDelegate() = default;
  virtual void teacherSelected(const QString &fullName, const QString &firstName, const QString &lastName,
                               const QString &salutation, const QString &institutionName, bool isOriginalOwner) = 0;
};

class EDChooseInstructorView : public UIView {
public:
  // initWithFrame:course:offeredBy:delegate: holds the values only; `build` colours the view and
  // makes the rows, once the view is shared (a layer made in the constructor has no view to own it).
  EDChooseInstructorView(const CGRect &frame, const std::shared_ptr<LMRLiteCourse> &course,
                         const std::shared_ptr<LMRAlertOfferedBy> &offeredBy,
                         const std::weak_ptr<EDChooseInstructorViewDelegate> &delegate);
  void build();

  const EDTeacherSelectorButtonPtr &firstTeacherButton() const { return m_firstTeacherButton; }
  const EDTeacherSelectorButtonPtr &secondTeacherButton() const { return m_secondTeacherButton; }
  const UILabelPtr &descriptionLabel() const { return m_descriptionLabel; }
  const std::shared_ptr<LMRAlertOfferedBy> &offeredBy() const { return m_offeredBy; }

  void didTapTeacher(const std::shared_ptr<EDTeacherSelectorButton> &sender);

private:
  void loadAvatar(const QString &url, const EDTeacherSelectorButtonPtr &row);

  std::weak_ptr<EDChooseInstructorViewDelegate> m_delegate;
  std::shared_ptr<LMRLiteCourse> m_course;
  std::shared_ptr<LMRAlertOfferedBy> m_offeredBy;
  EDTeacherSelectorButtonPtr m_firstTeacherButton, m_secondTeacherButton;
  UILabelPtr m_descriptionLabel;
};

class EDChooseInstructorViewController : public UIViewController, public EDChooseInstructorViewDelegate {
public:
  // initWithAlert:, through the maker course creation registers (unset: nil, logged once).
  using Maker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRAlert> &alert)>;
  static UIViewControllerPtr makeWithAlert(const std::shared_ptr<LMRAlert> &alert);
  static void setMaker(Maker maker);
  explicit EDChooseInstructorViewController(std::shared_ptr<LMRAlert> alert) : m_alert(std::move(alert)) {}

  const std::shared_ptr<LMRAlert> &alert() const { return m_alert; }
  bool isInstructorOriginalCourseInstructor() const { return m_isInstructorOriginalCourseInstructor; }
  const std::shared_ptr<EDChooseInstructorView> &chooseInstructorView() const { return m_chooseInstructorView; }
  const UIBarButtonItemPtr &doneItem() const { return m_doneItem; }
  const UIAlertViewPtr &shownAlert() const { return m_failureAlert; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void cancelTapped();
  void backTapped();
  void doneTapped();
  void teacherSelected(const QString &fullName, const QString &firstName, const QString &lastName,
                       const QString &salutation, const QString &institutionName, bool isOriginalOwner) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<LMRAlert> m_alert;
  bool m_isInstructorOriginalCourseInstructor = false;
  bool m_contentBuilt = false;
  std::shared_ptr<EDChooseInstructorView> m_chooseInstructorView;
  UIBarButtonItemPtr m_doneItem;
  UIAlertViewPtr m_failureAlert;
};
