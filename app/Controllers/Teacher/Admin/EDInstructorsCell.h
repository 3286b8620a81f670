#pragma once
// One course teacher in the instructors list: avatar, name, role and an info button, styled by
// the row's state (pending and declined invitations in grey italics, the owner in bold and
// without the info button).

#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDInstructorsCell;
using EDInstructorsCellPtr = std::shared_ptr<EDInstructorsCell>;

class EDInstructorsCellDelegate {
public:
  virtual ~EDInstructorsCellDelegate() = default;
  virtual void infoButtonCell(const UIButtonPtr &button, const EDInstructorsCellPtr &cell) = 0;
};

class EDInstructorsCell : public UITableViewCell {
public:
  // Row states, from the course teacher's role.
  enum State : unsigned int { Other = 0, Pending = 1, Owner = 2, Contributor = 4, Declined = 8 };
  static constexpr CGFloat kNameColumnX = 400;

  using UITableViewCell::UITableViewCell;

  std::shared_ptr<EDInstructorsCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDInstructorsCellDelegate> &delegate) { m_delegate = delegate; }
  unsigned int state() const { return m_state; }
  void setState(unsigned int state);
  bool isLoggedInTeacherContributor() const { return m_isLoggedInTeacherContributor; }
  void setIsLoggedInTeacherContributor(bool contributor);
  const UIImagePtr &largeProfileImage() const { return m_largeProfileImage; }
  void setLargeProfileImage(const UIImagePtr &image) { m_largeProfileImage = image; }
  // Whose picture the row waits for: a late picture lands only while the row shows that person.
  const QString &shownIdentity() const { return m_shownIdentity; }
  void setShownIdentity(const QString &identity) { m_shownIdentity = identity; }

  // Made on first use.
  const UIImageViewPtr &avatar();
  const UILabelPtr &fullName();
  const UILabelPtr &role();
  const UIButtonPtr &infoButton();

  void infoTapped(const UIActionTargetPtr &sender);
  void prepareForReuse() override;
  void layoutSubviews() override;

private:
  EDInstructorsCellPtr self() { return std::static_pointer_cast<EDInstructorsCell>(shared_from_this()); }
  UILabelPtr makeLabel();

  std::weak_ptr<EDInstructorsCellDelegate> m_delegate;
  unsigned int m_state = Other;
  bool m_isLoggedInTeacherContributor = false;
  UIImagePtr m_largeProfileImage;
  QString m_shownIdentity;
  UIImageViewPtr m_avatar;
  UILabelPtr m_fullName, m_role;
  UIButtonPtr m_infoButton;
};
