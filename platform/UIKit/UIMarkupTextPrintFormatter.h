#pragma once
// A print job's content given as HTML. There is no printer on the device: printing renders the
// markup with the web view's document engine onto US Letter pages of a PDF. Pictures come only
// from data: URLs; the markup reaches no file and no network.

#include "Foundation/NSError.h"

#include <QMetaType>
#include <QString>

#include <memory>

class UIMarkupTextPrintFormatter {
public:
  explicit UIMarkupTextPrintFormatter(const QString &markupText = {}) : m_markupText(markupText) {}

  const QString &markupText() const { return m_markupText; }
  void setMarkupText(const QString &markupText) { m_markupText = markupText; }

  // The pages' printable area, in points, inside the one-inch margins.
  static constexpr double kPageWidth = 612, kPageHeight = 792, kMargin = 72;

  // Renders every page into `path`; false (and the error) when the file cannot be written.
  bool writePDFToPath(const QString &path, NSErrorPtr *error = nullptr) const;
  // Into a new file of the outbox the device's print service reads (Library/Outbox/); the path,
  // or null when nothing could be written.
  QString printToOutbox() const;

private:
  QString m_markupText;
};

using UIMarkupTextPrintFormatterPtr = std::shared_ptr<UIMarkupTextPrintFormatter>;
Q_DECLARE_METATYPE(UIMarkupTextPrintFormatterPtr)
