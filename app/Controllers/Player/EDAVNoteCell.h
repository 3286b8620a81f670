#pragma once
// The row of an audio or video note: a thumbnail of the moment (a still of the video, the audio's
// artwork) that plays from the note's time when tapped, the material's title, the note's time as a
// button, the note text, the date line and a download or store link. Four variants: the player's
// list row and note-page header (showOnlyDateAndTime), and the notes screens' row and header. The
// cell fetches no thumbnail itself: its delegate fills it. The player's installer registers the
// class for the notes screens; until then registeredClass() logs once and such notes draw as course
// notes.

#include "Controllers/Notes/EDNoteCell.h"
#include "Shell/Tables/EDTableViewController.h"
#include "Shell/Views/EDAsyncImageView.h"

#include <functional>
#include <memory>

class AEAnnotation;
class AEAnnotationThumbnailAttachmentResolver;
class EDAVNoteCell;
class EDMaterial;

class EDAVNoteCellDelegate {
public:
  virtual ~EDAVNoteCellDelegate() = default;
  // Fill the cell's thumbnail for the note, now or later.
  virtual void thumbnailForNote(EDAVNoteCell *cell, const std::shared_ptr<AEAnnotation> &note) = 0;
  // The thumbnail or the time was tapped: play from the note's time.
  virtual void thumbnailPressed(EDAVNoteCell *cell) = 0;
};

class EDAVNoteCell : public EDNoteCell, public EDAsyncImageViewDelegate {
public:
  // The cell class and its row height for a note text at a width, without a cell.
  struct Registration {
    EDTableCellClass cellClass;
    std::function<CGFloat(const QString &text, CGFloat width)> heightForText;
  };
  static void setRegistration(Registration registration);
  // Empty (logged once) until the player screens register.
  static Registration registeredClass();
  // This class, for the installer.
  static Registration registration();

  explicit EDAVNoteCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const QString &reuseIdentifier = {});
  ~EDAVNoteCell() override;

  // The row height for a note text at a width: 100 (phone) or 112 (tablet) plus the text's height,
  // 26 less for an empty or one-line-of-20 text, never above 197.
  static CGFloat heightForText(const QString &text, CGFloat width);
  // A thumbnail image fitted into a box, aspect kept, never enlarged, rounded to whole points.
  static CGSize fittedThumbnailSize(CGSize image, CGSize box);

  bool isCourseNoteCell() const override { return false; }
  CGFloat baseOrigin() const override;

  std::shared_ptr<EDAVNoteCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAVNoteCellDelegate> &delegate) { m_delegate = delegate; }
  bool showOnlyDateAndTime() const { return m_showOnlyDateAndTime; }
  // In the player's own list and page: only the date and time, no title in rows.
  void setShowOnlyDateAndTime(bool only) {
    m_showOnlyDateAndTime = only;
    setNeedsLayout();
  }
  bool teacherMode() const { return m_teacherMode; }
  // A teacher's material: no download or store link.
  void setTeacherMode(bool teacherMode) {
    m_teacherMode = teacherMode;
    setNeedsLayout();
  }
  const EDAsyncImageViewPtr &thumbnailView();
  // Fills an empty thumbnail from the resolver: its cached picture, else one asked for at 80 × 80
  // and shown on the main queue only while the row still shows a note of the same uuid.
  void showThumbnailFromResolver(const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &resolver,
                                 const std::shared_ptr<AEAnnotation> &note);
  const UILabelPtr &avTitleLabel();
  const UIButtonPtr &timeButton() const { return m_timeButton; }
  const UIButtonPtr &thumbnailButton() const { return m_thumbnailButton; }

  using EDNoteCell::setData;
  void setData(const EDNoteCellDataPtr &data) override;
  void layoutSubviews() override;
  void setSelectedAnimated(bool selected, bool animated) override;
  void prepareForReuse() override;
  QString linkText() const override;
  void linkClicked() override;
  // The thumbnail or the time tapped.
  void onThumbnailTap();
  void imageViewDidUpdate(const EDAsyncImageViewPtr &view) override;

protected:
  void initCommon() override;
  void layoutTopSubviews() override;
  void layoutHeaderViews() override;

private:
  std::shared_ptr<EDMaterial> material() const;
  void layoutThumbnail();
  void layoutLink();
  void layoutAVHeader();
  // The material's download state changes as its download goes: the link follows at once.
  void observeDownloadState(const std::shared_ptr<EDMaterial> &material);
  void downloadStateChanged(const QString &materialID);

  std::weak_ptr<EDAVNoteCellDelegate> m_delegate;
  QString m_observedMaterialID;
  bool m_observingDownloads = false;
  bool m_showOnlyDateAndTime = false;
  bool m_teacherMode = false;
  // The layout under way only places what selecting changed (see setSelectedAnimated).
  bool m_placingSelectionOnly = false;
  EDAsyncImageViewPtr m_thumbnail;
  UIButtonPtr m_thumbnailButton, m_timeButton;
  UILabelPtr m_avTitleLabel;
};
