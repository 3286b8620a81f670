#pragma once
// Turns HTML into plain text by walking the markup as text: block tags become line breaks and four
// entities are decoded. Made for one text: the list state is not reset between calls.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QVHTMLStripper {
public:
  QVHTMLStripper() = default;

  // The plain text; null for null.
  QString stripHTMLString(const QString &html);
  // The text between "<body>" and "</body>", or the whole input when there is no such body.
  QString htmlBody(const QString &html) const;
  // What a tag contributes to the text, or nothing.
  std::optional<QString> replacementStringForTag(const QString &tag, bool isStartTag);

  // A new stripper with list handling on, over the document's body.
  static QString extractPlainTextBody(const QString &html);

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
