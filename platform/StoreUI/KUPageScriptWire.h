#pragma once
// What the application and its page script helper (tools/lumora-pagescript) say to each other: frames
// of a 4-byte length (native order: both ends run on this machine) and that many bytes. A frame that
// starts with '{' is one JSON object (the requests "click" and "evaluate", the helper's reports); the
// rest are binary, a kind byte and then values, each led by a tag byte: a page's load, its calls to
// the interface (thousands a page) and their answers, and the application's reads of page objects.
// Header only: the helper links no part of the platform.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <optional>

namespace KUPageScriptWire {

// Kinds of binary frames.
constexpr char kLoad = 'L';      // application: limit, budget, methods, keys, elements, title, scripts
constexpr char kCall = 'C';      // helper: method, argument count, arguments
constexpr char kReturn = 'R';    // application: the call's answer
constexpr char kReadKey = 'K';   // application: handle, key
constexpr char kReadIndex = 'I'; // application: handle, index
constexpr char kValue = 'V';     // helper: the value read

// Tags of values. Both ways: undefined, booleans, numbers, strings. From the helper: the page's
// elements by index, other objects by handle, arrays and plain objects copied. From the
// application: lists, maps, read-only dictionaries, script objects of a class.
constexpr char kUndefined = 'u', kFalse = 'f', kTrue = 't', kNumber = 'n', kString = 's';
constexpr char kElement = 'e', kHandle = 'h', kArray = 'a', kObject = 'o';
constexpr char kList = 'l', kMap = 'm', kDictionary = 'd', kScriptObject = 'c';

constexpr qsizetype kLengthBytes = 4;

class Writer {
public:
  explicit Writer(char kind) {
    m_bytes.reserve(256);
    m_bytes.resize(kLengthBytes);
    m_bytes.append(kind);
  }
  void tag(char t) { m_bytes.append(t); }
  void count(quint32 n) { m_bytes.append(reinterpret_cast<const char *>(&n), sizeof n); }
  void number(double d) {
    m_bytes.append(kNumber);
    m_bytes.append(reinterpret_cast<const char *>(&d), sizeof d);
  }
  void text(QStringView s) {
    count(quint32(s.size()));
    m_bytes.append(reinterpret_cast<const char *>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
  }
  void string(QStringView s) {
    m_bytes.append(kString);
    text(s);
  }
  void boolean(bool b) { m_bytes.append(b ? kTrue : kFalse); }
  // Where the frame stands, to go back to when a value started here cannot be finished.
  qsizetype mark() const { return m_bytes.size(); }
  void rewind(qsizetype mark) { m_bytes.truncate(mark); }
  // A count written before its items are known: patched once they are.
  qsizetype placeCount() {
    const qsizetype at = m_bytes.size();
    count(0);
    return at;
  }
  void patchCount(qsizetype at, quint32 n) { std::memcpy(m_bytes.data() + at, &n, sizeof n); }
  // The frame, its length filled in.
  const QByteArray &frame() {
    const quint32 length = quint32(m_bytes.size() - kLengthBytes);
    std::memcpy(m_bytes.data(), &length, sizeof length);
    return m_bytes;
  }

private:
  QByteArray m_bytes;
};

// Reads one binary frame's bytes after its kind. Reading past the end, or a length the frame cannot
// hold, fails: every later read gives nothing, and ok() says so.
class Reader {
public:
  explicit Reader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}
  bool ok() const { return m_ok; }
  bool atEnd() const { return m_at == m_end; }
  char tag() {
    if (!take(1)) return 0;
    return m_at[-1];
  }
  quint32 count() {
    quint32 n = 0;
    if (take(sizeof n)) std::memcpy(&n, m_at - sizeof n, sizeof n);
    return n;
  }
  // A count of items that each take at least `least` bytes: more than the frame holds fails.
  quint32 countOf(qsizetype least) {
    const quint32 n = count();
    if (m_ok && qsizetype(n) > (m_end - m_at) / std::max<qsizetype>(least, 1)) m_ok = false;
    return m_ok ? n : 0;
  }
  double number() {
    double d = 0;
    if (take(sizeof d)) std::memcpy(&d, m_at - sizeof d, sizeof d);
    return d;
  }
  QString text() { return textOf(textBytes()); }
  // A text's UTF-16 bytes where they stand in the frame (not aligned): for what needs no QString.
  QByteArrayView textBytes() {
    const quint32 n = countOf(qsizetype(sizeof(char16_t)));
    const qsizetype bytes = qsizetype(n) * qsizetype(sizeof(char16_t));
    if (!take(bytes)) return {};
    return QByteArrayView(m_at - bytes, bytes);
  }
  static QString textOf(QByteArrayView bytes) {
    QString s(bytes.size() / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    if (!s.isEmpty()) std::memcpy(s.data(), bytes.data(), std::size_t(s.size()) * sizeof(char16_t));
    return s;
  }
  void fail() { m_ok = false; }

private:
  bool take(qsizetype n) {
    if (!m_ok || n < 0 || m_end - m_at < n) {
      m_ok = false;
      return false;
    }
    m_at += n;
    return true;
  }
  const char *m_at;
  const char *m_end;
  bool m_ok = true;
};

// Takes the first whole frame's bytes out of `buffer`; nothing while it is incomplete. A frame
// longer than `maximum` sets `tooLong`.
inline std::optional<QByteArray> takeFrame(QByteArray &buffer, qsizetype maximum, bool *tooLong) {
  *tooLong = false;
  if (buffer.size() < kLengthBytes) return std::nullopt;
  quint32 length = 0;
  std::memcpy(&length, buffer.constData(), sizeof length);
  if (qsizetype(length) > maximum) {
    *tooLong = true;
    return std::nullopt;
  }
  if (buffer.size() - kLengthBytes < qsizetype(length)) return std::nullopt;
  QByteArray frame = buffer.mid(kLengthBytes, qsizetype(length));
  buffer.remove(0, kLengthBytes + qsizetype(length));
  return frame;
}

// A JSON frame.
inline QByteArray jsonFrame(const QByteArray &json) {
  QByteArray frame(kLengthBytes, Qt::Uninitialized);
  const quint32 length = quint32(json.size());
  std::memcpy(frame.data(), &length, sizeof length);
  return frame + json;
}

inline bool isJson(const QByteArray &frame) { return !frame.isEmpty() && frame.front() == '{'; }

} // namespace KUPageScriptWire
