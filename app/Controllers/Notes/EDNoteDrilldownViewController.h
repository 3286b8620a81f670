#pragma once
// The page of one note: a header cell of the note's kind (what it belongs to), the note's date
// and the note's text in an editable text view that scrolls the header with it. Leaving the page
// saves the text; a course note left empty is removed. The notes list pushes it, and the
// player's note list shows it in the player's notes pane.

#include "Controllers/Notes/EDNoteCell.h"
#include "Controllers/Player/EDAVNoteCell.h"

#include "Shell/Controllers/EDViewController.h"
#include "Shell/Tables/EDTableViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"

#include <memory>

class AEAnnotation;
class EDEnhancedCourse;
class EDNoteDrilldownViewController;
using EDNoteDrilldownViewControllerPtr = std::shared_ptr<EDNoteDrilldownViewController>;

// Whether the header was expanded when a note page was last left.
inline const QString kEDNoteDrilldownViewControllerNodesExpanded =
    QStringLiteral("EDNoteDrilldownViewControllerNodesExpanded");

class EDNoteDrilldownViewControllerDelegate {
public:
  virtual ~EDNoteDrilldownViewControllerDelegate() = default;
  // The text went from empty to non-empty or back.
  virtual void noteDrilldownViewControllerDidChangeNoteContent(EDNoteDrilldownViewController *page,
                                                               const std::shared_ptr<AEAnnotation> &note) = 0;
  virtual void noteDrilldownViewControllerThumbnailForNote(EDNoteDrilldownViewController *page, EDAVNoteCell *cell,
                                                           const std::shared_ptr<AEAnnotation> &note) {
    (void)page, (void)cell, (void)note;
  }
  virtual void noteDrilldownViewControllerThumbnailPressedForNote(EDNoteDrilldownViewController *page,
                                                                  EDAVNoteCell *cell,
                                                                  const std::shared_ptr<AEAnnotation> &note) {
    (void)page, (void)cell, (void)note;
  }
};

class EDNoteDrilldownViewController : public EDViewController,
                                      public UITextViewDelegate,
                                      public EDNoteCellDelegate,
                                      public EDAVNoteCellDelegate {
public:
  // The cell class that draws a note (the note kind): a course note, an audio/video note, a
  // highlight, a bookmark; empty for anything else.
  static EDTableCellClass cellClassForAnnotation(const std::shared_ptr<AEAnnotation> &annotation);

  static EDNoteDrilldownViewControllerPtr make();
  ~EDNoteDrilldownViewController() override;

  // Nil before a note is drilled into. Setting nil keeps the views as they are.
  const std::shared_ptr<AEAnnotation> &note() const { return m_note; }
  void setNote(const std::shared_ptr<AEAnnotation> &note);
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) { m_course = course; }
  std::shared_ptr<EDNoteDrilldownViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDNoteDrilldownViewControllerDelegate> &delegate) { m_delegate = delegate; }
  bool fromAVNoteList() const { return m_fromAVNoteList; }
  void setFromAVNoteList(bool value) { m_fromAVNoteList = value; }
  bool fromVideoPlayer() const { return m_fromVideoPlayer; }
  void setFromVideoPlayer(bool value) { m_fromVideoPlayer = value; }
  bool teacherMode() const { return m_teacherMode; }
  void setTeacherMode(bool value) { m_teacherMode = value; }
  bool isDirty() const { return m_dirty; }

  // Saves an edited text. A course note left empty is removed when asked (deleteIfEmpty), and
  // the caller learns so through noteDeleted; YES then too. NO when nothing was edited or the save
  // failed (the text and the edit mark stay, for the next try).
  bool saveYourNote(bool deleteIfEmpty, bool *noteDeleted = nullptr);
  // Marks the note deleted and saves.
  void deleteYourNote();
  bool hasContent() const;
  // While visible, a note without text gets the keyboard.
  void bringupKeyboard();
  // The header is a course note's (or none).
  bool isCourseNoteCell() const;

  const EDNoteCellPtr &headerView() const { return m_headerView; }
  const UILabelPtr &dateLabel();
  const UITextViewPtr &bodyTextView();
  CGRect keyboardRect() const { return m_keyboardRect; }
  CGFloat contentOffsetConstant() const { return m_contentOffsetConstant; }

  // EDNoteCellDelegate: the header expanded or collapsed.
  void layoutDidChangeForCell(EDNoteCell *cell) override;
  // EDAVNoteCellDelegate, passed on with the page's header and note.
  void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) override;
  void thumbnailPressed(EDAVNoteCell *cell) override;
  // UITextViewDelegate.
  void textViewDidChange(const UITextViewPtr &textView) override;
  bool textViewShouldBeginEditing(const UITextViewPtr &textView) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

  // Header, date and text placed for the page's size.
  void layoutTextViewHeaderAndDate();

private:
  EDNoteDrilldownViewControllerPtr selfPtr();
  void setupViews();
  void layoutExpandedHeaderView();
  void layoutHeaderView();
  void updateBodyTextViewContent();
  void observeKeyboard(bool observe);
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  // The player's note list is the root of the page's stack (the player's notes pane).
  bool isInAVNoteList() const;
  CGFloat margin() const;

  std::weak_ptr<EDNoteDrilldownViewControllerDelegate> m_delegate;
  std::shared_ptr<EDEnhancedCourse> m_course;
  std::shared_ptr<AEAnnotation> m_note;
  EDNoteCellPtr m_headerView;
  bool m_previousHasText = false;
  bool m_dirty = false;
  CGFloat m_contentOffsetConstant = 0;
  bool m_keepExpanded = false;
  bool m_fromAVNoteList = false;
  bool m_fromVideoPlayer = false;
  bool m_teacherMode = false;
  bool m_viewIsAppearing = false;
  UILabelPtr m_dateLabel;
  UITextViewPtr m_bodyTextView;
  CGRect m_keyboardRect = CGRectZero;
  bool m_observingKeyboard = false;
};
