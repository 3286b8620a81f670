#include "Controllers/Library/EDLibraryViewController.h"

#include "Model/EDBaseCourse.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {
std::mutex EDLibraryViewController_lock;
std::weak_ptr<EDLibraryViewController> EDLibraryViewController_running;

// The shelf and the list come with the library screen frame; until then the calls that drive them
// say so once.
void EDLibraryViewController_withoutShelf(const char *call) {
  static std::once_flag told;
  std::call_once(told, [call] { NSLog("Library: no shelf or list yet; %@ changes nothing", QString::fromLatin1(call)); });
}
} // namespace

EDLibraryViewController::EDLibraryViewController(const QString &nibName, const std::shared_ptr<NSBundle> &bundle)
    : QVViewController(nibName, bundle) {
  // The one cover cache is made at start-up; a screen made first opens it.
  m_coverCache = EDCourseCoverCache::startUp();
  m_imageCache = m_coverCache->imageCache();
}

void EDLibraryViewController::initCommon() {
  QVViewController::initCommon();
  std::lock_guard lock(EDLibraryViewController_lock);
  EDLibraryViewController_running = self();
}

EDLibraryViewController::~EDLibraryViewController() = default;

EDLibraryViewControllerPtr EDLibraryViewController::sharedInstance() {
  std::lock_guard lock(EDLibraryViewController_lock);
  return EDLibraryViewController_running.lock();
}

void EDLibraryViewController::setMoc(const NSManagedObjectContextPtr &moc) {
  if (moc == m_moc) return;
  m_moc = moc;
}

void EDLibraryViewController::scrollToTop() { EDLibraryViewController_withoutShelf("scrollToTop"); }

void EDLibraryViewController::setCanDisplayNotepad(bool canDisplay) {
  m_canDisplayNotepad = canDisplay;
  EDLibraryViewController_withoutShelf("setCanDisplayNotepad:");
}

void EDLibraryViewController::setEmptyBookshelfToolbarButtonState(bool enabled) {
  (void)enabled;
  EDLibraryViewController_withoutShelf("setEmptyBookshelfToolbarButtonState:");
}

void EDLibraryViewController::enrollInACourse() {
  if (const auto delegate = createCourseDelegate()) delegate->enrollCourseWithCompletionHandler({});
}

UIImagePtr EDLibraryViewController::imageForKey(const QString &key) const { return m_coverCache->imageForKey(key); }

void EDLibraryViewController::addToImageCache(const UIImagePtr &image, const QString &key) {
  m_coverCache->addToImageCache(image, key);
}

void EDLibraryViewController::removeCachedShelfImagesForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (course) m_coverCache->removeCachedShelfImagesForCourse(course->courseID());
}

void EDLibraryViewController::generateCompositedCoverImageForCourse(const std::shared_ptr<EDBaseCourse> &course,
                                                                    const UIImagePtr &cover, bool legacy) {
  m_coverCache->generateCompositedCoverImageForCourse(course, cover, legacy);
}

void EDLibraryViewController::setCoverArtImageForCourse(const UIImagePtr &image,
                                                        const std::shared_ptr<EDBaseCourse> &course) {
  m_coverCache->setCoverArtImageForCourse(image, course);
}

void EDLibraryViewController::fetchAndSaveCoverArtImageForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  m_coverCache->fetchAndSaveCoverArtImageForCourse(course);
}

UIImagePtr EDLibraryViewController::coverArtForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  return m_coverCache->coverArtForCourse(course);
}

void EDLibraryViewController::didReceiveMemoryWarning() {
  m_coverCache->flushMemoryCache();
  QVViewController::didReceiveMemoryWarning();
}
