#pragma once
// PDF documents: opening a file, unlocking it, its pages with their shown size, and a page drawn
// into a bitmap of the caller's size, so that a huge page costs no more memory than the picture
// asked for. PDFs come from servers and other people: the engine that reads them runs in a helper
// process (lumora-pdf) with time and memory limits, killed at them, so a document that hangs or
// crashes it cannot take the application along. One helper is kept warm between documents; each
// request gets the whole limits. A file that stops the helper at its limits, crashes it or whose
// page tree reaches a node twice is remembered by its content (in the caches) and refused from
// then on without being tried again; a file's digest is kept while the file is unchanged. A
// helper killed from outside is tried once more; a second such end fails the request and says
// nothing about the file. A document may pass between threads, used by one at a time.

#include "CGGeometry.h"
#include "CGImage.h"

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>
#include <vector>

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
  // The file was stopped at the helper's limits or found malformed, now or on an earlier run:
  // nothing more is tried.
  bool isRefused() const { return m_refused; }
  bool unlockWithPassword(const QString &password);
  size_t numberOfPages() const;
  // Points of the page as shown: its crop box, sides swapped when the page is turned a quarter.
  CGSize pageSize(size_t pageNumber) const;
  // The page on white, scaled to fill width x height pixels; null without such a page or size.
  CGImageRef createPageImage(size_t pageNumber, size_t width, size_t height) const;

  // What one request to the helper may take before it is killed.
  struct Limits {
    int milliseconds = 20000;
    qint64 bytes = qint64(1) << 30; // address space
  };
  static Limits helperLimits();
  // For tests: tighter limits.
  static void setHelperLimits(const Limits &limits);
  // For tests and tools: the helper to run instead of the one beside the executable.
  static void setHelperPath(const QString &path);
  // The helper that runs: the one set, else the one beside the executable or this build's.
  static QString helperProgram();
  // For tests and benchmarks: how many helper processes this process has started.
  static int helperProcessesStarted();
  // A file's digest is kept while the file is unchanged, once it has gone this long unwritten
  // (100 ms: a coarse clock stamps two writes in one tick alike). Tests set 0; -1 restores it.
  static void setDigestSettleTimeForTesting(int milliseconds);

private:
  bool open(const QString &password);
  void refuse(const char *why) const;

  QString m_path;
  QByteArray m_digest; // of the content, naming it in the refused list
  QString m_password;
  std::vector<CGSize> m_pageSizes;
  bool m_readable = false;
  bool m_unlocked = false;
  mutable bool m_refused = false;
};

// Null when the URL is no readable file of a PDF; a document with a password that is not the empty
// one opens locked. `refused` (when given) tells whether it was null because the file was stopped
// at the helper's limits, now or before.
CGPDFDocumentRef CGPDFDocumentCreateWithURL(const NSURL &url, bool *refused = nullptr);

// A thumbnail's document in one request to the helper: the first page fitted inside side x side
// pixels (its aspect kept, at least one pixel a side) on white, and the page count. A file that
// cannot be read, or opens only with a password, gives no count and no image (`refused` as for
// CGPDFDocumentCreateWithURL); one that opens but whose first page cannot be drawn gives its count
// and no image.
struct CGPDFFirstPage {
  CGImageRef image;
  size_t pageCount = 0;
  bool refused = false;
};
CGPDFFirstPage CGPDFDocumentCreateFirstPageImage(const NSURL &url, size_t side);

inline bool CGPDFDocumentIsUnlocked(const CGPDFDocumentRef &document) { return document && document->isUnlocked(); }
inline bool CGPDFDocumentUnlockWithPassword(const CGPDFDocumentRef &document, const QString &password) {
  return document && document->unlockWithPassword(password);
}
// 0 for a locked document.
inline size_t CGPDFDocumentGetNumberOfPages(const CGPDFDocumentRef &document) {
  return document ? document->numberOfPages() : 0;
}

namespace platform {
// Whether a file with this content (its SHA-256 in lower-case hexadecimal) was refused before.
bool isRefusedPDFDigest(const QByteArray &digest);
// Whether the file's content was refused before (without opening it).
bool isRefusedPDFFile(const QString &path);
} // namespace platform
