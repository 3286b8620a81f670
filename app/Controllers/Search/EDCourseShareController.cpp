#include "Controllers/Search/EDCourseShareController.h"

#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"
#include "Model/EDEnhancedCourse.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Runtime/QVRegisteredHook.h"
#include "Views/UIImage+QVAdditions.h"
#include "UIKit/UIActivity.h"

namespace {
QVRegisteredHook<EDCourseShareControllerPtr()> &EDCourseShareController_maker() {
  static QVRegisteredHook<EDCourseShareControllerPtr()> hook(
      QStringLiteral("Course share: no share controller registered; no share item is shown"));
  return hook;
}

NSURL urlFromString(const QString &text) { return text.isEmpty() ? NSURL() : NSURL::URLWithString(text); }
} // namespace

// MARK: - The sheet

UIViewControllerPtr EDShareController::activityViewController() {
  if (m_activityViewController) return m_activityViewController;
  const std::weak_ptr<EDActivityItemDataSource> source = std::static_pointer_cast<EDActivityItemDataSource>(
      std::static_pointer_cast<EDShareController>(shared_from_this()));
  m_items = {std::make_shared<EDActivityItem>(QMetaType::fromType<QString>(), source),
             std::make_shared<EDActivityItem>(QMetaType::fromType<UIImagePtr>(), source),
             std::make_shared<EDActivityItem>(QMetaType::fromType<NSURL>(), source)};
  m_activityViewController = std::make_shared<UIActivityViewController>(m_items);
  m_activityViewController->setExcludedActivityTypes(excludedActivityTypes());
  const std::weak_ptr<EDShareController> weak = weak_from_this();
  m_activityViewController->setCompletionHandler([weak](const QString &, bool) {
    if (const auto self = weak.lock()) self->m_activityViewController.reset();
  });
  return m_activityViewController;
}

QStringList EDShareController::excludedActivityTypes() const {
  return {UIActivityTypeAddToReadingList, UIActivityTypeAssignToContact, UIActivityTypePostToFlickr,
          UIActivityTypePostToVimeo, UIActivityTypeSaveToCameraRoll};
}

QString EDShareController::stringForActivityType(const QString &) { return {}; }
UIImagePtr EDShareController::imageForActivityType(const QString &) { return nullptr; }
NSURL EDShareController::urlForActivityType(const QString &) { return {}; }
QString EDShareController::subjectForActivityType(const QString &) { return {}; }
UIImagePtr EDShareController::thumbnailForActivityType(const QString &, CGSize) { return nullptr; }
UIMarkupTextPrintFormatterPtr EDShareController::printFormatter() { return nullptr; }

QVariant EDShareController::itemForActivityType(const EDActivityItemPtr &activityItem, const QString &activityType) {
  // Each item prints, whatever it holds otherwise.
  if (activityType == UIActivityTypePrint) {
    const auto formatter = printFormatter();
    return formatter ? QVariant::fromValue(formatter) : QVariant();
  }
  const QMetaType kind = activityItem->itemClass();
  if (kind == QMetaType::fromType<NSURL>()) {
    const NSURL url = urlForActivityType(activityType);
    return url.isNil() ? QVariant() : QVariant::fromValue(url);
  }
  if (kind == QMetaType::fromType<QString>()) {
    const QString text = stringForActivityType(activityType);
    return text.isNull() ? QVariant() : QVariant(text);
  }
  if (kind == QMetaType::fromType<UIImagePtr>()) {
    const UIImagePtr image = imageForActivityType(activityType);
    return image ? QVariant::fromValue(image) : QVariant();
  }
  return {};
}

QString EDShareController::subjectForActivityType(const EDActivityItemPtr &, const QString &activityType) {
  return subjectForActivityType(activityType);
}

UIImagePtr EDShareController::thumbnailForActivityTypeSuggestedSize(const EDActivityItemPtr &,
                                                                   const QString &activityType, CGSize suggestedSize) {
  return thumbnailForActivityType(activityType, suggestedSize);
}

// MARK: - A course

EDCourseShareControllerPtr EDCourseShareController::make() {
  const Maker maker = EDCourseShareController_maker().get();
  return maker ? maker() : nullptr;
}

void EDCourseShareController::setMaker(Maker maker) { EDCourseShareController_maker().set(std::move(maker)); }

