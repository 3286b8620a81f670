#pragma once
// The instructor page's layout: a circular photo, beside it the name, title and institution, an
// "Email Instructor" button (a full-width row under the photo on small phones), the contributors
// line and the biography, in one vertically scrolling view.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <QStringList>

#include <memory>

class EDInfoInstructorView;
using EDInfoInstructorViewPtr = std::shared_ptr<EDInfoInstructorView>;

class EDInfoInstructorView : public UIView {
public:
  // Views are set up once shared: make them through the factory.
  explicit EDInfoInstructorView(const CGRect &frame) : UIView(frame) {}
  static EDInfoInstructorViewPtr make(const CGRect &frame);

  const UIScrollViewPtr &scrollView() const { return m_scrollView; }
  const UIImageViewPtr &instructorImageView() const { return m_instructorImageView; }
  const UILabelPtr &instructorNameLabel() const { return m_instructorNameLabel; }
  const UILabelPtr &instructorTitleLabel() const { return m_instructorTitleLabel; }
  const UILabelPtr &institutionLabel() const { return m_institutionLabel; }
  const UILabelPtr &contributorsLabel() const { return m_contributorsLabel; }
  const UIButtonPtr &emailButton() const { return m_emailButton; }
  const UITextViewPtr &bioTextView() const { return m_bioTextView; }
  const QStringList &contributorNames() const { return m_contributorNames; }

  // Empty or null clears each.
  void setInstructorName(const QString &name);
  void setInstructorTitle(const QString &title);
  void setInstitutionName(const QString &name);
  // The same names again leave the line as it is.
  void setContributorNames(const QStringList &names);
  void setInstructorBio(const NSAttributedStringPtr &bio);

  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;

private:
  void setUp();

  UIScrollViewPtr m_scrollView;
  UIImageViewPtr m_instructorImageView;
  UILabelPtr m_instructorNameLabel, m_instructorTitleLabel, m_institutionLabel, m_contributorsLabel;
  UIButtonPtr m_emailButton;
  UITextViewPtr m_bioTextView;
  QStringList m_contributorNames;
  bool m_hasContributorNames = false;
};
