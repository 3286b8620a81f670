#pragma once
// One course row of the teacher dashboard, 116 points tall: the cover at the left, the course's
// name, teacher line and status line, and four count columns at the right (Posts, Discussions,
// Students, Materials), each a button that opens the course at that place through the delegate.
// While its course opens the row dims the cover under a spinner; while it is deleted a white veil
// says so. The cover comes from the memory cache or is fetched while a placeholder shows; a late
// picture is dropped when the row shows another course by then.

#include "Shell/Views/EDLabel.h"

#include "Foundation/NSOperation.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class LMRLiteCourse;

class EDDashboardCourseCellDelegate {
public:
  virtual ~EDDashboardCourseCellDelegate() = default;
  virtual void didTapStudents(const std::shared_ptr<LMRLiteCourse> &course) = 0;
  virtual void didTapPosts(const std::shared_ptr<LMRLiteCourse> &course) = 0;
  virtual void didTapMaterials(const std::shared_ptr<LMRLiteCourse> &course) = 0;
  virtual void didTapDiscussions(const std::shared_ptr<LMRLiteCourse> &course) = 0;
};

// A count column: the number large, a red "new" line under it.
class EDDashboardCellButton : public UIButton {
public:
  static std::shared_ptr<EDDashboardCellButton> make(const CGRect &frame = CGRectZero);
  explicit EDDashboardCellButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}

  const QString &text() const { return m_text; }
  void setText(const QString &text);
  int notificationCount() const { return m_notificationCount; }
  void setNotificationCount(int count);
  const UILabelPtr &notificationLabel() const { return m_notificationLabel; }

  void buttonHighlight();
  void buttonNormal();
  void layoutSubviews() override;

private:
  QString m_text;
  int m_notificationCount = 0;
  UILabelPtr m_notificationLabel;
};

class EDDashboardCourseCell : public UITableViewCell {
public:
  static constexpr CGFloat kHeight = 116;
  static std::shared_ptr<EDDashboardCourseCell> make(const QString &reuseIdentifier);
  using UITableViewCell::UITableViewCell;

  std::shared_ptr<EDDashboardCourseCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDDashboardCourseCellDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRLiteCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<LMRLiteCourse> &course);
  CGFloat columnWidth() const { return m_columnWidth; }
  void setColumnWidth(CGFloat width);
  bool isFirstCell() const { return m_isFirstCell; }
  void setIsFirstCell(bool first);
  bool isDeleting() const { return m_isDeleting; }
  void setIsDeleting(bool deleting);
  bool isLoading() const { return m_isLoading; }
  void setIsLoading(bool loading);

  const UIImageViewPtr &courseImageView() const { return m_courseImageView; }
  const UIViewPtr &descriptionContainerView() const { return m_descriptionContainerView; }
  const EDLabelPtr &longDescriptionLabel() const { return m_longDescriptionLabel; }
  const EDLabelPtr &teacherLabel() const { return m_teacherLabel; }
  const EDLabelPtr &inSessionLabel() const { return m_inSessionLabel; }
  const EDLabelPtr &lastUpdateLabel() const { return m_lastUpdateLabel; }
  const std::shared_ptr<EDDashboardCellButton> &studentCountButton() const { return m_studentCountButton; }
  const std::shared_ptr<EDDashboardCellButton> &postCountButton() const { return m_postCountButton; }
  const std::shared_ptr<EDDashboardCellButton> &materialCountButton() const { return m_materialCountButton; }
  const std::shared_ptr<EDDashboardCellButton> &discussionsCountButton() const { return m_discussionsCountButton; }
  const UIViewPtr &deletingView() const { return m_deletingView; }
  const UILabelPtr &deletingLabel() const { return m_deletingLabel; }
  const std::shared_ptr<UIActivityIndicatorView> &loadingSpinner() const { return m_loadingSpinner; }
  const NSOperationPtr &imageDownloadOperation() const { return m_imageDownloadOperation; }

  void didTapSomething(const std::shared_ptr<UIButton> &sender);
  void updateDetailButtonEnabledStates();
  void setEditingAnimated(bool editing, bool animated) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void layoutDescriptionItemsVertically();

  static std::shared_ptr<EDDashboardCellButton> newButtonWithText(const QString &text);
  static EDLabelPtr newLabelWithText(const QString &text);
  // The cover's size in the cache key and the fetch.
  static constexpr CGSize kCoverSize{88, 88};

private:
  void makeDeletingViews();
  void showCover();

  std::weak_ptr<EDDashboardCourseCellDelegate> m_delegate;
  std::shared_ptr<LMRLiteCourse> m_course;
  CGFloat m_columnWidth = 114;
  bool m_isFirstCell = false, m_isDeleting = false, m_isLoading = false;
  NSOperationPtr m_imageDownloadOperation;
  UIImageViewPtr m_courseImageView;
  UIViewPtr m_descriptionContainerView;
  EDLabelPtr m_longDescriptionLabel, m_teacherLabel, m_inSessionLabel, m_lastUpdateLabel;
  std::shared_ptr<EDDashboardCellButton> m_studentCountButton, m_postCountButton, m_materialCountButton,
      m_discussionsCountButton;
  UIViewPtr m_materialDivider, m_postsDivider, m_studentsDivider, m_discussionsDivider;
  UIViewPtr m_topBorder, m_bottomBorder;
  UIViewPtr m_deletingView, m_deletingLabelContainer;
  std::shared_ptr<UIActivityIndicatorView> m_deletingSpinner, m_loadingSpinner;
  UILabelPtr m_deletingLabel;
};
using EDDashboardCourseCellPtr = std::shared_ptr<EDDashboardCourseCell>;