void EDCourseShareController::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(course);
  if (enhanced == m_course.lock()) return;
  m_course = enhanced;
  if (enhanced && enhanced->tarvidID() != 0)
    EDTellAFriendHTMLGenerator::sharedInstance()->generateHTMLWithTarvidID(enhanced->tarvidID());
}

QString EDCourseShareController::courseShareURL() const {
  const auto c = course();
  return c ? c->socialURL() : QString();
}
QString EDCourseShareController::shareShortName() const { return course() ? course()->shortName() : QString(); }
QString EDCourseShareController::shareLongName() const { return course() ? course()->longName() : QString(); }
QString EDCourseShareController::shareInstitutionName() const {
  return course() ? course()->institutionName() : QString();
}
QString EDCourseShareController::sendwispURLText() const { return course() ? course()->storeURL() : QString(); }
quint64 EDCourseShareController::tellAFriendID() const { return course() ? course()->tarvidID() : 0; }

// MARK: - The texts

QString EDCourseTextShareController::shareTextWithFormat(const QString &formatKey) const {
  const QString url = courseShareURL();
  if (!url.isEmpty())
    return NSStringWithFormat(NSLocalizedString(formatKey), shareShortName(), shareInstitutionName(), url);
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Private_Course_Message_Body")), shareShortName(),
                            shareInstitutionName());
}

QString EDCourseTextShareController::chattleShareText() const {
  return shareTextWithFormat(QStringLiteral("Course_Message_Body"));
}
QString EDCourseTextShareController::sinaWeiboShareText() const {
  return shareTextWithFormat(QStringLiteral("Course_Sina_Weibo_Body"));
}
QString EDCourseTextShareController::pasteboardShareText() const { return chattleShareText(); }

QString EDCourseTextShareController::twitterShareText() const {
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Course_Tweet_Body")), shareShortName(),
                            shareInstitutionName());
}

QString EDCourseTextShareController::facebookShareText() const {
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Course_Facebook_Body")), shareShortName(),
                            shareInstitutionName());
}

QString EDCourseTextShareController::emailShareText() const {
  const quint64 id = tellAFriendID();
  const QString html = id ? EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(id) : QString();
  return html.isNull() ? pasteboardShareText() : html;
}

UIMarkupTextPrintFormatterPtr EDCourseTextShareController::printFormatter() {
  const quint64 id = tellAFriendID();
  const QString html = id ? EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(id) : QString();
  // Before the fetch the mail text is plain: as markup its "<" and "&" would be read as tags and
  // its lines run together.
  const QString markup = html.isNull()
                             ? pasteboardShareText().toHtmlEscaped().replace(u'\n', QLatin1String("<br>"))
                             : html;
  return std::make_shared<UIMarkupTextPrintFormatter>(markup);
}

QString EDCourseTextShareController::stringForActivityType(const QString &type) {
  if (type == UIActivityTypePostToFacebook) return facebookShareText();
  if (type == UIActivityTypePostToWeibo || type == UIActivityTypePostToTencentWeibo) return sinaWeiboShareText();
  if (type == UIActivityTypePostToTwitter) return twitterShareText();
  if (type == UIActivityTypeMessage) return chattleShareText();
  if (type == UIActivityTypeMail) return emailShareText();
  if (type == UIActivityTypeCopyToPasteboard) return pasteboardShareText();
  return {};
}

NSURL EDCourseTextShareController::urlForActivityType(const QString &type) {
  if (type == UIActivityTypePostToFacebook || type == UIActivityTypePostToTwitter) return urlFromString(courseShareURL());
  if (type == UIActivityTypeSendwisp) return urlFromString(sendwispURLText());
  return {};
}

QString EDCourseTextShareController::subjectForActivityType(const QString &type) {
  if (type != UIActivityTypeMail) return {};
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Email_Course_Subject")), shareLongName(),
                            shareInstitutionName());
}

UIImagePtr EDCourseShareController::thumbnailForActivityType(const QString &, CGSize suggestedSize) {
  const auto c = course();
  const auto library = EDLibraryViewController::sharedInstance();
  const UIImagePtr cover = c && library ? library->coverArtForCourse(c) : nullptr;
  return cover ? QV::imageWithSize(cover, suggestedSize) : nullptr;
}
