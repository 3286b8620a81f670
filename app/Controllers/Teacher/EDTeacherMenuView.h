#pragma once
// The teacher menu's content: the teacher's avatar and name at the top, then the Inbox row (with
// the number of new alerts), My Instructor Profile, My Materials Library and Sign Out, each 44
// points high. Row taps go to the delegate, the menu controller.

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDAvatarView.h"

#include "UIKit/UIView.h"

#include <memory>

class EDTeacherMenuDelegate {
public:
  virtual ~EDTeacherMenuDelegate() = default;
  virtual void inboxTapped() = 0;
  virtual void profileTapped() = 0;
  virtual void materialsTapped() = 0;
  virtual void signOutTapped() = 0;
};

class EDTeacherMenuView : public UIView {
public:
  static constexpr CGFloat kRowHeight = 44;
  // initWithFrame:delegate:.
  static std::shared_ptr<EDTeacherMenuView> make(const CGRect &frame,
                                                 const std::shared_ptr<EDTeacherMenuDelegate> &delegate = nullptr);
  explicit EDTeacherMenuView(const CGRect &frame) : UIView(frame) {}

  std::shared_ptr<EDTeacherMenuDelegate> delegate() const { return m_delegate.lock(); }
  const EDAvatarViewPtr &avatarView() const { return m_avatarView; }
  const EDCellButtonPtr &inboxButton() const { return m_inboxButton; }
  const EDCellButtonPtr &profileButton() const { return m_profileButton; }
  const EDCellButtonPtr &materialsButton() const { return m_materialsButton; }
  const EDCellButtonPtr &signOutButton() const { return m_signOutButton; }

  // The Inbox row's count from the session, then the rows placed.
  void layoutSubviews() override;
  // "SingleNew" or "MultipleNew" with the count; empty for none.
  static QString newAlertsText(NSInteger count);

private:
  std::weak_ptr<EDTeacherMenuDelegate> m_delegate;
  EDAvatarViewPtr m_avatarView;
  EDCellButtonPtr m_inboxButton, m_profileButton, m_materialsButton, m_signOutButton;
};
