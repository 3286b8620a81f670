#pragma once
// What covers the upload form once a handed-over document is on the server: the course's cover
// and "Your material was added to ..." (a course), or the file's picture and name (My Materials),
// with "Previous App" and a button into the course or the materials.

#include "Teacher/LMRLiteCourse.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

enum EDOpenInCompletionConfiguration : int {
  EDOpenInCompletionAddedToCourse = 0,
  EDOpenInCompletionAddedToMyMaterials = 1,
  EDOpenInCompletionAddedToOpenCourse = 2,
};

class EDOpenInAddedViewDelegate {
public:
  virtual ~EDOpenInAddedViewDelegate() = default;
  virtual void didTapOpenCourse() = 0;
  virtual void didTapOpenPreviousApp() = 0;
  virtual void didTapMyMaterials() = 0;
  virtual void didTapCourseMaterials() = 0;
};

class EDOpenInAddedView;
using EDOpenInAddedViewPtr = std::shared_ptr<EDOpenInAddedView>;

class EDOpenInAddedView : public UIView {
public:
  // initWithFrame:completionConfiguration:.
  static EDOpenInAddedViewPtr viewWithFrame(const CGRect &frame, int configuration);
  using UIView::UIView;

  const LMRLiteCoursePtr &liteCourse() const { return m_liteCourse; }
  void setLiteCourse(const LMRLiteCoursePtr &course);
  const UIImagePtr &defaultImage() const { return m_defaultImage; }
  void setDefaultImage(const UIImagePtr &image);
  const QString &fileName() const { return m_fileName; }
  void setFileName(const QString &name);
  std::shared_ptr<EDOpenInAddedViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDOpenInAddedViewDelegate> &delegate) { m_delegate = delegate; }
  int currentConfiguration() const { return m_currentConfiguration; }
  // The cover has been made (course configurations).
  bool hasCover() const { return m_hasCover; }

  // Made on first use and kept.
  const UIImageViewPtr &coursePreviewImageView();
  const UILabelPtr &coursePreviewImageTitle();
  const UILabelPtr &materailAddedLabel();
  const UILabelPtr &fileNameLabel();
  const UILabelPtr &myMaterialsLabel();
  const UIButtonPtr &openCourseButton();
  const UIButtonPtr &viewMyMaterialsButton();
  const UIButtonPtr &previousApp();

  void updateLayout();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDOpenInAddedView> me();
  UIButtonPtr makeButton(const QString &title, const QString &action);
  void createCoursePreviewImage(const UIImagePtr &image);
  void layoutAddToLabel();
  void layoutAddedToCourse();
  void layoutAddedToMyMaterials();
  // The materials button's title and action follow the course's role.
  bool isEditorOfCourse() const;

  LMRLiteCoursePtr m_liteCourse;
  UIImagePtr m_defaultImage;
  QString m_fileName;
  std::weak_ptr<EDOpenInAddedViewDelegate> m_delegate;
  int m_currentConfiguration = EDOpenInCompletionAddedToCourse;
  bool m_hasCover = false;
  UIImageViewPtr m_coursePreviewImageView;
  UILabelPtr m_coursePreviewImageTitle, m_materailAddedLabel, m_fileNameLabel, m_myMaterialsLabel;
  UIButtonPtr m_openCourseButton, m_viewMyMaterialsButton, m_previousApp;
};
