#pragma once
// The card that an instructor row's info button opens: the course teacher's large picture, name
// and e-mail address, a notice while the invitation waits, then Send email and Remove. The card
// only shows and forwards taps; the instructors pane fills it and acts.

#include "Shell/Controls/EDCellButton.h"

#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDContributorsViewDelegate {
public:
  virtual ~EDContributorsViewDelegate() = default;
  virtual void emailTapped() = 0;
  virtual void removeTapped() = 0;
};

class EDContributorsView;
using EDContributorsViewPtr = std::shared_ptr<EDContributorsView>;

class EDContributorsView : public UIView {
public:
  static constexpr CGFloat kWidth = 320;

  // initWithRole:, the role being an instructor row's state.
  static EDContributorsViewPtr make(unsigned int role);
  explicit EDContributorsView(const CGRect &frame) : UIView(frame) {}

  std::shared_ptr<EDContributorsViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDContributorsViewDelegate> &delegate) { m_delegate = delegate; }
  unsigned int currentRole() const { return m_currentRole; }
  void setRole(unsigned int role);
  const QString &name() const { return m_name; }
  void setName(const QString &name);
  const QString &email() const { return m_email; }
  void setEmail(const QString &email);
  const UIImagePtr &profileImage() const { return m_profileImage; }
  void setProfileImage(const UIImagePtr &image);

  // Made on first use.
  const UIImageViewPtr &profileImageView();
  const UILabelPtr &nameLabel();
  const UILabelPtr &emailLabel();
  const UILabelPtr &informationLabel();
  const EDCellButtonPtr &emailButton();
  const EDCellButtonPtr &removeButton();

  void didTapEmail(const UIActionTargetPtr &sender);
  void didTapRemove(const UIActionTargetPtr &sender);
  void layoutSubviews() override;

private:
  EDContributorsViewPtr self() { return std::static_pointer_cast<EDContributorsView>(shared_from_this()); }
  UILabelPtr makeGreyLabel();

  std::weak_ptr<EDContributorsViewDelegate> m_delegate;
  unsigned int m_currentRole = 0;
  QString m_name, m_email;
  UIImagePtr m_profileImage;
  UIImageViewPtr m_profileImageView;
  UILabelPtr m_nameLabel, m_emailLabel, m_informationLabel;
  EDCellButtonPtr m_emailButton, m_removeButton;
};

class EDCourseSettingsContributorViewDelegate {
public:
  virtual ~EDCourseSettingsContributorViewDelegate() = default;
  virtual void emailContributorTapped() = 0;
  virtual void removeContributorTapped() = 0;
};

class EDCourseSettingsContributorViewController : public UIViewController, public EDContributorsViewDelegate {
public:
  std::shared_ptr<EDCourseSettingsContributorViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCourseSettingsContributorViewDelegate> &delegate) { m_delegate = delegate; }
  const UIImagePtr &profileImage() const { return m_profileImage; }
  void setProfileImage(const UIImagePtr &image);
  const QString &name() const { return m_name; }
  void setName(const QString &name);
  const QString &email() const { return m_email; }
  void setEmail(const QString &email);
  unsigned int state() const { return m_state; }
  void setState(unsigned int state);
  // Made on first use with the current state.
  const EDContributorsViewPtr &contributorsView();

  void emailTapped() override;
  void removeTapped() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

private:
  std::weak_ptr<EDCourseSettingsContributorViewDelegate> m_delegate;
  UIImagePtr m_profileImage;
  QString m_name, m_email;
  unsigned int m_state = 0;
  EDContributorsViewPtr m_contributorsView;
};
