#pragma once
// The first level of a course's Notes: the note categories (all, course, audio/video, book notes),
// each with its count, then one row per book of the course that has notes, by title. A chosen row
// sets what the notes controller lists. The tablet's Notes page shows it on the left; on the phone
// it is the root of the Notes stack. The notes screens' installer registers the maker; until then
// make() logs once and answers nil, and the phone's Notes stack stays empty.

#include "Controllers/Notes/EDNotesDetailViewController.h"

#include "Shell/Tables/EDCellSimpleIcon.h"
#include "Shell/Tables/EDTableViewController.h"
#include "Shell/Views/EDAsyncImageView.h"

#include <QList>

#include <functional>
#include <memory>

class AEAnnotation;
class EDEnhancedCourse;
class EDMaterialBook;
class EDNotesBrowseViewController;
using EDNotesBrowseViewControllerPtr = std::shared_ptr<EDNotesBrowseViewController>;

class EDNotesBrowseViewControllerDelegate {
public:
  virtual ~EDNotesBrowseViewControllerDelegate() = default;
  virtual void notesBrowseViewControllerDidSelectIndex(EDNotesBrowseViewController *controller, NSUInteger index) = 0;
};

// One book's row: the book and its notes.
class EDNoteCategoryCellData : public EDTableCellData {
public:
  EDNoteCategoryCellData(const std::shared_ptr<EDMaterialBook> &book, const std::shared_ptr<EDEnhancedCourse> &course);
  const std::shared_ptr<EDMaterialBook> &book() const { return m_book; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  std::vector<std::shared_ptr<AEAnnotation>> &notes() { return m_notes; }
  // The notes' asset ID (the book's, or the notes' own when no book has it).
  QString assetID;

private:
  std::shared_ptr<EDMaterialBook> m_book;
  std::shared_ptr<EDEnhancedCourse> m_course;
  std::vector<std::shared_ptr<AEAnnotation>> m_notes;
};

// A book's row: cover, title, author and count.
class EDNoteCategoryCell : public EDCellSimpleIcon, public EDAsyncImageViewDelegate {
public:
  using EDCellSimpleIcon::EDCellSimpleIcon;
  const EDAsyncImageViewPtr &bookCoverImageView();
  const UILabelPtr &authorLabel();
  void setData(const EDTableCellDataPtr &data) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void imageViewDidUpdate(const EDAsyncImageViewPtr &imageView) override;

private:
  EDAsyncImageViewPtr m_bookCoverImageView;
  UILabelPtr m_authorLabel;
  std::shared_ptr<EDMaterialBook> m_material;
};

class EDNotesBrowseViewController : public EDTableViewController, public EDTableViewControllerDelegate {
public:
  using Maker = std::function<EDNotesBrowseViewControllerPtr()>;
  // initWithNibName:bundle: with nil arguments, through the registered maker.
  static EDNotesBrowseViewControllerPtr make();
  static void setMaker(Maker maker);
  // The list itself, for the installer.
  static EDNotesBrowseViewControllerPtr makeList();

  explicit EDNotesBrowseViewController(Token token);
  ~EDNotesBrowseViewController() override;
  void initCommon() override;

  std::shared_ptr<EDNotesBrowseViewControllerDelegate> notesBrowseDelegate() const { return m_browseDelegate.lock(); }
  void setNotesBrowseDelegate(const std::weak_ptr<EDNotesBrowseViewControllerDelegate> &d) { m_browseDelegate = d; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  // The fixed rows' types as last built: 0 all, 1 course notes, 6 audio and video, 2 book notes.
  QList<NSInteger> browseTableOrderedNoteTypes() const { return m_browseTableOrderedNoteTypes; }
  const EDNotesDetailViewControllerPtr &notesDetailViewController() const { return m_notesDetailViewController; }

  // Rows and counts anew, and the notes controller set up for the selected row.
  void updateNotesPage();
  void setupNotesPageByIndex(NSUInteger row);
  static QString nameForType(NSInteger type);
  static QString iconNameForType(NSInteger type);
  // Counted in the notes controller's context, unsaved changes included.
  NSUInteger numberOfNotesOfType(NSInteger type);
  std::vector<std::shared_ptr<AEAnnotation>> notesOfType(NSInteger type);
  // Whether a rebuild waits for the run loop.
  bool updateScheduled() const { return m_updateScheduled; }

  void tableViewControllerDidSelectCellAtIndex(EDTableViewController *controller, const UITableViewCellPtr &cell,
                                               NSUInteger index) override;
  EDTableCellClass cellClassForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

private:
  EDNotesBrowseViewControllerPtr selfPtr();
  void contextObjectsDidChange();

  std::weak_ptr<EDNotesBrowseViewControllerDelegate> m_browseDelegate;
  QList<NSInteger> m_browseTableOrderedNoteTypes;
  EDNotesDetailViewControllerPtr m_notesDetailViewController;
  std::shared_ptr<EDEnhancedCourse> m_course;
  bool m_updateScheduled = false;
  // Bumped to cancel a scheduled rebuild.
  quint64 m_updateGeneration = 0;
};
