#pragma once
// The base of the annotation popovers: floats a small editor above or below a target rectangle of
// a host view, fades it in and out, hides it on a touch outside it or on a posted request, and
// tells its delegate when it will and did show and hide.

#include "AEAnnotationTheme.h"
#include "AETouchOutsideViewGestureRecognizer.h"
#include "AssetsEngine/AEAnnotationProtocol.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIViewController.h"

#include <memory>

inline const QString AEAnnotationPopoverShouldHideNotification =
    QStringLiteral("AEAnnotationPopoverShouldHideNotification");

class AEAnnotationPopoverViewController;
using AEAnnotationPopoverViewControllerPtr = std::shared_ptr<AEAnnotationPopoverViewController>;

class AEAnnotationPopoverViewControllerDelegate {
public:
  virtual ~AEAnnotationPopoverViewControllerDelegate() = default;
  virtual void willShowAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &popover) { (void)popover; }
  virtual void didShowAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &popover) { (void)popover; }
  virtual void willHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &popover) { (void)popover; }
  virtual void didHideAnnotationEditor(const AEAnnotationPopoverViewControllerPtr &popover) { (void)popover; }
};

class AEAnnotationPopoverViewController : public UIViewController, public UIGestureRecognizerDelegate {
public:
  static constexpr double kFadeInDuration = 0.15;
  static constexpr double kFadeOutDuration = 0.2; // the platform's default animation duration

  AEAnnotationPopoverViewController();
  ~AEAnnotationPopoverViewController() override;

  std::shared_ptr<AEAnnotationPopoverViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<AEAnnotationPopoverViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<AEAnnotationProtocol> &annotation() const { return m_annotation; }
  void setAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation) { m_annotation = annotation; }
  const AEAnnotationThemePtr &theme() const { return m_theme; }
  void setTheme(const AEAnnotationThemePtr &theme) { m_theme = theme; }
  // 0 above the target, 1 below it.
  NSInteger position() const { return m_position; }
  virtual void setPosition(NSInteger position) { m_position = position; }
  const UIViewPtr &presentationView() const { return m_presentationView; }
  // A 2 x 2 rectangle around the anchor while shown; the null rectangle otherwise.
  CGRect presentationRect() const { return m_presentationRect; }
  bool isShown() const { return m_hideGesture != nullptr; }
  const AETouchOutsideViewGestureRecognizerPtr &hideGesture() const { return m_hideGesture; }

  // The steps below are overlay call sites over the own* steps subclasses extend.
  void presentFromRect(const CGRect &rect, const UIViewPtr &view);
  void hide();
  virtual bool canPresentInPosition(NSInteger position) const { return position == 0; }
  NSInteger willPresentInPosition(const CGRect &rect, const UIViewPtr &view) const;
  static CGRect p_containerFrameForView(const UIViewPtr &view);

  void viewDidLoad() final;
  bool gestureRecognizerShouldBegin(const UIGestureRecognizerPtr &recognizer) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  virtual void willShow();
  void didShow();
  void willHide();
  void didHide();
  // Drops what the view's outlets hold; on view unload and on release.
  void releaseOutlets();
  virtual void ownViewDidLoad();
  virtual void ownPresentFromRect(const CGRect &rect, const UIViewPtr &view);
  virtual void ownDidShow();
  virtual void ownWillHide();
  virtual void ownDidHide();
  virtual void ownReleaseOutlets() {}
  AEAnnotationPopoverViewControllerPtr self();

private:
  void ownHide();
  void beginIgnoringInteraction();
  void endIgnoringInteraction();

  std::weak_ptr<AEAnnotationPopoverViewControllerDelegate> m_delegate;
  std::shared_ptr<AEAnnotationProtocol> m_annotation;
  AEAnnotationThemePtr m_theme;
  NSInteger m_position = 0;
  AETouchOutsideViewGestureRecognizerPtr m_hideGesture;
  NSNotificationObserverToken m_hideObserver;
  UIViewPtr m_presentationView;
  CGRect m_presentationRect = CGRectNull;
  // Held from presenting until the fade-out ends.
  AEAnnotationPopoverViewControllerPtr m_hold;
  // Whether this popover has the application ignoring interaction (one fade at a time).
  bool m_ignoringInteraction = false;
  // Counts presentations, so a fade of an earlier one finds it is stale.
  quint64 m_generation = 0;
};
