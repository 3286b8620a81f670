#pragma once
// The one material attached to an assignment, as a compact row: thumbnail, title, a type icon with
// the size text and the author, and on request a delete button at the left, an info button at the
// right and a deep-link button under the text naming the chapter or time span. It shows what it
// is given and reports taps; a tap no button took is a tap on the material.

#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDTeacherMaterialView;
class UITapGestureRecognizer;
using EDTeacherMaterialViewPtr = std::shared_ptr<EDTeacherMaterialView>;

class EDTeacherMaterialViewDelegate {
public:
  virtual ~EDTeacherMaterialViewDelegate() = default;
  virtual void teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *view) { (void)view; }
  virtual void teacherMaterialViewDidTapDelete(EDTeacherMaterialView *view, const UIButtonPtr &button) {
    (void)view, (void)button;
  }
  virtual void teacherMaterialViewDidTapInfo(EDTeacherMaterialView *view, const UIButtonPtr &button) {
    (void)view, (void)button;
  }
  virtual void teacherMaterialViewDidTapDeepLink(EDTeacherMaterialView *view, const UIButtonPtr &button) {
    (void)view, (void)button;
  }
};

class EDTeacherMaterialView : public UIView, public UIGestureRecognizerDelegate {
public:
  static constexpr CGFloat kThumbnailSide = 80;
  static constexpr CGFloat kAppCornerRadius = 15;

  // init: the picture, the type icon, both labels and the row's tap.
  static EDTeacherMaterialViewPtr make();
  EDTeacherMaterialView();
  ~EDTeacherMaterialView() override;

  std::shared_ptr<EDTeacherMaterialViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherMaterialViewDelegate> &delegate) { m_delegate = delegate; }

  // A blank title clears the label; "&amp;" shows as "&" (one pass).
  QString title() const { return m_titleLabel->text(); }
  void setTitle(const QString &title);
  const QString &author() const { return m_author; }
  void setAuthor(const QString &author);
  const QString &subtitle() const { return m_subtitle; }
  void setSubtitle(const QString &subtitle);
  // "subtitle - author", else whichever is set.
  void updateAuthorAndSubtitle();
  // A blank name takes the button away; null without one.
  QString deepLinkName() const;
  void setDeepLinkName(const QString &name);
  // Once shown, a button stays.
  bool showDeleteButton() const { return bool(m_deleteButton); }
  void setShowDeleteButton(bool show);
  bool showInfoButton() const { return bool(m_infoButton); }
  void setShowInfoButton(bool show);
  // The type icon; write-only.
  void setMediaType(const QString &type);
  const QString &thumbnailUrl() const { return m_thumbnailUrl; }
  // The type's default picture while none loads.
  void setThumbnailUrlMediaType(const QString &url, const QString &type);
  // The same address again loads nothing; a loaded picture lands only while the row still shows
  // that address.
  void setThumbnailUrlWithMediaTypeAndDefaultImage(const QString &url, const QString &type,
                                                   const UIImagePtr &defaultImage);

  const UIImageViewPtr &thumbnailImageView() const { return m_thumbnailImageView; }
  const UIImageViewPtr &mediaTypeImageView() const { return m_mediaTypeImageView; }
  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  const UILabelPtr &subtitleAuthorLabel() const { return m_subtitleAuthorLabel; }
  const UIButtonPtr &deepLinkButton() const { return m_deepLinkButton; }
  const UIButtonPtr &deleteButton() const { return m_deleteButton; }
  const UIButtonPtr &infoButton() const { return m_infoButton; }

  void materialTapped(const UIActionTargetPtr &sender);
  void deleteTapped(const UIActionTargetPtr &sender);
  void infoTapped(const UIActionTargetPtr &sender);
  void deepLinkTapped(const UIActionTargetPtr &sender);

  void layoutSubviews() override;
  bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

protected:
  // What make() adds once the view is owned; a subclass's maker calls it too.
  void assemble();

private:
  EDTeacherMaterialViewPtr selfPtr();
  void showThumbnail(const UIImagePtr &image, const QString &type);

  std::weak_ptr<EDTeacherMaterialViewDelegate> m_delegate;
  QString m_author, m_subtitle, m_thumbnailUrl;
  UIImagePtr m_defaultImage;
  UIImageViewPtr m_thumbnailImageView, m_mediaTypeImageView;
  UILabelPtr m_titleLabel, m_subtitleAuthorLabel;
  UIButtonPtr m_deepLinkButton, m_deleteButton, m_infoButton;
  std::shared_ptr<UITapGestureRecognizer> m_tap;
};
