// URLs handed over by other applications: store links (an enrolment code or a store page), player
// links naming a media-library item, and documents a signed-in teacher can upload.

#include "Shell/Root/EDRootViewController.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterialAV.h"
#include "Network/EDStoreBagController.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQXSession.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "Shell/Controllers/EDModalNavigationViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kEDRootEnrollCodePatternKey = QStringLiteral("ostrane-enroll-extract-code-pattern");
constexpr double kEDRootUploadAfterPlayerDelay = 0.5;

QString EDRootURLs_inboxDirectory() { return NSHomeDirectory() + QStringLiteral("/Documents/Inbox/"); }

// Whether the path lies inside the inbox once links and ".." are resolved (the inbox itself is not
// inside it).
bool EDRootURLs_isInsideInbox(const QString &path) {
  const QString inbox = QFileInfo(EDRootURLs_inboxDirectory()).canonicalFilePath();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return !inbox.isEmpty() && !canonical.isEmpty() && canonical.startsWith(inbox + QLatin1Char('/'));
}

// Removes a handed-over file, only from the inbox the platform put it in.
void EDRootURLs_removeHandedOverFile(const QString &path) {
  if (path.isEmpty() || !EDRootURLs_isInsideInbox(path)) return;
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->removeItemAtPath(path, &error) && error)
    NSLog(QStringLiteral("Open in: cannot remove %@: %@"), QFileInfo(path).fileName(), error->localizedDescription());
}

void EDRootURLs_showMessage(const QString &key) {
  auto alert = std::make_shared<UIAlertView>(QString(), NSLocalizedString(key), std::weak_ptr<UIAlertViewDelegate>(),
                                             NSLocalizedString(QStringLiteral("OK")));
  alert->show();
}

// The enrolment code of a store link: capture group 2 of the bag's pattern over the whole link.
QString EDRootURLs_enrollCode(const NSURL &url) {
  const QString pattern = EDStoreBagController::sharedInstance()
                              ? EDStoreBagController::sharedInstance()->cachedValueForKey(kEDRootEnrollCodePatternKey).toString()
                              : QString();
  if (pattern.isEmpty()) return {};
  const QRegularExpression expression(pattern);
  if (!expression.isValid()) {
    QV::logRecursively(NSError::errorWithDomain(
        QStringLiteral("NSCocoaErrorDomain"), 2048,
        {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The enrolment pattern does not compile: %1")
                                                        .arg(expression.errorString())}}));
    return {};
  }
  const QRegularExpressionMatch match = expression.match(url.absoluteString());
  if (!match.hasMatch() || expression.captureCount() < 2 || match.capturedStart(2) < 0) return {};
  return match.captured(2);
}

// The store page of a link: the web scheme, and a last path component cut before its first "&"
// (unless it names a grouping page).
NSURL EDRootURLs_storePage(const NSURL &url) {
  QUrl web = url.toQUrl();
  web.setScheme(platform::webSchemeForStoreScheme(url.scheme()));
  const QString path = web.path(QUrl::FullyEncoded);
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const QString last = path.mid(slash + 1);
  if (!last.isEmpty() && !last.startsWith(QLatin1String("viewGrouping")) && last.contains(QLatin1Char('&')))
    web.setPath(path.left(slash + 1) + last.left(last.indexOf(QLatin1Char('&'))), QUrl::TolerantMode);
  return NSURL::URLWithString(web.toString(QUrl::FullyEncoded));
}

} // namespace

bool EDRootViewController::handleURL(const NSURL &url) { return handleURLSourceApplication(url, QString()); }

bool EDRootViewController::handleURLSourceApplication(const NSURL &url, const QString &sourceApplication) {
  if (url.isNil()) return false;
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("cvms-lumora") || scheme == QLatin1String("cvms-lumoras")) {
    const QString code = EDRootURLs_enrollCode(url);
    if (!code.isNull()) {
      EDCourseLibrary::sharedInstance()->enrollCourseWithCode(code);
      presentLibrary(true);
      return true;
    }
    studyViewController()->presentStoreWithURL(EDRootURLs_storePage(url));
    return true;
  }
  if (url.host().endsWith(QLatin1String("play"))) {
    showPlayerWithUrl(url);
    return false;
  }
  if (!url.isFileURL()) return false;

  m_openInFilePath = NSURL::fileURLWithPath(url.path());
  m_openInSourceBundleId = sourceApplication;
  if (LMRDefaultsTeacherStatus::isTeacher() && EDUtil::teacherFeaturesSupported()) {
    const auto session = LMRQXSession::sharedInstance();
    if (session && session->isLoggedInTeacher()) {
      if (isPlayingTeacherMode()) {
        popViewControllerAnimated(true);
        const std::weak_ptr<EDRootViewController> weak = self();
        const NSURL path = m_openInFilePath;
        const QString bundle = m_openInSourceBundleId;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, qint64(kEDRootUploadAfterPlayerDelay * NSEC_PER_SEC)),
                       dispatch_get_main_queue(), [weak, path, bundle] {
                         if (const auto root = weak.lock()) root->presentOpenInWithFilePathWithPreviousBundleID(path, bundle);
                       });
      } else {
        presentOpenInWithFilePathWithPreviousBundleID(m_openInFilePath, m_openInSourceBundleId);
      }
    }
    // Without a signed-in teacher the document waits for the teacher's course list.
    return true;
  }
  EDRootURLs_showMessage(QStringLiteral("OpenInStudentAlertBody"));
  EDRootURLs_removeHandedOverFile(m_openInFilePath.path());
  cleanUpInboxDirectory();
  return true;
}

