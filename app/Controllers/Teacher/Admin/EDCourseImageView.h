#pragma once
// The form of the Course Image pane: the three picture sources in a white rounded section, the
// cover preview with the course's name on it, and the size and skip explanations. A saving cover
// lies over the preview while a new image goes to the server.

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDProgressView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDCourseImageView;
using EDCourseImageViewPtr = std::shared_ptr<EDCourseImageView>;

class EDCourseImageView : public UIView {
public:
  static constexpr CGFloat kButtonHeight = 44;
  static constexpr CGFloat kTopSectionHeight = 135;
  static constexpr CGFloat kPreviewContainerHeight = 218;
  static constexpr CGSize kPreviewImageSize{145, 181};

  // initWithFrame: builds the section, the preview container, its image and title.
  static EDCourseImageViewPtr make(const CGRect &frame);
  explicit EDCourseImageView(const CGRect &frame) : UIView(frame) {}

  // Each made on first use.
  const UIViewPtr &topSection();
  const EDCellButtonPtr &takePhotoButton();
  const EDCellButtonPtr &chooseCameraRollButton();
  const EDCellButtonPtr &chooseMyMaterialsButton();
  const UILabelPtr &coursePreviewLabel();
  const UIViewPtr &coursePreviewContainer();
  const UIImageViewPtr &coursePreviewImageView();
  const UILabelPtr &coursePreviewImageTitle();
  const UILabelPtr &coursePreviewInstructionsLabel();
  const UILabelPtr &coursePreviewSkipMessageLabel();
  // Only while saving.
  const EDProgressViewPtr &loadingView() const { return m_loadingView; }

  void updatingCourseImage();
  void courseImageDidUpdate();
  void layoutSubviews() override;

private:
  EDCellButtonPtr sourceButton(const char *key, bool topHidden, bool bottomHidden);

  UIViewPtr m_topSection;
  EDCellButtonPtr m_takePhotoButton;
  EDCellButtonPtr m_chooseCameraRollButton;
  EDCellButtonPtr m_chooseMyMaterialsButton;
  UILabelPtr m_coursePreviewLabel;
  UIViewPtr m_coursePreviewContainer;
  UIImageViewPtr m_coursePreviewImageView;
  UILabelPtr m_coursePreviewImageTitle;
  UILabelPtr m_coursePreviewInstructionsLabel;
  UILabelPtr m_coursePreviewSkipMessageLabel;
  EDProgressViewPtr m_loadingView;
};
