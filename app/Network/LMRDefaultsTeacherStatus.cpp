#include "Network/LMRDefaultsTeacherStatus.h"

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDataDigest.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRQxAuthTokenStorage.h"

#include <mutex>

namespace {

struct LMRDefaultsTeacherStatusClass {};
const LMRDefaultsTeacherStatusClass g_class;

QString trimmedID(const QVariant &accountID) {
  if (NSNull::isNilOrNull(accountID)) return QString();
  return NSString::stringByTrimmingCharactersInSet(accountID.toString(),
                                                   NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

} // namespace

NSNotificationObject LMRDefaultsTeacherStatus::classObject() { return NSNotificationObject(&g_class); }

void LMRDefaultsTeacherStatus::setTeacher(bool teacher) {
  // Read and write as one step, so two callers cannot both see the change and announce it twice.
  static std::mutex lock;
  bool changed;
  {
    std::lock_guard hold(lock);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    changed = defaults->boolForKey(kLMRDefaultsAccountIsTeacherKey) != teacher;
    defaults->setBool(teacher, kLMRDefaultsAccountIsTeacherKey);
  }
  if (changed)
    NSNotificationCenter::defaultCenter()->postNotificationName(IS_TEACHER_CHANGED_NOTIFICATION, classObject(),
                                                                {{IS_TEACHER_CHANGED_NOTIFICATION_DATA, teacher}});
}

bool LMRDefaultsTeacherStatus::isTeacher() {
  return NSUserDefaults::standardUserDefaults()->boolForKey(kLMRDefaultsAccountIsTeacherKey);
}

void LMRDefaultsTeacherStatus::registerForIsTeacherUpdated(const void *observer, NSNotificationCallback action) {
  NSNotificationCenter::defaultCenter()->addObserver(observer, std::move(action), IS_TEACHER_CHANGED_NOTIFICATION,
                                                     classObject());
}

void LMRDefaultsTeacherStatus::setAccountID(const QVariant &accountID) {
  const QString trimmed = trimmedID(accountID);
  const QString hash = trimmed.isEmpty() ? QString() : hashedString(trimmed);
  NSUserDefaults::standardUserDefaults()->setObject(hash.isNull() ? QStringLiteral("") : hash,
                                                    kLMRDefaultsTeacherAccountIdKey);
}

QString LMRDefaultsTeacherStatus::accountID() {
  const QVariant stored = NSUserDefaults::standardUserDefaults()->objectForKey(kLMRDefaultsTeacherAccountIdKey);
  return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

bool LMRDefaultsTeacherStatus::setQxAuthToken(const QString &token) {
  return LMRQxAuthTokenStorage::setStoredToken(token.isNull() ? QStringLiteral("") : token);
}

QString LMRDefaultsTeacherStatus::qxAuthToken() {
  // Read first, so that a plain copy an earlier version left leaves the preferences whoever asks.
  const QString token = LMRQxAuthTokenStorage::storedToken();
  return isSameTeacherAsBefore() ? token : QString();
}

QString LMRDefaultsTeacherStatus::hashedString(const QString &text) {
  for (const QChar c : text)
    if (c.unicode() > 0x7F) return QString();
  return QString::fromLatin1(NSDataDigest::SHA256(text.toLatin1()).toHex());
}

bool LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(const QString &accountID) {
  const QString saved = LMRDefaultsTeacherStatus::accountID();
  // A cleared id ("") never matches, nor does an id that cannot be hashed.
  if (saved.isEmpty()) return false;
  const QString hash = hashedString(trimmedID(accountID));
  return !hash.isNull() && hash == saved;
}

bool LMRDefaultsTeacherStatus::isSameTeacherAsBefore() {
  return isSavedAccountEqualToAccountId(EDStoreAccountController::sharedInstance()->studentID());
}
