#pragma once
// Attributed text read from a document. HTML is the one document type: it is imported as its text
// (blocks and line breaks as line feeds between lines, white space collapsed) with links (NSLinkAttributeName,
// an NSURL) and a font per run (bold and italic where the markup says so). Nothing is loaded from
// the network and no script runs.

#include "Foundation/NSError.h"
#include "UIKit/NSAttributedString.h"

#include <QByteArray>
#include <QVariantMap>

inline const QString NSLinkAttributeName = QStringLiteral("NSLink");
// The options key naming the document type, and its one value here.
inline const QString NSDocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
inline const QString NSHTMLTextDocumentType = QStringLiteral("NSHTML");

// The document's attributed text, or null with the error (NSCocoaErrorDomain 259) for a document
// type other than HTML or bytes that do not read as HTML. The encoding comes from a byte-order mark
// or the document's own declaration, else UTF-8. `documentAttributes`, when given, receives the
// document type.
[[nodiscard]] NSAttributedStringPtr NSAttributedStringInitWithData(const QByteArray &data, const QVariantMap &options,
                                                                   QVariantMap *documentAttributes, NSErrorPtr *error);
