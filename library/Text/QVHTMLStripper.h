#pragma once
// Turns HTML into plain text by walking the markup as text: block-level tags become line breaks,
// inline ones add nothing, comments, scripts and style sheets go, and character references are
// decoded. Made for one text: the list state is not reset between calls.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QVHTMLStripper {
public:
  QVHTMLStripper() = default;

  // The plain text; null for null.
  QString stripHTMLString(const QString &html);
  // The text between the body's start tag (with or without attributes, in any letter case) and
  // its end, or the whole input when there is no body.
  QString htmlBody(const QString &html) const;
  // What a tag contributes to the text, or nothing.
  std::optional<QString> replacementStringForTag(const QString &tag, bool isStartTag);

  // A new stripper with list handling on, over the document's body.
  static QString extractPlainTextBody(const QString &html);
  // Elements whose boundaries separate words in plain text (any letter case).
  static bool isBlockElement(QStringView name);
  static bool isBlockElement(QLatin1String name);

  bool convertListItems() const { return m_convertListItems; }
  void setConvertListItems(bool on) { m_convertListItems = on; }
  const QStringList &enclosingListTags() const { return m_enclosingListTags; }
  void setEnclosingListTags(const QStringList &tags) { m_enclosingListTags = tags; }
  std::uint32_t orderedListItemCount() const { return m_orderedListItemCount; }
  void setOrderedListItemCount(std::uint32_t count) { m_orderedListItemCount = count; }

private:
  bool m_convertListItems = false;
  QStringList m_enclosingListTags;
  std::uint32_t m_orderedListItemCount = 0;
};
