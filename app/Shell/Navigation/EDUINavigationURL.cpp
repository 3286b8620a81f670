#include "EDUINavigationURL.h"

#include "Categories/NSURL+QVAdditions.h"

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {
const QString kEDUINavigationURLPrefix = QStringLiteral("lmr-nav://");

EDUINavigationURLPtr EDUINavigationURL_with(const QString &courseID, const QString &key, const QString &value,
                                            bool add) {
  if (courseID.isEmpty()) return nullptr;
  QString text = kEDUINavigationURLPrefix + courseID;
  if (add) text += QLatin1Char('?') + key + QLatin1Char('=') + value;
  return std::make_shared<EDUINavigationURL>(text);
}
} // namespace

EDUINavigationURLPtr EDUINavigationURL::initWithString(const QString &string) {
  if (string.isEmpty()) return nullptr;
  return std::make_shared<EDUINavigationURL>(string);
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseID(const QString &courseID, bool isTeacher) {
  auto url = EDUINavigationURL_with(courseID, {}, {}, false);
  if (url && isTeacher) url->addValueParameter(QStringLiteral("YES"), QStringLiteral("isTeacher"));
  return url;
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDInfoID(const QString &courseID,
                                                                          const QString &infoID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("infoID"), infoID, !infoID.isNull());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDTopicID(const QString &courseID,
                                                                           const QString &topicID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("topicID"), topicID, !topicID.isEmpty());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDPostID(const QString &courseID,
                                                                          const QString &postID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("postID"), postID, !postID.isNull());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDNoteID(const QString &courseID,
                                                                          const QString &noteID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("noteID"), noteID, !noteID.isNull());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID(const QString &courseID,
                                                                              const QString &materialID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("materialID"), materialID, !materialID.isNull());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDAdminID(const QString &courseID,
                                                                           const QString &adminID) {
  return EDUINavigationURL_with(courseID, QStringLiteral("adminID"), adminID, !adminID.isNull());
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDOptions(const QString &courseID,
                                                                           const QString &options) {
  if (courseID.isEmpty()) return nullptr;
  QString text = kEDUINavigationURLPrefix + courseID;
  if (!options.isNull()) text += QLatin1Char('?') + options;
  return std::make_shared<EDUINavigationURL>(text);
}

EDUINavigationURLPtr EDUINavigationURL::uiNavigationURLWithCourseIDNotebookSectionOptions(const QString &courseID,
                                                                                          NSUInteger section,
                                                                                          const QString &options) {
  if (courseID.isEmpty()) return nullptr;
  static const char *const kSections[] = {"info", "posts", "materials", "notes", "admin", "students"};
  const QString tab = section < std::size(kSections) ? QString::fromLatin1(kSections[section]) : QString();
  QString text = kEDUINavigationURLPrefix + courseID + QStringLiteral("?tab=") + tab;
  if (!options.isNull()) text += QLatin1Char('&') + options;
  return std::make_shared<EDUINavigationURL>(text);
}

QString EDUINavigationURL::escapedQueryValue(const QString &value) {
  static const NSCharacterSet allowed = [] {
    NSCharacterSet set = NSCharacterSet::URLQueryAllowedCharacterSet();
    set.removeCharactersInString(QStringLiteral("&=+#"));
    return set;
  }();
  return NSString::stringByAddingPercentEncodingWithAllowedCharacters(value, allowed);
}

void EDUINavigationURL::setString(const QString &string) {
  if (string == m_string) return;
  m_string = string;
  m_dictionary.reset();
}

std::optional<QMap<QString, QString>> EDUINavigationURL::dictionaryRepresentation() const {
  if (m_dictionary) return m_dictionary;
  if (m_string.isEmpty() || !m_string.startsWith(kEDUINavigationURLPrefix)) return std::nullopt;
  const qsizetype question = m_string.indexOf(QLatin1Char('?'));
  const qsizetype prefix = kEDUINavigationURLPrefix.size();
  QMap<QString, QString> dictionary;
  dictionary.insert(QStringLiteral("courseID"),
                    question < 0 ? m_string.mid(prefix) : m_string.mid(prefix, question - prefix));
  if (question >= 0) {
    // Decoded, so that what addValueParameter escaped reads back as it was given.
    for (const QString &component : m_string.mid(question + 1).split(QLatin1Char('&'))) {
      const QStringList parts = component.split(QLatin1Char('='));
      if (parts.size() % 2 != 0) continue;
      for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        dictionary.insert(platform::percentDecode(parts[i]), platform::percentDecode(parts[i + 1]));
    }
  }
  m_dictionary = std::move(dictionary);
  return m_dictionary;
}

QString EDUINavigationURL::valueForParameter(const QString &key) const {
  const auto dictionary = dictionaryRepresentation();
  if (!dictionary) return {};
  const auto it = dictionary->constFind(key);
  return it == dictionary->constEnd() ? QString() : *it;
}

NSUInteger EDUINavigationURL::notebookTabIndex() const {
  const QString tab = valueForParameter(QStringLiteral("tab"));
  auto has = [this](const char *key) { return !valueForParameter(QLatin1String(key)).isNull(); };
  if (tab == QLatin1String("info") || has("infoID")) return 0;
  if (tab == QLatin1String("posts") || has("postID") || has("topicID")) return 1;
  if (tab == QLatin1String("notes") || has("noteID")) return 2;
  if (tab == QLatin1String("materials") || has("materialID")) return 3;
  return NSNotFound;
}

void EDUINavigationURL::addValueParameter(const QString &value, const QString &key) {
  if (value.isNull() || key.isNull() || m_string.isEmpty()) return;
  const NSURL url = NSURL::URLWithString(m_string);
  if (url.isNil()) return;
  const NSURL merged = QV::URLByAppendingQueryString(url, {{key, value}});
  if (merged.isNil()) return;
  m_string = merged.absoluteString();
  m_dictionary.reset();
  (void)dictionaryRepresentation();
}
