#pragma once
// The application's one theme: its colours, fonts and date formatter, the kit's toolbar-button,
// button and segmented-control looks restyled, and the themed buttons and bar items the screens
// put in their bars. Values are fixed when the one instance is made and never change after.
//
// Factories answer a new object on every call. A null target (or an empty action) attaches no
// action: nothing goes up the responder chain from a themed item by accident.

#include "Themes/QVTheme.h"

#include "Foundation/NSDateFormatter.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIResponder.h"

#include <QVariantMap>

#include <memory>

class UIBarButtonItem;
class UIButton;
class UISegmentedControl;
class EDThemeNotebook;
using EDThemeNotebookPtr = std::shared_ptr<EDThemeNotebook>;

// The application's own values, in declaration order: type, getter, setter.
#define ED_THEME_NOTEBOOK_PROPERTIES(X)                                                                                \
  X(UIColorPtr, keyColor, setKeyColor)                                                                                 \
  X(UIColorPtr, selectionColor, setSelectionColor)                                                                     \
  X(UIFontPtr, textLabelFont, setTextLabelFont)                                                                        \
  X(UIFontPtr, countLabelFont, setCountLabelFont)                                                                      \
  X(UIColorPtr, textLabelColor, setTextLabelColor)                                                                     \
  X(UIColorPtr, countLabelColor, setCountLabelColor)                                                                   \
  X(UIColorPtr, cellSelectionColor, setCellSelectionColor)                                                             \
  X(UIColorPtr, cellSeparatorColor, setCellSeparatorColor)                                                             \
  X(UIFontPtr, collectionSummaryFont, setCollectionSummaryFont)                                                        \
  X(UIColorPtr, collectionSummaryColor, setCollectionSummaryColor)                                                     \
  X(UIFontPtr, postAssignmentTitleFont, setPostAssignmentTitleFont)                                                    \
  X(UIColorPtr, postAssignmentTitleColor, setPostAssignmentTitleColor)                                                 \
  X(UIColorPtr, topBorderColor, setTopBorderColor)                                                                     \
  X(UIColorPtr, assignmentMaterialBackgroundColor, setAssignmentMaterialBackgroundColor)                               \
  X(UIColorPtr, assignmentMaterialDrilldownBackgroundColor, setAssignmentMaterialDrilldownBackgroundColor)             \
  X(UIColorPtr, midGreyTextColor, setMidGreyTextColor)                                                                 \
  X(UIColorPtr, dashboardCourseSeperatorColor, setDashboardCourseSeperatorColor)                                       \
  X(UIColorPtr, dashboardCourseButtonBackgroundColor, setDashboardCourseButtonBackgroundColor)                         \
  X(UIColorPtr, teacherFormBackgroundColor, setTeacherFormBackgroundColor)                                             \
  X(UIColorPtr, teacherDividerLineColor, setTeacherDividerLineColor)                                                   \
  X(UIColorPtr, dashboardHeaderBackgroundColor, setDashboardHeaderBackgroundColor)                                     \
  X(NSDateFormatterPtr, courseShortDateFormatter, setCourseShortDateFormatter)                                         \
  X(UIColorPtr, orangeKeyColor, setOrangeKeyColor)                                                                     \
  X(UIFontPtr, barButtonFont, setBarButtonFont)                                                                        \
  X(UIColorPtr, cellButtonBorderColor, setCellButtonBorderColor)

// The tags of the share and trash items; no other themed item has one.
inline constexpr NSInteger EDThemeNotebookShareItemTag = 87;
inline constexpr NSInteger EDThemeNotebookTrashItemTag = 86;

class EDThemeNotebook : public QVTheme, public std::enable_shared_from_this<EDThemeNotebook> {
public:
  static QString classIdentifier() { return QStringLiteral("EDThemeNotebook"); }
  // The one theme, made at the first call (safe under concurrent first calls).
  static EDThemeNotebookPtr sharedTheme();

