#include "PageTree.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Deeper values than this are not followed: no sound file nests its dictionaries so.
constexpr int kMaximumNesting = 64;
// An object stream inflated beyond this is not read.
constexpr qsizetype kMaximumInflated = qsizetype(64) << 20;

bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Value {
  enum Kind { Null, Number, Name, Reference, Array, Dictionary, Other } kind = Null;
  qint64 number = 0; // a number's integer part, a reference's object number
  QByteArray name;
  std::vector<Value> items;                          // an array's
  // A dictionary's, side by side: a pair holding a Value would need Value complete here.
  std::vector<QByteArray> keys;
  std::vector<Value> values;

  const Value *operator[](QByteArrayView key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

// Reads one object's value at a position of a buffer.
class Reader {
public:
  Reader(QByteArrayView data, qsizetype at) : m_data(data), m_at(at) {}
  qsizetype position() const { return m_at; }

  void skipWhite() {
    while (m_at < m_data.size()) {
      const char c = m_data[m_at];
      if (isWhite(c)) {
        ++m_at;
      } else if (c == '%') {
        while (m_at < m_data.size() && m_data[m_at] != '\n' && m_data[m_at] != '\r')
          ++m_at;
      } else {
        break;
      }
    }
  }

  // False for what is no value (or nests too deep).
  bool read(Value &value, int depth = 0) {
    if (depth > kMaximumNesting) return false;
    skipWhite();
    if (m_at >= m_data.size()) return false;
    const char c = m_data[m_at];
    if (c == '/') {
      value.kind = Value::Name;
      value.name = readName();
      return true;
    }
    if (c == '[') {
      ++m_at;
      value.kind = Value::Array;
      for (;;) {
        skipWhite();
        if (m_at >= m_data.size()) return false;
        if (m_data[m_at] == ']') {
          ++m_at;
          return true;
        }
        Value item;
        if (!read(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
      }
    }
    if (c == '<' && m_at + 1 < m_data.size() && m_data[m_at + 1] == '<') {
      m_at += 2;
      value.kind = Value::Dictionary;
      for (;;) {
        skipWhite();
        if (m_at + 1 < m_data.size() && m_data[m_at] == '>' && m_data[m_at + 1] == '>') {
          m_at += 2;
          return true;
        }
        if (m_at >= m_data.size() || m_data[m_at] != '/') return false;
        QByteArray key = readName();
        Value entry;
        if (!read(entry, depth + 1)) return false;
        value.keys.push_back(std::move(key));
        value.values.push_back(std::move(entry));
      }
    }
    if (c == '<') {
      const qsizetype end = m_data.indexOf('>', m_at);
      if (end < 0) return false;
      m_at = end + 1;
      value.kind = Value::Other;
      return true;
    }
    if (c == '(') return readString(value);
    if (isDigit(c) || c == '-' || c == '+' || c == '.') return readNumberOrReference(value);
    // A keyword: true, false, null or one of no meaning here.
    const qsizetype start = m_at;
    while (m_at < m_data.size() && !isWhite(m_data[m_at]) && !isDelimiter(m_data[m_at]))
      ++m_at;
    if (m_at == start) return false;
    value.kind = m_data.sliced(start, m_at - start) == "null" ? Value::Null : Value::Other;
    return true;
  }

  // Whether the next word is `word` (then read past it).
  bool keyword(QByteArrayView word) {
    skipWhite();
    if (m_data.sliced(m_at).startsWith(word) &&
        (m_at + word.size() >= m_data.size() || isWhite(m_data[m_at + word.size()]) ||
         isDelimiter(m_data[m_at + word.size()]))) {
      m_at += word.size();
      return true;
    }
    return false;
  }

  // A run of digits (an object's number in a header); -1 when there is none.
  qint64 integer() {
    skipWhite();
    qint64 n = 0;
    const qsizetype start = m_at;
    while (m_at < m_data.size() && isDigit(m_data[m_at]) && m_at - start < 12)
      n = n * 10 + (m_data[m_at++] - '0');
    return m_at == start ? -1 : n;
  }

private:
  QByteArray readName() {
    const qsizetype start = ++m_at;
    while (m_at < m_data.size() && !isWhite(m_data[m_at]) && !isDelimiter(m_data[m_at]))
      ++m_at;
    return m_data.sliced(start, m_at - start).toByteArray();
  }

  bool readString(Value &value) {
    int open = 0;
    while (m_at < m_data.size()) {
      const char c = m_data[m_at++];
      if (c == '\\') {
        ++m_at;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        value.kind = Value::Other;
        return true;
      }
    }
    return false;
  }

  bool readNumberOrReference(Value &value) {
    const qsizetype start = m_at;
    value.kind = Value::Number;
    value.number = readNumber();
    if (m_at == start) return false;
    // "N G R" is a reference.
    const qsizetype after = m_at;
    const bool whole = m_data.sliced(start, after - start).indexOf('.') < 0 && m_data[start] != '-';
    if (whole) {
      const qint64 generation = integer();
      if (generation >= 0 && keyword("R")) {
        value.kind = Value::Reference;
        return true;
      }
    }
    m_at = after;
    return true;
  }

  qint64 readNumber() {
    qint64 n = 0;
    bool negative = false;
    if (m_at < m_data.size() && (m_data[m_at] == '-' || m_data[m_at] == '+')) negative = m_data[m_at++] == '-';
    int digits = 0;
    while (m_at < m_data.size() && (isDigit(m_data[m_at]) || m_data[m_at] == '.')) {
      if (m_data[m_at] != '.' && digits < 15) n = n * 10 + (m_data[m_at] - '0'), ++digits;
      ++m_at;
    }
    return negative ? -n : n;
  }

  QByteArrayView m_data;
  qsizetype m_at;
};

// zlib's inflate of a stream's data, bounded; empty when it is not such data.
QByteArray inflated(QByteArrayView data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  QByteArray out;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = uInt(std::min<qsizetype>(data.size(), std::numeric_limits<uInt>::max()));
  int status = Z_OK;
  while (status == Z_OK) {
    if (out.size() >= kMaximumInflated) break;
    const qsizetype before = out.size();
    out.resize(before + 65536);
    z.next_out = reinterpret_cast<Bytef *>(out.data() + before);
    z.avail_out = 65536;
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(before + 65536 - qsizetype(z.avail_out));
  }
  inflateEnd(&z);
  return status == Z_STREAM_END || status == Z_BUF_ERROR ? out : QByteArray();
}

struct Definition {
  qsizetype order = -1; // where in the file it was made: later ones replace earlier ones
  int stream = -1;      // the object stream holding it, or -1 for the file itself
  qsizetype at = 0;     // where its value starts (in the file, or the inflated stream)
};

class Tree {
public:
  explicit Tree(QByteArrayView file) : m_file(file) {}

  PageTreeVerdict check() {
    scan();
    for (size_t i = 0; i < m_streams.size(); ++i)
      indexStream(int(i));
    if (m_root < 0) return PageTreeVerdict::Unknown;
    Value catalog;
    if (!resolve(m_root, catalog) || catalog.kind != Value::Dictionary) return PageTreeVerdict::Unknown;
    const Value *pages = catalog["Pages"];
    if (!pages || pages->kind != Value::Reference) return PageTreeVerdict::Unknown;
    return walk(pages->number);
  }

private:
  // Every "N G obj" outside stream data, and the trailers' root.
  void scan() {
    const qsizetype n = m_file.size();
    qsizetype at = 0;
    // The next of each keyword, found again only once passed: one look through the file in all.
    qsizetype obj = -2, trailer = -2;
    const auto next = [&](qsizetype &found, QByteArrayView word) {
      if (found != -1 && found < at) found = m_file.indexOf(word, at);
    };
    while (at < n) {
      next(obj, "obj");
      next(trailer, "trailer");
      if (trailer >= 0 && (obj < 0 || trailer < obj)) {
        Reader r(m_file, trailer + 7);
        Value dict;
        if (r.read(dict) && dict.kind == Value::Dictionary) noteRoot(dict);
        at = trailer + 7;
        continue;
      }
      if (obj < 0) break;
      at = obj + 3;
      const qsizetype start = objectNumberBefore(obj);
      if (start < 0) continue;
      Reader number(m_file, start);
      const qint64 id = number.integer();
      Reader r(m_file, obj + 3);
      const qsizetype valueAt = r.position();
      Value value;
      if (!r.read(value)) continue;
      m_definitions[id] = {start, -1, valueAt};
      at = r.position();
      if (value.kind != Value::Dictionary || !r.keyword("stream")) continue;
      // The data of a stream is skipped, by its length when it is given directly.
      qsizetype data = r.position();
      if (data < n && m_file[data] == '\r') ++data;
      if (data < n && m_file[data] == '\n') ++data;
      const Value *length = value["Length"];
      qsizetype end = -1;
      if (length && length->kind == Value::Number && length->number >= 0 && data + length->number <= n) {
        end = data + qsizetype(length->number);
        Reader after(m_file, end);
        if (!after.keyword("endstream")) end = -1;
      }
      if (end < 0) end = m_file.indexOf("endstream", data);
      if (end < 0) end = n;
      const Value *type = value["Type"];
      if (type && type->kind == Value::Name) {
        if (type->name == "ObjStm") m_streams.push_back({start, value, m_file.sliced(data, end - data), {}});
        if (type->name == "XRef") noteRoot(value);
      }
      at = end;
    }
  }

  // The start of "N G" before an "obj" keyword, or -1 when it does not stand there.
  qsizetype objectNumberBefore(qsizetype obj) const {
    qsizetype at = obj;
    const auto digitsBack = [&] {
      const qsizetype end = at;
      while (at > 0 && isDigit(m_file[at - 1]))
        --at;
      return at < end;
    };
    const auto whiteBack = [&] {
      const qsizetype end = at;
      while (at > 0 && isWhite(m_file[at - 1]))
        --at;
      return at < end;
    };
    if (!whiteBack() || !digitsBack() || !whiteBack() || !digitsBack()) return -1;
    if (at > 0 && !isWhite(m_file[at - 1]) && !isDelimiter(m_file[at - 1])) return -1;
    return at;
  }

  void noteRoot(const Value &dict) {
    const Value *root = dict["Root"];
    if (root && root->kind == Value::Reference) m_root = root->number;
  }

  struct Stream {
    qsizetype order;
    Value dict;
    QByteArrayView raw;
    QByteArray data; // inflated
  };

  // The objects a compressed object stream holds, as made where the stream stands.
  void indexStream(int index) {
    Stream &stream = m_streams[size_t(index)];
    const Value *filter = stream.dict["Filter"];
    const bool flate = filter && filter->kind == Value::Name && filter->name == "FlateDecode";
    if (!flate || stream.dict["DecodeParms"]) return;
    stream.data = inflated(stream.raw);
    const Value *count = stream.dict["N"], *first = stream.dict["First"];
    if (!count || !first || count->kind != Value::Number || first->kind != Value::Number) return;
    if (first->number < 0 || first->number > stream.data.size()) return;
    Reader header(stream.data, 0);
    for (qint64 i = 0; i < count->number; ++i) {
      const qint64 id = header.integer(), offset = header.integer();
      if (id < 0 || offset < 0 || first->number + offset > stream.data.size()) return;
      Definition &d = m_definitions[id];
      if (d.order <= stream.order) d = {stream.order, index, qsizetype(first->number + offset)};
    }
  }

  bool resolve(qint64 id, Value &value) const {
    const auto it = m_definitions.constFind(id);
    if (it == m_definitions.cend()) return false;
    const QByteArrayView data = it->stream < 0 ? m_file : QByteArrayView(m_streams[size_t(it->stream)].data);
    Reader r(data, it->at);
    return r.read(value);
  }

  PageTreeVerdict walk(qint64 rootPages) {
    QSet<qint64> reached{rootPages};
    std::vector<qint64> pending{rootPages};
    bool followed = true;
    while (!pending.empty()) {
      const qint64 id = pending.back();
      pending.pop_back();
      Value node;
      if (!resolve(id, node) || node.kind != Value::Dictionary) {
        followed = false;
        continue;
      }
      const Value *kids = node["Kids"];
      Value array;
      if (kids && kids->kind == Value::Reference) {
        if (!resolve(kids->number, array)) {
          followed = false;
          continue;
        }
        kids = &array;
      }
      if (!kids) continue; // a page
      if (kids->kind != Value::Array) {
        followed = false;
        continue;
      }
      for (const Value &kid : kids->items) {
        if (kid.kind != Value::Reference) continue;
        if (reached.contains(kid.number)) return PageTreeVerdict::Malformed;
        reached.insert(kid.number);
        pending.push_back(kid.number);
      }
    }
    return followed ? PageTreeVerdict::Sound : PageTreeVerdict::Unknown;
  }

  QByteArrayView m_file;
  QHash<qint64, Definition> m_definitions;
  std::vector<Stream> m_streams;
  qint64 m_root = -1;
};

} // namespace

PageTreeVerdict checkPageTree(QByteArrayView file) { return Tree(file).check(); }
