#pragma once
// The student's library of courses: a bookshelf of covers or a list over every course of the
// store, in the study screen's navigation bar (store, add-course and avatar items) with a toolbar
// embedded above the courses (edit, notepad, search, view mode). Deletes with a confirmation that
// differs for enhanced and legacy courses, refuses pending and blocked courses, reorders the shelf,
// and forwards the cover-art questions of the whole application to the one cover cache.

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDCourseEnrollmentAndCreationDelegate.h"

#include "ViewControllers/QVViewController.h"

#include "CoreData/NSManagedObjectContext.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <memory>
#include <set>

class EDBaseCourse;
class EDLibraryViewController;
using EDLibraryViewControllerPtr = std::shared_ptr<EDLibraryViewController>;
class QVImageCache;
class UIBarButtonItem;

// The study screen: told when the notepad button was tapped.
class EDLibraryViewControllerDelegate {
public:
  virtual ~EDLibraryViewControllerDelegate() = default;
  virtual void libraryViewControllerNotepadButtonTapped(const EDLibraryViewControllerPtr &library) = 0;
};

class EDLibraryViewController : public QVViewController {
public:
  static constexpr NSInteger kDeleteAlertTag = 130133;

  explicit EDLibraryViewController(const QString &nibName = {}, const std::shared_ptr<NSBundle> &bundle = nullptr);
  ~EDLibraryViewController() override;
  // The library screen of the running study screen (the last one made with make()); null before.
  static EDLibraryViewControllerPtr sharedInstance();
  void initCommon() override;

  std::shared_ptr<EDLibraryViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<EDLibraryViewControllerDelegate> &delegate) { m_delegate = delegate; }
  std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> createCourseDelegate() const {
    return m_createCourseDelegate.lock();
  }
  void setCreateCourseDelegate(const std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> &delegate) {
    m_createCourseDelegate = delegate;
  }

  // The context of the courses shown; a new one installs a new course data source.
  void setMoc(const NSManagedObjectContextPtr &moc);
  // After a new subscription: the first course comes into sight (0.1 s later).
  void scrollToTop();
  bool canDisplayNotepad() const { return m_canDisplayNotepad; }
  void setCanDisplayNotepad(bool canDisplay);
  // The shelf tells whether it is empty: the edit item and the view switch follow.
  void setEmptyBookshelfToolbarButtonState(bool enabled);
  void enrollInACourse();

  // The cover cache, and its operations forwarded.
  const std::shared_ptr<QVImageCache> &imageCache() const { return m_imageCache; }
  void setImageCache(const std::shared_ptr<QVImageCache> &cache) { m_imageCache = cache; }
  const EDCourseCoverCachePtr &coverCache() const { return m_coverCache; }
  UIImagePtr imageForKey(const QString &key) const;
  void addToImageCache(const UIImagePtr &image, const QString &key);
  void removeCachedShelfImagesForCourse(const std::shared_ptr<EDBaseCourse> &course);
  void generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course, const UIImagePtr &cover,
                                             bool legacy);
  void setCoverArtImageForCourse(const UIImagePtr &image, const std::shared_ptr<EDBaseCourse> &course);
  void fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course);
  UIImagePtr coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course);

  void didReceiveMemoryWarning() override;

protected:
  EDLibraryViewControllerPtr self() { return std::static_pointer_cast<EDLibraryViewController>(shared_from_this()); }

private:
  std::weak_ptr<EDLibraryViewControllerDelegate> m_delegate;
  std::weak_ptr<EDCourseEnrollmentAndCreationDelegate> m_createCourseDelegate;
  bool m_canDisplayNotepad = false;
  EDCourseCoverCachePtr m_coverCache;
  std::shared_ptr<QVImageCache> m_imageCache;
  NSManagedObjectContextPtr m_moc;
};