  // The base defaults, then styleToolbar, then the application's values. Use sharedTheme; tests
  // make their own to read the values of another idiom.
  EDThemeNotebook();

#define ED_THEME_NOTEBOOK_DECLARE(Type, name, setter)                                                                  \
  Type name() const { return m_##name; }                                                                               \
  void setter(const Type &value) { m_##name = value; }
  ED_THEME_NOTEBOOK_PROPERTIES(ED_THEME_NOTEBOOK_DECLARE)
#undef ED_THEME_NOTEBOOK_DECLARE

  // Sets the base theme's toolbar-button, button and segmented-control values.
  void styleToolbar();

  // The base styling, then the title font when one is set.
  void stylizeButton(const std::shared_ptr<UIButton> &button) const override;
  // The base toolbar-button styling with the title's shadow one point down.
  void stylizeToolbarButtonEditing(const std::shared_ptr<UIButton> &button) const override;

  UIFontPtr regularFontWithSize(CGFloat size) const;
  UIFontPtr mediumFontWithSize(CGFloat size) const;
  // The bundle image (or the image) as an always-template image: it draws in its view's tint.
  UIImagePtr imageWithKeyColorWithImageName(const QString &name) const;
  UIImagePtr imageWithKeyColorWithImage(const UIImagePtr &image) const;
  // A new layer at (0, p, width, p), p one device pixel, filled with topBorderColor.
  CALayerPtr singlePixelHorizontalLineWithWidth(CGFloat width) const;
  NSMutableParagraphStylePtr textViewParagraphStyle() const;
  QVariantMap textViewAttributes() const;

  // Buttons and bar items (see the file comment on null targets).
  std::shared_ptr<UIButton> backButtonWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                const QString &action) const;
  std::shared_ptr<UIBarButtonItem> backButtonItemWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                           const QString &action) const;
  std::shared_ptr<UIButton> backButtonForSearchWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                         const QString &action) const;
  std::shared_ptr<UIButton> toolbarlikeButtonForSearchWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                                const QString &action) const;
  std::shared_ptr<UIBarButtonItem> toolbarButtonItemWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                              const QString &action) const;
  std::shared_ptr<UIBarButtonItem> doneButtonItemWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                           const QString &action) const;
  std::shared_ptr<UIBarButtonItem> nextButtonItemWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                           const QString &action) const;
  std::shared_ptr<UIBarButtonItem> removeButtonItemWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                             const QString &action) const;
  // Null while the now-playing button cannot be made (said once in the log).
  std::shared_ptr<UIBarButtonItem> nowPlayingButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                  const QString &action) const;
  std::shared_ptr<UIBarButtonItem> upDownSwitcherItemWithTarget(const UIActionTargetPtr &target,
                                                                const QString &previousAction,
                                                                const QString &nextAction) const;
  std::shared_ptr<UIBarButtonItem> settingsButtonItemWithTarget(const UIActionTargetPtr &target,
                                                                const QString &action) const;
  std::shared_ptr<UIBarButtonItem> searchButtonItemWithTarget(const UIActionTargetPtr &target,
                                                              const QString &action) const;
  std::shared_ptr<UIBarButtonItem> addButtonItemWithTarget(const UIActionTargetPtr &target,
                                                           const QString &action) const;
  std::shared_ptr<UIBarButtonItem> shareButtonItemWithTarget(const UIActionTargetPtr &target,
                                                             const QString &action) const;
  std::shared_ptr<UIBarButtonItem> trashButtonItemWithTarget(const UIActionTargetPtr &target,
                                                             const QString &action) const;
  std::shared_ptr<UIBarButtonItem> composeButtonItemWithTarget(const UIActionTargetPtr &target,
                                                               const QString &action) const;
  std::shared_ptr<UISegmentedControl> postsAssignmentsSegmentedControlWithTarget(const UIActionTargetPtr &target,
                                                                                 const QString &action) const;
  // Null while the teacher avatar button cannot be made (said once in the log). The avatar comes
  // later when the teacher's picture is downloaded, and only while the button lives.
  std::shared_ptr<UIBarButtonItem> teacherBarButtonWithTitle(const QString &title, const UIActionTargetPtr &target,
                                                             const QString &action) const;
  std::shared_ptr<UIButton> keyColorButton() const;

  // The shared size of teacher avatars.
  static constexpr CGFloat kTeacherAvatarSize = 28;

private:
#define ED_THEME_NOTEBOOK_FIELD(Type, name, setter) Type m_##name;
  ED_THEME_NOTEBOOK_PROPERTIES(ED_THEME_NOTEBOOK_FIELD)
#undef ED_THEME_NOTEBOOK_FIELD
};
