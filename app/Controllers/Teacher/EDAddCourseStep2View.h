#pragma once
// The settings form of a new course (institution, level, language, explicit material, category
// and subcategory, type, discussions, licence), each a row that shows the choice and tells the
// delegate when tapped. The course settings use it too, without the licence row.

#include "Shell/Controls/EDCellButton.h"

#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"

#include <memory>

class EDLicenseType;
class LMRGenericProperty;
class LMRInstitution;

class EDAddCourseStep2ViewDelegate : public UIScrollViewDelegate {
public:
  virtual void institutionTapped(const UIControlPtr &sender) = 0;
  virtual void levelTapped(const UIControlPtr &sender) = 0;
  virtual void languageTapped(const UIControlPtr &sender) = 0;
  virtual void explicitnessChanged(const UIControlPtr &sender) = 0;
  virtual void categoryTapped(const UIControlPtr &sender) = 0;
  virtual void subcategoryTapped(const UIControlPtr &sender) = 0;
  virtual void courseTypeTapped(const UIControlPtr &sender) = 0;
  virtual void licenseTapped(const UIControlPtr &sender) = 0;
  virtual void allowDiscussionsChanged(const UIControlPtr &sender) { (void)sender; }
};

class EDAddCourseStep2View;
using EDAddCourseStep2ViewPtr = std::shared_ptr<EDAddCourseStep2View>;

class EDAddCourseStep2View : public UIScrollView {
public:
  static constexpr CGFloat kRowHeight = 44;
  static constexpr CGFloat kSideMargin = 30;
  static constexpr CGFloat kSectionGap = 32;

  // initWithFrame: with the delegate of every row; the rows are made when first used.
  static EDAddCourseStep2ViewPtr make(const CGRect &frame, const std::shared_ptr<EDAddCourseStep2ViewDelegate> &delegate);
  explicit EDAddCourseStep2View(const CGRect &frame) : UIScrollView(frame) {}

  std::shared_ptr<EDAddCourseStep2ViewDelegate> delegate() const { return m_delegate.lock(); }

  const EDCellButtonPtr &institutionButton();
  const EDCellButtonPtr &levelButton();
  const EDCellButtonPtr &languageButton();
  const EDCellButtonPtr &explicitButton();
  const EDCellButtonPtr &categoryButton();
  const EDCellButtonPtr &subcategoryButton();
  const EDCellButtonPtr &courseTypeButton();
  const EDCellButtonPtr &discussionsButton();
  const EDCellButtonPtr &licenseButton();
  const UISwitchPtr &explicitSwitch();
  const UISwitchPtr &discussionsSwitch();
  const UITextViewPtr &footerLabel();
  const UIViewPtr &topSection() const { return m_topSection; }
  const UIViewPtr &categorySection() const { return m_categorySection; }

  static EDCellButtonPtr standardCellButtonWithTitle(const QString &title);
  static NSAttributedStringPtr localizedFooterString();

  void setCategory(const std::shared_ptr<LMRGenericProperty> &category);
  void setSubcategory(const std::shared_ptr<LMRGenericProperty> &subcategory);
  void setLanguage(const std::shared_ptr<LMRGenericProperty> &language);
  void setEduLevel(const std::shared_ptr<LMRGenericProperty> &level);
  void setInstitution(const std::shared_ptr<LMRInstitution> &institution);
  void setLicenseType(const std::shared_ptr<EDLicenseType> &license);
  void setCourseTypeButtonText(const QString &text);
  void setCourseTypeButtonTitleRightTitle(const QString &title, const QString &rightTitle);
  void setCourseTypeButtonTitleText(const QString &title);

  bool showsSubcategory() const { return m_showsSubcategory; }
  void setShowsSubcategory(bool shows);
  bool isCourseSettings() const { return m_courseSettings; }
  void setIsCourseSettings(bool courseSettings);
  bool isCourseExplicit() const { return m_courseExplicit; }
  void setIsCourseExplicit(bool isExplicit);
  bool allowDiscussions() const { return m_allowDiscussions; }
  void setIsAllowingDiscussions(bool allowing);
  bool isAllowingDiscussions();
  void hideDiscussions();

  void layoutSubviews() override;

private:
  EDCellButtonPtr &drillInRow(EDCellButtonPtr &row, const char *title, const char *placeholder,
                              void (EDAddCourseStep2ViewDelegate::*action)(const UIControlPtr &));
  EDCellButtonPtr &switchRow(EDCellButtonPtr &row, UISwitchPtr &toggle, const char *title,
                             void (EDAddCourseStep2ViewDelegate::*action)(const UIControlPtr &));

  std::weak_ptr<EDAddCourseStep2ViewDelegate> m_delegate;
  bool m_showsSubcategory = false;
  bool m_courseSettings = false;
  bool m_courseExplicit = false;
  bool m_allowDiscussions = false;
  bool m_discussionsHidden = false;
  UIViewPtr m_topSection, m_categorySection;
  UITextViewPtr m_footerLabel;
  EDCellButtonPtr m_institutionButton, m_levelButton, m_languageButton, m_explicitButton, m_categoryButton,
      m_subcategoryButton, m_courseTypeButton, m_licenseButton, m_discussionsButton;
  UISwitchPtr m_discussionsSwitch, m_explicitSwitch;
};
