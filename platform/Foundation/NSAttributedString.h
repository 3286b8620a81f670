#pragma once
// Attributed text read from a document. HTML is the one document type: it is imported as its text
// (blocks and line breaks as line feeds between lines, white space collapsed, entities decoded)
// with links (NSLinkAttributeName, an NSURL), a font per run whose name says bold and italic where
// the markup does (b, strong, i, em, font-weight, font-style), underline (u, text-decoration),
// strikethrough (s, del, line-through), text and background colours of style attributes, a yellow
// background behind marked text (mark), and list items of ul and ol as paragraphs starting "\t•\t"
// or "\tN.\t" whose paragraph style records the lists. Other markup keeps only its text. Nothing is
// loaded (no images, styles or entities from elsewhere) and no script runs.

#include "Foundation/NSError.h"
#include "UIKit/NSAttributedString.h"

#include <QByteArray>
#include <QVariantMap>

inline const QString NSLinkAttributeName = QStringLiteral("NSLink");
// The options key naming the document type, and its one value here.
inline const QString NSDocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
inline const QString NSHTMLTextDocumentType = QStringLiteral("NSHTML");
// The options key naming the bytes' encoding; NSUTF8StringEncoding (4) reads them as UTF-8.
inline const QString NSCharacterEncodingDocumentAttribute = QStringLiteral("CharacterEncoding");

// The document's attributed text, or null with the error (NSCocoaErrorDomain 259) for a document
// type other than HTML or bytes that do not read as HTML. The encoding comes from a byte-order mark
// or the document's own declaration, else UTF-8. `documentAttributes`, when given, receives the
// document type.
[[nodiscard]] NSAttributedStringPtr NSAttributedStringInitWithData(const QByteArray &data, const QVariantMap &options,
                                                                   QVariantMap *documentAttributes, NSErrorPtr *error);
