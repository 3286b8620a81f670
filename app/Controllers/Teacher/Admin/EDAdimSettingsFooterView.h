#pragma once
// The footer of two Admin lists: in the roster (mode 2) Block All and Approve All for the new
// requests; in the instructors pane (mode 1) Add a Contributor (or Leave Course for a
// contributor) beside Email All, or, while Email All is off, a help text about contributors with
// a link to their help page above the contributor button. Taps go to the delegate with the button.

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include "Foundation/NSURL.h"

#include <memory>

class UIButton;
class EDAdimSettingsFooterView;
using EDAdimSettingsFooterViewPtr = std::shared_ptr<EDAdimSettingsFooterView>;

class EDAdimSettingsFooterViewDelegate {
public:
  virtual ~EDAdimSettingsFooterViewDelegate() = default;
  virtual void leaveCourseTapped(const UIButtonPtr &button) { (void)button; }
  virtual void emailButtonTapped(const UIButtonPtr &button) { (void)button; }
  virtual void contributorButtonTapped(const UIButtonPtr &button) { (void)button; }
  virtual void approveAllButtonTapped(const UIButtonPtr &button) { (void)button; }
  virtual void blockAllButtonTapped(const UIButtonPtr &button) { (void)button; }
};

// Where the contributors help page lives: a setting, always over https.
struct EDContributorsHelpSettings {
  QString host = QStringLiteral("help.lumora.test");
  QString path = QStringLiteral("/teaching/contributors");

  static EDContributorsHelpSettings current();
  static void setCurrent(const EDContributorsHelpSettings &settings);
  static NSURL helpURL();
};

class EDAdimSettingsFooterView : public UIView, public UITextViewDelegate {
public:
  enum ConfigurationMode : unsigned int { Instructors = 1, Roster = 2 };
  static constexpr CGFloat kButtonWidth = 220;
  static constexpr CGFloat kButtonHeight = 42;
  static constexpr CGFloat kButtonSpace = 23;
  static constexpr CGFloat kButtonTop = 15;

  explicit EDAdimSettingsFooterView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  std::shared_ptr<EDAdimSettingsFooterViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAdimSettingsFooterViewDelegate> &delegate) { m_delegate = delegate; }
  unsigned int configurationMode() const { return m_configurationMode; }
  void setConfigurationMode(unsigned int mode);
  // Read once, when the contributor button is made.
  bool loggedInTeacherIsContributor() const { return m_loggedInTeacherIsContributor; }
  void setLoggedInTeacherIsContributor(bool contributor) { m_loggedInTeacherIsContributor = contributor; }
  // YES: Email All is enabled.
  bool disableEmailButton() const { return m_emailButtonEnabled; }
  void setEmailButtonEnabled(bool enabled);

  // Made on first use, hidden until the layout shows the mode's buttons.
  const UIViewPtr &containerView();
  const UIButtonPtr &blockAllButton();
  const UIButtonPtr &approveAllButton();
  const UIButtonPtr &emailButton();
  const UIButtonPtr &contributorButton();
  const UITextViewPtr &footerLabel();
  bool hasFooterLabel() const { return m_footerLabel != nullptr; }

  // The help text and its link.
  static NSAttributedStringPtr linkedLocalizedFooterString();
  static QVariantMap paragraphStyleAttributes();
  static QVariantMap textAttributes();

  void layoutSubviews() override;
  void updateButtonLayouts();
  void layoutContributorView();
  void layoutEmptyContributorView();

  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;

  void didTapBlockAll(const UIButtonPtr &sender);
  void didTapApproveAll(const UIButtonPtr &sender);
  void didTapEmailButton(const UIButtonPtr &sender);
  void didTapContributorButton(const UIButtonPtr &sender);
  void didTapLeaveCourse(const UIButtonPtr &sender);

private:
  UIButtonPtr makeButton(const QString &title);
  void giveImage(const UIButtonPtr &button, const QString &imageName);
  void placeContainer();

  std::weak_ptr<EDAdimSettingsFooterViewDelegate> m_delegate;
  unsigned int m_configurationMode = 0;
  bool m_loggedInTeacherIsContributor = false;
  bool m_emailButtonEnabled = false;
  UIViewPtr m_containerView;
  UIButtonPtr m_blockAllButton;
  UIButtonPtr m_approveAllButton;
  UIButtonPtr m_emailButton;
  UIButtonPtr m_contributorButton;
  UITextViewPtr m_footerLabel;
};
