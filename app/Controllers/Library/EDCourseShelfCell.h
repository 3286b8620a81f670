#pragma once
// One course on the bookshelf: the binder cover with the course name printed on it, the unread
// badge standing out of the top right corner, a shadow spreading from under the cover, a dark
// veil with a sash while the course awaits approval or is blocked, and a spinner while it loads.

#include "Views/QVGridViewCell.h"

#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CALayer.h"
#include "Shell/Views/EDLabel.h"

#include <QString>

#include <memory>

class EDCourseShelfCell;
using EDCourseShelfCellPtr = std::shared_ptr<EDCourseShelfCell>;

class EDCourseShelfCell : public QVGridViewCell {
public:
  // What the cell shows of a course snapshot.
  struct Values {
    QString longName;
    bool isBinderLight = false;
    bool pendingApproval = false;
    bool courseBlocked = false;
    bool legacy = false;
    QString courseID;
    unsigned unviewedPostsCount = 0;
    bool subscribed = false;
  };

  // Views are set up once shared: make cells through the factory.
  static EDCourseShelfCellPtr make(const CGRect &frame = CGRectZero);
  explicit EDCourseShelfCell(const CGRect &frame = CGRectZero) : QVGridViewCell(frame) {}
  ~EDCourseShelfCell() override;

  // The cover: 136 × 180 on tablets, 100 × 133 on the large phone, 85 × 113 on other phones.
  static CGSize coverSize();

  // Any course snapshot answering the fields of Values (the library's cell data).
  template <class Data> void setData(const std::shared_ptr<Data> &data) {
    setData(data ? Values{data->longName(),           data->isBinderLight(), data->pendingApproval(),
                          data->courseBlocked(),      data->legacy(),        data->courseID(),
                          unsigned(data->unviewedPostsCount()), data->subscribed()}
                 : Values{});
  }
  void setData(const Values &values);

  bool isTeacherCourse() const { return m_teacherCourse; }
  void setTeacherCourse(bool teacherCourse);
  bool isBinderLight() const { return m_isBinderLight; }
  void setIsBinderLight(bool light);
  bool showPendingDecoration() const { return m_showPendingDecoration; }
  bool showBlockedDecoration() const { return m_showBlockedDecoration; }
  bool legacy() const { return m_legacy; }
  const QString &courseID() const { return m_courseID; }
  const UILabelPtr &binderSubtitle() const { return m_binderSubtitle; }
  // Null while the course is loaded.
  const UIViewPtr &loadActivityHostView() const { return m_loadActivityHostView; }
  const UIActivityIndicatorViewPtr &loadActivityView() const { return m_loadActivityView; }
  // The key path observed now (empty without a course).
  const QString &observedKeyPath() const { return m_observedKeyPath; }

  void updateBadgeViewVisibility();
  void setShadowHidden(bool hidden);

  // Decorations, made on first use.
  UIViewPtr dimOverlay();
  UIViewPtr blockedSash();
  UILabelPtr blockedLabel();
  UIViewPtr pendingSash();
  EDLabelPtr pendingLabel();

  // The progress tracker's announcement for a key path.
  void observeValueForKeyPath(const QString &keyPath);
  void _updateLoadProgress();

  // QVGridViewCell.
  void prepareForReuse() override;
  void prepareForSnapshot() override { setShadowHidden(true); }
  void cleanupAfterSnapshot() override { setShadowHidden(false); }
  void layoutSubviews() override;
  CGRect imageRectForBounds(const CGRect &bounds) override;
  CGRect selectionFrame() override;
  CGRect contentRectForBounds(const CGRect &bounds) override;
  UIEdgeInsets snapshotEdgeInsets() override;
  UIImageViewPtr badgeView() override;
  UILabelPtr badgeLabel() override;
  // The badge's label once made; reading it makes no badge.
  const UILabelPtr &existingBadgeLabel() const { return m_badgeLabel; }
  UIImageViewPtr selectedBadgeView() override;
  void layoutBadgeViewForImageFrame(const CGRect &imageFrame) override;
  void layoutBadgeLabelForBadgeViewBounds(const CGRect &badgeBounds) override;
  void layoutSelectedWhitewashView() override;
  void layoutSelectedBadgeViewWithContentFrame(const CGRect &contentFrame) override;

private:
  void setUp();
  void stopObserving();
  void startObserving();

  UIActivityIndicatorViewPtr m_loadActivityView;
  UIViewPtr m_loadActivityHostView;
  bool m_showPendingDecoration = false;
  bool m_showBlockedDecoration = false;
  bool m_legacy = false;
  CGPathRef m_shadowPath;
  bool m_isBinderLight = false;
  bool m_teacherCourse = false;
  UILabelPtr m_binderSubtitle;
  QString m_courseID;
  UIViewPtr m_dimOverlay;
  UIViewPtr m_blockedSash;
  UIViewPtr m_pendingSash;
  UILabelPtr m_blockedLabel;
  EDLabelPtr m_pendingLabel;
  CALayerPtr m_shadowMask;
  UIImageViewPtr m_badgeView;
  UILabelPtr m_badgeLabel;
  UIImageViewPtr m_selectedBadgeView;
  QString m_observedKeyPath;
  NSUInteger m_observationToken = 0;
};
