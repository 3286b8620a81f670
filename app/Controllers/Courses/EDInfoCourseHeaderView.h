#pragma once
// The header above a course's info pages: the cover on the left, beside it the title (at most
// titleMaxLineCount lines), the short name and the institution, a hairline along the bottom. It
// measures its own height for a width.

#include "UIKit/UIGeometry.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDInfoCourseHeaderView : public UIView {
public:
  // initWithFrame:; the subviews are added once the header is owned.
  static std::shared_ptr<EDInfoCourseHeaderView> make(const CGRect &frame);
  explicit EDInfoCourseHeaderView(const CGRect &frame);

  // The cover's fixed size and the gap before the text column, per device.
  static CGSize coverSize();
  static CGFloat textGap();

  const UIEdgeInsets &contentInsets() const { return m_contentInsets; }
  // Stored only: no layout is asked for.
  void setContentInsets(const UIEdgeInsets &insets) { m_contentInsets = insets; }
  unsigned int titleMaxLineCount() const { return m_titleMaxLineCount; }
  void setTitleMaxLineCount(unsigned int count);

  const std::shared_ptr<UIImageView> &courseCoverArtView() const { return m_courseCoverArtView; }
  const std::shared_ptr<UILabel> &courseTitleLabel() const { return m_courseTitleLabel; }
  const std::shared_ptr<UILabel> &shortNameLabel() const { return m_shortNameLabel; }
  const std::shared_ptr<UILabel> &institutionLabel() const { return m_institutionLabel; }
  const UIViewPtr &bottomSeparator() const { return m_bottomSeparator; }

  void setCourseImage(const UIImagePtr &image);
  void setCourseTitle(const QString &title);
  void setCourseShortName(const QString &shortName);
  void setInstitutionName(const QString &name);
  void setBottomSeparatorHidden(bool hidden);

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  CGFloat textWidthFor(CGFloat width) const;

  UIEdgeInsets m_contentInsets{0, 0, 0, 0};
  unsigned int m_titleMaxLineCount = 4;
  std::shared_ptr<UIImageView> m_courseCoverArtView;
  std::shared_ptr<UILabel> m_courseTitleLabel, m_shortNameLabel, m_institutionLabel;
  UIViewPtr m_bottomSeparator;
};
