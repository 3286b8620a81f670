#pragma once
// The highlight menu shown on a highlight: a callout bar with the colour swatches (or one swatch
// of the current colour that opens them), a delete swatch, an add-note button, an optional share
// button and an arrow to the host's edit menu. The finger pot is its swatch button.

#include "AEAnnotationPopoverViewController.h"
#include "QVCalloutBar.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"

#include <optional>

class AEHighlightColorEditorController;
using AEHighlightColorEditorControllerPtr = std::shared_ptr<AEHighlightColorEditorController>;

class AEHighlightColorEditorControllerDelegate : public AEAnnotationPopoverViewControllerDelegate {
public:
  using Annotation = std::shared_ptr<AEAnnotationProtocol>;
  virtual void setThemeForAnnotation(const AEHighlightColorEditorControllerPtr &editor,
                                     const AEAnnotationThemePtr &theme, const Annotation &annotation) = 0;
  virtual void deleteAnnotation(const AEHighlightColorEditorControllerPtr &editor, const Annotation &annotation) = 0;
  virtual void editNote(const AEHighlightColorEditorControllerPtr &editor, const Annotation &annotation) = 0;
  virtual void showEditMenuForAnnotation(const AEHighlightColorEditorControllerPtr &editor,
                                         const Annotation &annotation) = 0;
  // Optional: a delegate that shares answers both; nullopt stands for not answering.
  virtual std::optional<bool> isSharingEnabledForAnnotation(const AEHighlightColorEditorControllerPtr &editor,
                                                            const Annotation &annotation) {
    (void)editor, (void)annotation;
    return std::nullopt;
  }
  virtual void shareAnnotation(const AEHighlightColorEditorControllerPtr &editor, const Annotation &annotation) {
    (void)editor, (void)annotation;
  }
};

class AEFingerPotView;
using AEFingerPotViewPtr = std::shared_ptr<AEFingerPotView>;

// A swatch: its menu image as the normal background, an outline while selected, a pressed glow.
class AEFingerPotView : public UIButton {
public:
  static constexpr double kReleaseFade = 0.25;
  using UIButton::UIButton;
  // initWithFrame: — without image dimming or touch glow.
  static AEFingerPotViewPtr make(const CGRect &frame = CGRectZero);
  UIImagePtr menuImage() const { return backgroundImageForState(UIControlStateNormal); }
  void setMenuImage(const UIImagePtr &image) { setBackgroundImageForState(image, UIControlStateNormal); }
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;
  const UIImageViewPtr &selectedOutline() const { return m_selectedOutline; }
  const UIImageViewPtr &highlightView() const { return m_highlight; }

private:
  UIImageViewPtr m_selectedOutline;
  UIImageViewPtr m_highlight;
};

class AEHighlightColorEditorController : public AEAnnotationPopoverViewController, public UIAlertViewDelegate {
public:
  ~AEHighlightColorEditorController() override;
  void loadView() override;
  void ownViewDidLoad() override;
  bool canPresentInPosition(NSInteger position) const override { return position == 0 || position == 1; }
  void ownPresentFromRect(const CGRect &rect, const UIViewPtr &view) override;
  void setPosition(NSInteger position) override;

  bool nightTheme() const { return m_nightTheme; }
  void setNightTheme(bool night) { m_nightTheme = night; }
  const QVCalloutBarPtr &calloutBar() const { return m_calloutBar; }
  // The holder of the six swatches, made on first use.
  const UIViewPtr &colorControls();
  const UIButtonPtr &addNoteButton() const { return m_addNoteButton; }
  const UIButtonPtr &deleteButton() const { return m_deleteButton; }
  const UIButtonPtr &rightArrowButton() const { return m_rightArrowButton; }
  const UIButtonPtr &shareButton() const { return m_shareButton; }
  const UIButtonPtr &currentColorButton() const { return m_currentColorButton; }
  const UIAlertViewPtr &deleteConfirmation() const { return m_deleteConfirmation; }

  // Tags 1 Yellow, 2 Green, 3 Blue, 4 Pink, 5 Purple, 6 Underline.
  static QString stringForStyle(NSInteger tag);
  static NSInteger p_buttonTagForTheme(const AEAnnotationThemePtr &theme);

  void useColorOf(const UIViewPtr &swatch);
  void showColorControlsMenu();
  void handleAddNoteButton();
  void handleShareButton();
  void handleDeleteButtonTap();
  void handleRightArrowButton();

  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;
  void didDismissWithButtonIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

protected:
  void ownReleaseOutlets() override;

private:
  AEHighlightColorEditorControllerPtr editor();
  std::shared_ptr<AEHighlightColorEditorControllerDelegate> editorDelegate() const;
  bool sharingOffered();
  void p_setStyle(NSInteger tag);
  // Overlay call sites.
  void p_updateAppearance();
  void ownUpdateAppearance();
  void ownShowColorControlsMenu();
  void p_postDeleteConfirmation();
  // The menu picture of a pattern and a colour word, the night one with nightTheme.
  UIImagePtr themedImage(const QString &format, const QString &word) const;

  QVCalloutBarPtr m_calloutBar;
  UIViewPtr m_colorControls;
  std::vector<AEFingerPotViewPtr> m_swatches;
  UIButtonPtr m_addNoteButton, m_deleteButton, m_rightArrowButton, m_shareButton, m_currentColorButton;
  UIAlertViewPtr m_deleteConfirmation;
  AEHighlightColorEditorControllerPtr m_confirmationHold;
  bool m_nightTheme = false;
};