void EDRootViewController::showPlayerWithUrl(const NSURL &url) {
  if (!url.host().endsWith(QLatin1String("play"))) return;
  std::optional<quint64> persistentID;
  for (const QString &item : url.query().split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(QLatin1Char('='));
    if (parts.size() != 2 || parts.first() != QLatin1String("pid")) continue;
    bool ok = false;
    const quint64 value = parts.last().toULongLong(&ok);
    if (ok) persistentID = value;
  }
  if (!persistentID) return;
  const auto library = EDCourseLibrary::sharedInstance();
  const auto context = library ? library->libraryMoc() : nullptr;
  if (!context) return;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterialAV::entityName);
  request->setPredicate(
      NSPredicate::predicateWithFormat(QStringLiteral("corvanePersistentID == %@"), QVariant::fromValue(*persistentID)));
  NSErrorPtr error;
  const auto found = context->executeFetchRequestOf<EDMaterialAV>(request, &error);
  if (error) QV::logRecursively(error);
  if (found.size() == 1) presentAV(found.front());
}

void EDRootViewController::liteCoursesLoaded() {
  if (!m_openInFilePath.isNil()) presentOpenInWithFilePathWithPreviousBundleID(m_openInFilePath, m_openInSourceBundleId);
}

void EDRootViewController::presentOpenInWithFilePathWithPreviousBundleID(const NSURL &fileURL,
                                                                         const QString &bundleID) {
  // An unreadable document fails for itself: no other entry of the inbox is taken in its place.
  // Only a regular file is opened: opening a pipe would wait for a writer that never comes.
  QFile file(fileURL.path());
  if (fileURL.isNil() || !QFileInfo(fileURL.path()).isFile() || !file.open(QIODevice::ReadOnly)) {
    cleanUpInboxDirectory();
    EDRootURLs_showMessage(QStringLiteral("Unable to add file."));
    EDRootURLs_removeHandedOverFile(fileURL.path());
    return;
  }
  file.close();
  const auto form = EDFileUploadMetadataViewController::make(fileURL);
  if (!form) {
    // Refused by the form (or no form at all): the document is not kept.
    cleanUpInboxDirectory();
    EDRootURLs_removeHandedOverFile(fileURL.path());
    return;
  }
  form->setEdgesForExtendedLayout(UIRectEdgeNone);
  form->setPreviousAppBundleIdentifier(bundleID);
  form->setIsOpenInMode(true);
  auto navigation = std::make_shared<EDModalNavigationViewController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (presentedViewController()) {
    cleanUpInboxDirectory();
    ED::alertViewWithSelectedIndexHandler(
        QString(), NSLocalizedString(QStringLiteral("You must complete or cancel the current task before uploading this material.")),
        NSLocalizedString(QStringLiteral("OK")), {})
        ->show();
    return;
  }
  const std::weak_ptr<EDRootViewController> weak = self();
  presentViewControllerAnimatedCompletion(navigation, true, [weak, fileURL] {
    EDRootURLs_removeHandedOverFile(fileURL.path());
    if (const auto root = weak.lock()) root->cleanUpInboxDirectory();
  });
}

void EDRootViewController::cleanUpInboxDirectory() {
  const QString inbox = EDRootURLs_inboxDirectory();
  const auto entries = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(inbox, nullptr);
  for (const QString &entry : entries.value_or(QStringList())) {
    const QString path = inbox + entry;
    if (!EDRootURLs_isInsideInbox(path)) continue;
    NSErrorPtr error;
    (void)NSFileManager::defaultManager()->removeItemAtPath(path, &error);
  }
  m_openInFilePath = NSURL();
  m_openInSourceBundleId.clear();
}
