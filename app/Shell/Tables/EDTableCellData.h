#pragma once
// What a list row shows, handed to the cell instead of a model object: a title, a detail text and
// a dictionary of further values the cell class knows how to read.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class EDTableCellData;
using EDTableCellDataPtr = std::shared_ptr<EDTableCellData>;
// The rows of a list. Implicitly shared: a copy of the list a table shows is the same array, a list
// built or changed since is another one.
using EDTableCellDataList = QList<EDTableCellDataPtr>;

class EDTableCellData {
public:
  EDTableCellData() = default;
  // initWithTitle:detailText:metadata:
  EDTableCellData(QString title, QString detailText, QVariantMap metadata)
      : m_title(std::move(title)), m_detailText(std::move(detailText)), m_metadata(std::move(metadata)) {}
  virtual ~EDTableCellData() = default;

  static EDTableCellDataPtr cellDataWithTitleDetailTextMetadata(const QString &title, const QString &detailText,
                                                                const QVariantMap &metadata) {
    return std::make_shared<EDTableCellData>(title, detailText, metadata);
  }

  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  const QString &detailText() const { return m_detailText; }
  void setDetailText(const QString &detailText) { m_detailText = detailText; }
  const QVariantMap &metadata() const { return m_metadata; }
  void setMetadata(const QVariantMap &metadata) { m_metadata = metadata; }

private:
  QString m_title;
  QString m_detailText;
  QVariantMap m_metadata;
};
