#pragma once
// What is remembered across launches about the teacher side: whether the store account is a
// teacher, which store account (hashed) the stored session belongs to, and the session token
// itself (in the credential store). The token is handed out only to the account that signed in.

#include "Foundation/NSNotificationCenter.h"

#include <QString>
#include <QVariant>

inline const QString kLMRDefaultsAccountIsTeacherKey = QStringLiteral("defaults_account_is_teacher");
inline const QString kLMRDefaultsTeacherAccountIdKey = QStringLiteral("defaults_teacher_account_id");
inline const QString IS_TEACHER_CHANGED_NOTIFICATION = QStringLiteral("IS_TEACHER_CHANGED_NOTIFICATION");
inline const QString IS_TEACHER_CHANGED_NOTIFICATION_DATA = QStringLiteral("IS_TEACHER_CHANGED_NOTIFICATION_DATA");

class LMRDefaultsTeacherStatus {
public:
  LMRDefaultsTeacherStatus() = delete;

  // The sender of IS_TEACHER_CHANGED_NOTIFICATION (the class, not an instance).
  static NSNotificationObject classObject();

  // Stores the flag; a change is announced synchronously on the caller's thread.
  static void setTeacher(bool teacher);
  static bool isTeacher();
  static void registerForIsTeacherUpdated(const void *observer, NSNotificationCallback action);

  // Stores the hash of the trimmed id; an id that is missing, null or only blanks stores "".
  static void setAccountID(const QVariant &accountID);
  // The stored hash; null when nothing was ever stored.
  static QString accountID();

  // An empty token stores "". False (logged) when the token could not be stored.
  [[nodiscard]] static bool setQxAuthToken(const QString &token);
  // The stored token while the active store account is the one that signed in; null otherwise or
  // when none (or "") is stored.
  static QString qxAuthToken();

  // SHA-256 of the text's ASCII bytes as 64 lower-case hex digits; null for text that is not ASCII.
  static QString hashedString(const QString &text);
  static bool isSavedAccountEqualToAccountId(const QString &accountID);
  // Whether the active store account is the one the stored teacher state belongs to.
  static bool isSameTeacherAsBefore();
};
