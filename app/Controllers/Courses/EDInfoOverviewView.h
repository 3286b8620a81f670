#pragma once
// The overview info page: the course header over the metadata lines (session dates or self-paced
// length, instructor, department, created, updated), the explicit-content flag and the rich-text
// description, in one vertically scrolling view. Two columns of lines on tablets, one on phones.

#include "Controllers/Courses/EDInfoCourseHeaderView.h"
#include "Foundation/NSDate.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>

class EDInfoOverviewView;
using EDInfoOverviewViewPtr = std::shared_ptr<EDInfoOverviewView>;

class EDInfoOverviewView : public UIView {
public:
  // Views are set up once shared: make them through the factory.
  explicit EDInfoOverviewView(const CGRect &frame = CGRectZero) : UIView(frame) {}
  static EDInfoOverviewViewPtr make(const CGRect &frame);

  const std::shared_ptr<EDInfoCourseHeaderView> &headerView() const { return m_headerView; }
  const UIScrollViewPtr &scrollView() const { return m_scrollView; }
  const UILabelPtr &sessionLabel() const { return m_sessionLabel; }
  const UILabelPtr &instructorLabel() const { return m_instructorLabel; }
  const UILabelPtr &departmentLabel() const { return m_departmentLabel; }
  const UILabelPtr &createDateLabel() const { return m_createDateLabel; }
  const UILabelPtr &updateDateLabel() const { return m_updateDateLabel; }
  const UIImageViewPtr &explicitImageView() const { return m_explicitImageView; }
  const UILabelPtr &explicitLabel() const { return m_explicitLabel; }
  const UITextViewPtr &descriptionTextView() const { return m_descriptionTextView; }

  // A missing value (either session date, a date without text, 0 weeks or fewer) clears the line.
  void setSessionStartDateEndDate(const std::optional<NSDate> &start, const std::optional<NSDate> &end);
  void setSelfPaceDuration(NSInteger weeks);
  void setInstructorName(const QString &name);
  void setDepartmentName(const QString &name);
  void setCreateDate(const std::optional<NSDate> &date);
  void setUpdateDate(const std::optional<NSDate> &date);
  bool courseExplicitness() const { return m_courseExplicitness; }
  void setCourseExplicitness(bool explicitContent);
  // Empty or nil clears; otherwise shown with an exact line height of 23 points.
  void setCourseDescription(const NSAttributedStringPtr &description);

  void layoutSubviews() override;

  // System 14 points, exact 20-point lines, truncated at the tail; shared.
  static const QVariantMap &metadataAttributes();
  // The line of a format with the value coloured (its first occurrence in the line); nil for a
  // nil value.
  static NSAttributedStringPtr metadataLine(const QString &formatKey, const QString &value);

private:
  void setUp(const CGRect &frame);
  void setLine(const UILabelPtr &label, const NSAttributedStringPtr &line);

  std::shared_ptr<EDInfoCourseHeaderView> m_headerView;
  bool m_courseExplicitness = false;
  UIScrollViewPtr m_scrollView;
  UILabelPtr m_sessionLabel;
  UILabelPtr m_instructorLabel;
  UILabelPtr m_departmentLabel;
  UILabelPtr m_createDateLabel;
  UILabelPtr m_updateDateLabel;
  UIImageViewPtr m_explicitImageView;
  UILabelPtr m_explicitLabel;
  UITextViewPtr m_descriptionTextView;
};
