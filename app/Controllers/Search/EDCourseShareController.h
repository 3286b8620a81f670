#pragma once
// Sharing a course through the share sheet: the base EDShareController builds the sheet over three
// items (a string, an image and a URL) and answers each with what its subclass says per activity;
// EDCourseShareController says it for a student's course (texts with its store or social link, the
// tell-a-friend mail body once it is fetched, the cover as thumbnail). The sharing screens register
// the maker; until then make() logs once and answers nil, and the notebook pages show no share
// item.

#include "Shell/Controllers/EDActivityItem.h"

#include "UIKit/UIActivityViewController.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"
#include "UIKit/UIViewController.h"

#include <QStringList>

#include <functional>
#include <memory>

class EDBaseCourse;
class EDEnhancedCourse;
class EDCourseShareController;
using EDCourseShareControllerPtr = std::shared_ptr<EDCourseShareController>;

// A source of the share sheet (a course, or the notes of the Notes page).
class EDShareController : public EDActivityItemDataSource, public std::enable_shared_from_this<EDShareController> {
public:
  virtual ~EDShareController() = default;
  // The share sheet of what is shared now: made on first request, dropped when it completes or
  // is cancelled, so the next one reads exclusions and texts anew.
  virtual UIViewControllerPtr activityViewController();

  // What subclasses answer; the base excludes five types and answers nothing.
  virtual QStringList excludedActivityTypes() const;
  virtual QString stringForActivityType(const QString &activityType);
  virtual UIImagePtr imageForActivityType(const QString &activityType);
  virtual NSURL urlForActivityType(const QString &activityType);
  virtual QString subjectForActivityType(const QString &activityType);
  virtual UIImagePtr thumbnailForActivityType(const QString &activityType, CGSize suggestedSize);
  // What Print takes, asked anew by each item; the base prints nothing.
  virtual UIMarkupTextPrintFormatterPtr printFormatter();

  QVariant itemForActivityType(const EDActivityItemPtr &activityItem, const QString &activityType) override;
  QString subjectForActivityType(const EDActivityItemPtr &activityItem, const QString &activityType) override;
  UIImagePtr thumbnailForActivityTypeSuggestedSize(const EDActivityItemPtr &activityItem, const QString &activityType,
                                                   CGSize suggestedSize) override;

private:
  UIActivityViewControllerPtr m_activityViewController;
  std::vector<std::shared_ptr<UIActivityItemSource>> m_items;
};
using EDShareControllerPtr = std::shared_ptr<EDShareController>;

// The texts of a course per activity, for a student's course and a teacher's enrolment code alike:
// subclasses say the names, the link and the store item.
class EDCourseTextShareController : public EDShareController {
public:
  QString stringForActivityType(const QString &activityType) override;
  NSURL urlForActivityType(const QString &activityType) override;
  QString subjectForActivityType(const QString &activityType) override;
  using EDShareController::subjectForActivityType;
  // The mail text as markup.
  UIMarkupTextPrintFormatterPtr printFormatter() override;

  // The texts per service.
  virtual QString courseShareURL() const = 0;
  QString shareTextWithFormat(const QString &formatKey) const;
  QString emailShareText() const;
  QString chattleShareText() const;
  QString twitterShareText() const;
  QString facebookShareText() const;
  QString sinaWeiboShareText() const;
  QString pasteboardShareText() const;

protected:
  virtual QString shareShortName() const = 0;
  virtual QString shareLongName() const = 0;
  virtual QString shareInstitutionName() const = 0;
  // What the Sendwisp activity takes.
  virtual QString sendwispURLText() const = 0;
  // The store item of the tell-a-friend mail body (0: none).
  virtual quint64 tellAFriendID() const = 0;
};

class EDCourseShareController : public EDCourseTextShareController {
public:
  using Maker = std::function<EDCourseShareControllerPtr()>;
  // init.
  static EDCourseShareControllerPtr make();
  static void setMaker(Maker maker);

  // Kept weakly; a course with a store item starts its tell-a-friend fetch. The same course again
  // does nothing; a collection is no course to share.
  virtual void setCourse(const std::shared_ptr<EDBaseCourse> &course);
  std::shared_ptr<EDEnhancedCourse> course() const { return m_course.lock(); }

  UIImagePtr thumbnailForActivityType(const QString &activityType, CGSize suggestedSize) override;
  // The social link, else the store link.
  QString courseShareURL() const override;

protected:
  QString shareShortName() const override;
  QString shareLongName() const override;
  QString shareInstitutionName() const override;
  QString sendwispURLText() const override;
  quint64 tellAFriendID() const override;

private:
  std::weak_ptr<EDEnhancedCourse> m_course;
};
