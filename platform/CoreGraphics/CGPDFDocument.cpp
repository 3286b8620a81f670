#include "CGPDFDocument.h"

#include <QPainter>
#include <QtPdf/QPdfDocument>

namespace {
// Pages wider or taller than this many pixels are not drawn: the caller asks for a picture.
constexpr size_t kMaximumSide = 8192;
} // namespace

CGPDFDocument::CGPDFDocument(const QString &path) : m_path(path), m_document(std::make_unique<QPdfDocument>()) {
  // QtPdf tries the empty password first, as a reader does.
  const QPdfDocument::Error error = m_document->load(path);
  m_unlocked = error == QPdfDocument::Error::None;
  m_readable = m_unlocked || error == QPdfDocument::Error::IncorrectPassword;
}

CGPDFDocument::~CGPDFDocument() = default;

bool CGPDFDocument::unlockWithPassword(const QString &password) {
  if (m_unlocked) return true;
  if (!m_readable) return false;
  m_document->setPassword(password);
  m_unlocked = m_document->load(m_path) == QPdfDocument::Error::None;
  return m_unlocked;
}

size_t CGPDFDocument::numberOfPages() const { return m_unlocked ? size_t(std::max(0, m_document->pageCount())) : 0; }

CGSize CGPDFDocument::pageSize(size_t pageNumber) const {
  if (pageNumber < 1 || pageNumber > numberOfPages()) return CGSizeZero;
  const QSizeF points = m_document->pagePointSize(int(pageNumber - 1));
  return CGSizeMake(points.width(), points.height());
}

CGImageRef CGPDFDocument::createPageImage(size_t pageNumber, size_t width, size_t height) const {
  if (pageNumber < 1 || pageNumber > numberOfPages()) return nullptr;
  if (width == 0 || height == 0 || width > kMaximumSide || height > kMaximumSide) return nullptr;
  const QImage page = m_document->render(int(pageNumber - 1), QSize(int(width), int(height)));
  if (page.isNull()) return nullptr;
  // Drawn on white: pages leave what they do not paint transparent.
  QImage bitmap(page.size(), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, page);
  painter.end();
  return std::make_shared<CGImage>(std::move(bitmap));
}

CGPDFDocumentRef CGPDFDocumentCreateWithURL(const NSURL &url) {
  if (url.isNil() || !url.isFileURL()) return nullptr;
  auto document = std::make_shared<CGPDFDocument>(url.path());
  return document->isReadable() ? document : nullptr;
}
