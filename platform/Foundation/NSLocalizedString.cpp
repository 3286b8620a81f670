#include "NSLocalizedString.h"

#include "NSLocale.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QtDebug>

#include <mutex>

namespace {

class StringsParser {
public:
  explicit StringsParser(QString text) : m_text(std::move(text)) {}

  std::optional<QMap<QString, QString>> parse(QString *error) {
    QMap<QString, QString> table;
    while (skipBlank(), m_pos < m_text.size()) {
      const std::optional<QString> key = readToken();
      skipBlank();
      std::optional<QString> value = key;
      if (key && peek() == u'=') {
        ++m_pos;
        skipBlank();
        value = readToken();
        skipBlank();
      }
      if (!key || !value || peek() != u';') return fail(error);
      ++m_pos;
      table.insert(*key, *value);
    }
    if (m_broken) return fail(error);
    return table;
  }

private:
  QChar peek() const { return m_pos < m_text.size() ? m_text[m_pos] : QChar(); }

  std::nullopt_t fail(QString *error) const {
    if (error) *error = QStringLiteral("malformed entry at line %1").arg(m_text.left(m_pos).count(u'\n') + 1);
    return std::nullopt;
  }

  void skipBlank() {
    while (m_pos < m_text.size()) {
      if (m_text[m_pos].isSpace() || m_text[m_pos] == QChar(0xFEFF)) {
        ++m_pos;
      } else if (m_text.mid(m_pos, 2) == QLatin1String("//")) {
        while (m_pos < m_text.size() && m_text[m_pos] != u'\n')
          ++m_pos;
      } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
        const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
        if (end < 0) {
          m_broken = true;
          m_pos = m_text.size();
        } else {
          m_pos = end + 2;
        }
      } else {
        return;
      }
    }
  }

  static bool isBareCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-';
  }

  std::optional<QString> readToken() {
    if (peek() != u'"') {
      const qsizetype start = m_pos;
      while (m_pos < m_text.size() && isBareCharacter(m_text[m_pos]))
        ++m_pos;
      if (m_pos == start) return std::nullopt;
      return m_text.mid(start, m_pos - start);
    }
    ++m_pos;
    QString out;
    while (m_pos < m_text.size()) {
      const QChar c = m_text[m_pos++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (m_pos >= m_text.size()) break;
      const QChar e = m_text[m_pos++];
      switch (e.unicode()) {
      case u'n': out += u'\n'; break;
      case u't': out += u'\t'; break;
      case u'r': out += u'\r'; break;
      case u'a': out += u'\a'; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'v': out += u'\v'; break;
      case u'U':
      case u'u': {
        bool ok = false;
        const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        if (!ok || m_pos + 4 > m_text.size()) return std::nullopt;
        out += QChar(static_cast<char16_t>(code));
        m_pos += 4;
        break;
      }
      default:
        if (e >= u'0' && e <= u'7') {
          uint code = e.unicode() - u'0';
          for (int k = 0; k < 2 && m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'7'; ++k)
            code = code * 8 + (m_text[m_pos++].unicode() - u'0');
          out += QChar(static_cast<char16_t>(code));
        } else {
          out += e; // \" \\ and anything else stand for themselves
        }
      }
    }
    return std::nullopt; // unterminated
  }

  QString m_text;
  qsizetype m_pos = 0;
  bool m_broken = false;
};

QString decodeStringsFile(const QByteArray &data) {
  if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return decoder(data.mid(2));
  }
  return QString::fromUtf8(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
}

std::mutex &cacheMutex() {
  static std::mutex m;
  return m;
}
// The tables found and read, by bundle folder, table and preferred languages. A bundle's resources
// do not change while it runs: each table is looked for and read once.
QHash<QString, QMap<QString, QString>> &cache() {
  static QHash<QString, QMap<QString, QString>> c;
  return c;
}
QMap<QString, QString> &testingEntries() {
  static QMap<QString, QString> t;
  return t;
}

QString tablePath(const NSBundle &bundle, const QString &table, const QStringList &preferred) {
  const QString file = table + QStringLiteral(".strings");
  QStringList languages;
  for (const QString &ui : preferred) {
    QString name = ui;
    name.replace(u'-', u'_');
    languages << name << name.section(u'_', 0, 0);
  }
  languages << QStringLiteral("en") << QStringLiteral("Base");
  for (const QString &language : languages) {
    const QString path = bundle.resourcePath() + u'/' + language + QStringLiteral(".lproj/") + file;
    if (QFileInfo(path).isFile()) return path;
  }
  const QString top = bundle.resourcePath() + u'/' + file;
  return QFileInfo(top).isFile() ? top : QString();
}

QMap<QString, QString> readTable(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << "Cannot read string table" << path << ":" << file.errorString();
    return {};
  }
  QString error;
  const auto entries = NSStringsTableFromData(file.readAll(), &error);
  if (entries) return *entries;
  qWarning().noquote() << "Ignoring string table" << path << ":" << error;
  return {};
}

// The bundle's table in the first of the preferred languages it has; empty when it has none.
QMap<QString, QString> loadTable(const NSBundle &bundle, const QString &table) {
  const QStringList languages = NSLocale::preferredLanguages();
  const QString key = bundle.resourcePath() + QChar() + table + QChar() + languages.join(QChar());
  {
    std::lock_guard lock(cacheMutex());
    const auto it = cache().constFind(key);
    if (it != cache().constEnd()) return *it;
  }
  const QString path = tablePath(bundle, table, languages);
  const QMap<QString, QString> entries = path.isEmpty() ? QMap<QString, QString>() : readTable(path);
  std::lock_guard lock(cacheMutex());
  cache().insert(key, entries);
  return entries;
}

} // namespace

std::optional<QMap<QString, QString>> NSStringsTableFromData(const QByteArray &data, QString *error) {
  return StringsParser(decodeStringsFile(data)).parse(error);
}

QString NSBundleLocalizedStringForKey(const NSBundle &bundle, const QString &key, const QString &value,
                                      const QString &table) {
  if (key.isNull()) return value;
  const QString name = table.isEmpty() ? QStringLiteral("Localizable") : table;
  if (name == QLatin1String("Localizable") && &bundle == NSBundle::mainBundle().get()) {
    std::lock_guard lock(cacheMutex());
    const auto it = testingEntries().constFind(key);
    if (it != testingEntries().constEnd()) return *it;
  }
  const QMap<QString, QString> entries = loadTable(bundle, name);
  const auto it = entries.constFind(key);
  if (it != entries.constEnd()) return *it;
  return value.isEmpty() ? key : value;
}

void NSLocalizedStringSetMainTableForTesting(const QVariantMap &entries) {
  std::lock_guard lock(cacheMutex());
  testingEntries().clear();
  for (auto it = entries.cbegin(); it != entries.cend(); ++it)
    testingEntries().insert(it.key(), it.value().toString());
}
