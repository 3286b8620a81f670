#pragma once
// One row of the course list: the cover, the long name over the institution, the category on
// tablets, the unread-post badge, the multi-select mark of edit mode, a spinner over the cover
// while the course loads, and everything at half strength while the course awaits approval or is
// blocked.

#include "Controllers/Library/EDCourseCellData.h"

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDCourseCell;
using EDCourseCellPtr = std::shared_ptr<EDCourseCell>;

class EDCourseCell : public EDTableViewCell {
public:
  // Always the subtitle style, whatever is asked. Make rows with EDTableViewCell::make.
  explicit EDCourseCell(UITableViewCellStyle style = UITableViewCellStyleSubtitle, const QString &reuseIdentifier = {});
  ~EDCourseCell() override;

  // 88 × 88 on tablets, 70 × 70 on phones.
  static CGSize coverArtSize();
  static CGFloat textFontSize();
  static CGFloat detailTextFontSize();
  static CGFloat badgeFontSize();

  const EDCourseCellDataPtr &data() const { return m_data; }
  // A null snapshot changes nothing. The plain row's form stays callable beside it.
  using EDTableViewCell::setData;
  void setData(const EDCourseCellDataPtr &data);
  QString courseID() const { return m_data ? m_data->courseID() : QString(); }
  void setDimmed(bool dimmed);
  bool isTeacherCourse() const { return m_teacherCourse; }
  void setTeacherCourse(bool teacherCourse);
  bool isBadgeDisplayable() const;
  bool isMultiSelected() const { return m_multiSelected; }
  void setMultiSelected(bool selected);
  UIImagePtr multiSelectedStateImage() const;
  UIImageViewPtr multiSelectedStateView();
  bool swipeToDelete() const { return m_swipeToDelete; }
  void setSwipeToDelete(bool swipe) { m_swipeToDelete = swipe; }
  bool hideCategory() const { return m_hideCategory; }
  void setHideCategory(bool hide) { m_hideCategory = hide; }
  UILabelPtr categoryLabel();
  UILabelPtr badgeLabel();
  // Null while the course is loaded.
  const UIViewPtr &loadActivityHostView() const { return m_loadActivityHostView; }
  void _updateLoadProgress();
  void observeValueForKeyPath(const QString &keyPath);

  void setEditingAnimated(bool editing, bool animated) override;
  void setHighlightedAnimated(bool highlighted, bool animated) override;
  void willTransitionToState(UITableViewCellStateMask state) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  void startObserving();
  void stopObserving();

  EDCourseCellDataPtr m_data;
  UIImageViewPtr m_multiSelectedStateView;
  UILabelPtr m_categoryLabel;
  UILabelPtr m_badgeLabel;
  UIViewPtr m_loadActivityHostView;
  UIActivityIndicatorViewPtr m_loadActivityView;
  bool m_multiSelected = false;
  bool m_swipeToDelete = false;
  bool m_hideCategory = false;
  bool m_teacherCourse = false;
  QString m_observedKeyPath;
  NSUInteger m_observationToken = 0;
};
