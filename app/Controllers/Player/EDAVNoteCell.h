#pragma once
// The row of an audio or video note, drawn by the player screens: a thumbnail of the moment (a
// still of the video, the audio's artwork) that plays from the note's time when tapped, the note
// text and a compact date line. The player screens derive from it and register the class; until
// then registeredClass() logs once and an audio/video note is drawn as a course note.

#include "Controllers/Notes/EDNoteCell.h"
#include "Shell/Tables/EDTableViewController.h"
#include "Shell/Views/EDAsyncImageView.h"

#include <functional>
#include <memory>

class AEAnnotation;
class EDAVNoteCell;

class EDAVNoteCellDelegate {
public:
  virtual ~EDAVNoteCellDelegate() = default;
  // Fill the cell's thumbnail for the note.
  virtual void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) = 0;
  // The thumbnail was tapped: play from the note's time.
  virtual void thumbnailPressed(EDAVNoteCell *cell) = 0;
};

class EDAVNoteCell : public EDNoteCell {
public:
  // The player's cell class and its row height for a note text at a width, without a cell.
  struct Registration {
    EDTableCellClass cellClass;
    std::function<CGFloat(const QString &text, CGFloat width)> heightForText;
  };
  static void setRegistration(Registration registration);
  // Empty (logged once) until the player screens register.
  static Registration registeredClass();

  using EDNoteCell::EDNoteCell;

  bool isCourseNoteCell() const override { return false; }

  std::shared_ptr<EDAVNoteCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAVNoteCellDelegate> &delegate) { m_delegate = delegate; }
  // In the player's own list: only the date and time, no title.
  virtual void setShowOnlyDateAndTime(bool only) = 0;
  virtual void setTeacherMode(bool teacherMode) = 0;
  virtual EDAsyncImageViewPtr thumbnailView() = 0;

private:
  std::weak_ptr<EDAVNoteCellDelegate> m_delegate;
};
