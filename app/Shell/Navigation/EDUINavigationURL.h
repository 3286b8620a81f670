#pragma once
// A place in the user interface as text: "lmr-nav://" + course identifier, optionally "?" and a
// query of key=value pairs joined by "&" (tab, infoID, topicID, postID, noteID, materialID, ...).

#include "Foundation/NSObjCRuntime.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class EDUINavigationURL;
using EDUINavigationURLPtr = std::shared_ptr<EDUINavigationURL>;

// The format of the "filterDate" value (the calendar's selected day).
inline const QString kEDUINavigationURLFilterDateFormat = QStringLiteral("yyyyMMdd'T'HH:mm:ssZ");

class EDUINavigationURL {
public:
  explicit EDUINavigationURL(const QString &string) : m_string(string) {}

  // Null for an empty string; the prefix is not checked here.
  static EDUINavigationURLPtr initWithString(const QString &string);

  // Each builder answers null for an empty course identifier. A null (not empty) identifier or
  // option string leaves its pair out; identifiers and options are inserted as they are.
  static EDUINavigationURLPtr uiNavigationURLWithCourseID(const QString &courseID, bool isTeacher = false);
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDInfoID(const QString &courseID, const QString &infoID);
  // Only a topic identifier with a length adds its pair.
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDTopicID(const QString &courseID, const QString &topicID);
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDPostID(const QString &courseID, const QString &postID);
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDNoteID(const QString &courseID, const QString &noteID);
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDMaterialID(const QString &courseID, const QString &materialID);
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDAdminID(const QString &courseID, const QString &adminID);
  // `options`: a ready query of pairs joined by "&".
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDOptions(const QString &courseID, const QString &options);
  // The teacher workspace's sections: 0 info, 1 posts, 2 materials, 3 notes, 4 admin, 5 students;
  // any other an empty "tab".
  static EDUINavigationURLPtr uiNavigationURLWithCourseIDNotebookSectionOptions(const QString &courseID,
                                                                                NSUInteger section,
                                                                                const QString &options);

  // A value escaped for a hand-built query: "&", "=", "+", "#" and what a query cannot hold are
  // percent-encoded, so that dictionaryRepresentation reads the value back as given.
  static QString escapedQueryValue(const QString &value);

  const QString &string() const { return m_string; }
  void setString(const QString &string);

  // "courseID" and the query's pairs (decoded; a later key wins, a "courseID" pair replaces the
  // course); none when the text does not begin with "lmr-nav://".
  std::optional<QMap<QString, QString>> dictionaryRepresentation() const;
  QString courseID() const { return valueForParameter(QStringLiteral("courseID")); }
  // Null when absent.
  QString valueForParameter(const QString &key) const;
  // The student notebook's tab: 0 Info, 1 Posts, 2 Notes, 3 Materials, else NSNotFound.
  NSUInteger notebookTabIndex() const;
  // Adds or replaces one pair (escaped by the query codec); nothing for a null value or key, an
  // empty text or a text that is no URL.
  void addValueParameter(const QString &value, const QString &key);

  QString description() const { return m_string; }

private:
  QString m_string;
  mutable std::optional<QMap<QString, QString>> m_dictionary;
};
