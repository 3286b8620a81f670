#pragma once
// PDF documents (over QtPdf): opening a file, unlocking it, its pages with their shown size, and a
// page drawn into a bitmap of the caller's size, so that a huge page costs no more memory than the
// picture asked for. A document belongs to the thread that opened it.

#include "CGGeometry.h"
#include "CGImage.h"

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class QPdfDocument;

class CGPDFDocument;
using CGPDFDocumentRef = std::shared_ptr<CGPDFDocument>;

class CGPDFDocument {
public:
  explicit CGPDFDocument(const QString &path);
  ~CGPDFDocument();
  CGPDFDocument(const CGPDFDocument &) = delete;
  CGPDFDocument &operator=(const CGPDFDocument &) = delete;

  bool isReadable() const { return m_readable; }
  bool isUnlocked() const { return m_unlocked; }
  bool unlockWithPassword(const QString &password);
  size_t numberOfPages() const;
  // Points of the page as shown: its crop box, sides swapped when the page is turned a quarter.
  CGSize pageSize(size_t pageNumber) const;
  // The page on white, scaled to fill width x height pixels; null without such a page or size.
  CGImageRef createPageImage(size_t pageNumber, size_t width, size_t height) const;

private:
  QString m_path;
  std::unique_ptr<QPdfDocument> m_document;
  bool m_readable = false;
  bool m_unlocked = false;
};

// Null when the URL is no readable file of a PDF; a document with a password that is not the empty
// one opens locked.
CGPDFDocumentRef CGPDFDocumentCreateWithURL(const NSURL &url);
inline bool CGPDFDocumentIsUnlocked(const CGPDFDocumentRef &document) { return document && document->isUnlocked(); }
inline bool CGPDFDocumentUnlockWithPassword(const CGPDFDocumentRef &document, const QString &password) {
  return document && document->unlockWithPassword(password);
}
// 0 for a locked document.
inline size_t CGPDFDocumentGetNumberOfPages(const CGPDFDocumentRef &document) {
  return document ? document->numberOfPages() : 0;
}
