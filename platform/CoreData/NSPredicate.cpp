#include "CoreData/NSPredicate.h"

#include "CoreData/NSManagedObject.h"
#include "CoreData/TextsEqual.h"
#include "Foundation/NSException.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <map>

QVariant NSPredicateArgument::objectValue(const std::shared_ptr<NSManagedObject> &object) {
  return object ? QVariant::fromValue(object) : QVariant();
}

// ---- string operations

namespace coredata {

QString foldString(const QString &text, NSUInteger options) {
  QString folded = text;
  if (options & NSDiacriticInsensitivePredicateOption) {
    const QString decomposed = folded.normalized(QString::NormalizationForm_KD);
    folded.clear();
    folded.reserve(decomposed.size());
    for (QChar c : decomposed)
      if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing) folded.append(c);
  }
  if (options & NSCaseInsensitivePredicateOption) folded = folded.toCaseFolded();
  return folded;
}

namespace {

bool likeMatch(const QString &text, int ti, const QString &pattern, int pi) {
  while (pi < pattern.size()) {
    const QChar p = pattern[pi];
    if (p == QLatin1Char('*')) {
      while (pi < pattern.size() && pattern[pi] == QLatin1Char('*'))
        ++pi;
      if (pi == pattern.size()) return true;
      for (int k = ti; k <= text.size(); ++k)
        if (likeMatch(text, k, pattern, pi)) return true;
      return false;
    }
    if (ti >= text.size()) return false;
    if (p == QLatin1Char('?')) {
      ++ti;
      ++pi;
      continue;
    }
    QChar literal = p;
    if (p == QLatin1Char('\\') && pi + 1 < pattern.size()) literal = pattern[++pi];
    if (text[ti] != literal) return false;
    ++ti;
    ++pi;
  }
  return ti == text.size();
}

bool regexMatch(const QString &text, const QString &pattern, bool caseInsensitive) {
  // Compiled patterns are kept per thread; ICU patterns are not shared across threads.
  thread_local std::map<std::pair<QString, bool>, std::unique_ptr<icu::RegexPattern>> cache;
  auto key = std::make_pair(pattern, caseInsensitive);
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() > 64) cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse;
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parse, status));
    if (U_FAILURE(status)) {
      qWarning().noquote() << "CoreData: the MATCHES pattern" << pattern << "is not a valid regular expression";
      compiled.reset();
    }
    it = cache.emplace(key, std::move(compiled)).first;
  }
  if (!it->second) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString subject(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
  std::unique_ptr<icu::RegexMatcher> matcher(it->second->matcher(subject, status));
  if (U_FAILURE(status)) return false;
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

} // namespace

bool stringOperation(NSPredicateOperatorType type, NSUInteger options, const QString &left, const QString &right) {
  const NSUInteger fold = options & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
  if (type == NSMatchesPredicateOperatorType)
    return regexMatch(foldString(left, fold & NSDiacriticInsensitivePredicateOption),
                      foldString(right, fold & NSDiacriticInsensitivePredicateOption),
                      options & NSCaseInsensitivePredicateOption);
  const QString l = foldString(left, fold), r = foldString(right, fold);
  switch (type) {
  case NSEqualToPredicateOperatorType: return l == r;
  case NSNotEqualToPredicateOperatorType: return l != r;
  case NSContainsPredicateOperatorType: return !r.isEmpty() && l.contains(r);
  case NSInPredicateOperatorType: return !l.isEmpty() && r.contains(l);
  case NSBeginsWithPredicateOperatorType: return !r.isEmpty() && l.startsWith(r);
  case NSEndsWithPredicateOperatorType: return !r.isEmpty() && l.endsWith(r);
  case NSLikePredicateOperatorType: return likeMatch(l, 0, r, 0);
  case NSLessThanPredicateOperatorType: return compareValues(l, r) < 0;
  case NSLessThanOrEqualToPredicateOperatorType: return compareValues(l, r) <= 0;
  case NSGreaterThanPredicateOperatorType: return compareValues(l, r) > 0;
  case NSGreaterThanOrEqualToPredicateOperatorType: return compareValues(l, r) >= 0;
  default: return false;
  }
}

} // namespace coredata

// ---- predicates

namespace {
bool isNil(const QVariant &v) { return !v.isValid() || v.isNull() || NSNull::isNull(v); }
bool isString(const QVariant &v) { return v.metaType().id() == QMetaType::QString; }

struct ConstantPredicate : NSPredicate {
  explicit ConstantPredicate(bool value) : value(value) {}
  bool value;
  bool evaluate(const QVariant &, const QVariantMap *) const override { return value; }
  bool isConstant(bool *out) const override {
    if (out) *out = value;
    return true;
  }
  QString predicateFormat() const override {
    return value ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
  }
};
} // namespace

NSPredicatePtr NSPredicate::predicateWithValue(bool value) { return std::make_shared<ConstantPredicate>(value); }
NSPredicatePtr NSPredicate::predicateWithSubstitutionVariables(const QVariantMap &) const {
  bool v = true;
  return predicateWithValue(isConstant(&v) ? v : true);
}
bool NSPredicate::evaluateWithObject(const std::shared_ptr<NSManagedObject> &object) const {
  return evaluate(object ? QVariant::fromValue(object) : QVariant(), nullptr);
}
QString NSPredicate::predicateFormat() const { return QStringLiteral("TRUEPREDICATE"); }
bool NSPredicate::isConstant(bool *value) const {
  if (value) *value = m_value;
  return true;
}
bool NSPredicate::evaluate(const QVariant &, const QVariantMap *) const { return m_value; }

NSComparisonPredicate::NSComparisonPredicate(NSExpressionPtr left, NSExpressionPtr right,
                                             NSComparisonPredicateModifier modifier, NSPredicateOperatorType type,
                                             NSUInteger options)
    : m_left(std::move(left)), m_right(std::move(right)), m_modifier(modifier), m_operator(type), m_options(options) {}

NSPredicatePtr NSComparisonPredicate::predicateWithLeftExpression(NSExpressionPtr left, NSExpressionPtr right,
                                                                  NSComparisonPredicateModifier modifier,
                                                                  NSPredicateOperatorType type, NSUInteger options) {
  return std::make_shared<NSComparisonPredicate>(std::move(left), std::move(right), modifier, type, options);
}

NSPredicatePtr NSComparisonPredicate::predicateWithSubstitutionVariables(const QVariantMap &variables) const {
  return std::make_shared<NSComparisonPredicate>(m_left->substitutingVariables(variables),
                                                 m_right->substitutingVariables(variables), m_modifier, m_operator,
                                                 m_options);
}

bool NSComparisonPredicate::compare(NSPredicateOperatorType type, NSUInteger options, const QVariant &left,
                                    const QVariant &right) {
  using coredata::collectionMembers;
  using coredata::isCollection;
  const NSUInteger fold = options & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
  switch (type) {
  case NSEqualToPredicateOperatorType:
    if (fold && isString(left) && isString(right))
      return coredata::stringOperation(type, options, left.toString(), right.toString());
    return coredata::valuesEqual(left, right);
  case NSNotEqualToPredicateOperatorType: return !compare(NSEqualToPredicateOperatorType, options, left, right);
  case NSLessThanPredicateOperatorType:
  case NSLessThanOrEqualToPredicateOperatorType:
  case NSGreaterThanPredicateOperatorType:
  case NSGreaterThanOrEqualToPredicateOperatorType: {
    if (isNil(left) || isNil(right)) return false;
    if (fold && isString(left) && isString(right))
      return coredata::stringOperation(type, options, left.toString(), right.toString());
    const int c = coredata::compareValues(left, right);
    switch (type) {
    case NSLessThanPredicateOperatorType: return c < 0;
    case NSLessThanOrEqualToPredicateOperatorType: return c <= 0;
    case NSGreaterThanPredicateOperatorType: return c > 0;
    default: return c >= 0;
    }
  }
  case NSBetweenPredicateOperatorType: {
    const QVariantList bounds = collectionMembers(right);
    if (bounds.size() != 2 || isNil(left)) return false;
    return compare(NSGreaterThanOrEqualToPredicateOperatorType, options, left, bounds[0]) &&
           compare(NSLessThanOrEqualToPredicateOperatorType, options, left, bounds[1]);
  }
  case NSInPredicateOperatorType:
    if (isCollection(right)) {
      if (isNil(left)) {
        for (auto &m : collectionMembers(right))
          if (isNil(m)) return true;
        return false;
      }
      // A text among texts, the common IN of a sync, is looked for without wrapping each member.
      if (!fold && isString(left) && right.metaType().id() == QMetaType::QStringList) {
        const QString &text = *static_cast<const QString *>(left.constData());
        for (const QString &m : *static_cast<const QStringList *>(right.constData()))
          if (coredata::textsEqual(text, m)) return true;
        return false;
      }
      for (auto &m : collectionMembers(right))
        if (compare(NSEqualToPredicateOperatorType, options, left, m)) return true;
      return false;
    }
    if (isString(left) && isString(right))
      return coredata::stringOperation(type, options, left.toString(), right.toString());
    return false;
  case NSContainsPredicateOperatorType:
    if (isCollection(left)) return compare(NSInPredicateOperatorType, options, right, left);
    if (isString(left) && isString(right))
      return coredata::stringOperation(type, options, left.toString(), right.toString());
    return false;
  case NSBeginsWithPredicateOperatorType:
  case NSEndsWithPredicateOperatorType:
  case NSLikePredicateOperatorType:
  case NSMatchesPredicateOperatorType:
    if (isString(left) && isString(right))
      return coredata::stringOperation(type, options, left.toString(), right.toString());
    return false;
  default: return false;
  }
}

bool NSComparisonPredicate::evaluate(const QVariant &object, const QVariantMap *bindings) const {
  const QVariant left = m_left->expressionValueWithObject(object, bindings);
  const QVariant right = m_right->expressionValueWithObject(object, bindings);
  NSComparisonPredicateModifier modifier = m_modifier;
  // A key path through a to-many gives a list: compare each member (ANY unless told otherwise).
  const bool leftIsMembers = coredata::isCollection(left) && m_left->expressionType() == NSKeyPathExpressionType &&
                             m_operator != NSContainsPredicateOperatorType &&
                             !m_left->keyPath().contains(QLatin1Char('@'));
  if (modifier == NSDirectPredicateModifier && leftIsMembers) modifier = NSAnyPredicateModifier;
  if (modifier == NSDirectPredicateModifier) return compare(m_operator, m_options, left, right);
  const QVariantList members = coredata::isCollection(left) ? coredata::collectionMembers(left) : QVariantList{left};
  switch (modifier) {
  case NSAllPredicateModifier:
    for (auto &m : members)
      if (!compare(m_operator, m_options, m, right)) return false;
    return true;
  case NSNonePredicateModifier:
    for (auto &m : members)
      if (compare(m_operator, m_options, m, right)) return false;
    return true;
  default:
    for (auto &m : members)
      if (compare(m_operator, m_options, m, right)) return true;
    return false;
  }
}

QString NSComparisonPredicate::predicateFormat() const {
  static const QHash<int, QString> words{{NSLessThanPredicateOperatorType, QStringLiteral("<")},
                                         {NSLessThanOrEqualToPredicateOperatorType, QStringLiteral("<=")},
                                         {NSGreaterThanPredicateOperatorType, QStringLiteral(">")},
                                         {NSGreaterThanOrEqualToPredicateOperatorType, QStringLiteral(">=")},
                                         {NSEqualToPredicateOperatorType, QStringLiteral("==")},
                                         {NSNotEqualToPredicateOperatorType, QStringLiteral("!=")},
                                         {NSMatchesPredicateOperatorType, QStringLiteral("MATCHES")},
                                         {NSLikePredicateOperatorType, QStringLiteral("LIKE")},
                                         {NSBeginsWithPredicateOperatorType, QStringLiteral("BEGINSWITH")},
                                         {NSEndsWithPredicateOperatorType, QStringLiteral("ENDSWITH")},
                                         {NSInPredicateOperatorType, QStringLiteral("IN")},
                                         {NSContainsPredicateOperatorType, QStringLiteral("CONTAINS")},
                                         {NSBetweenPredicateOperatorType, QStringLiteral("BETWEEN")}};
  QString flags;
  if (m_options & NSCaseInsensitivePredicateOption) flags += QLatin1Char('c');
  if (m_options & NSDiacriticInsensitivePredicateOption) flags += QLatin1Char('d');
  if (m_options & NSNormalizedPredicateOption) flags += QLatin1Char('n');
  QString prefix;
  if (m_modifier == NSAnyPredicateModifier)
    prefix = QStringLiteral("ANY ");
  else if (m_modifier == NSAllPredicateModifier)
    prefix = QStringLiteral("ALL ");
  else if (m_modifier == NSNonePredicateModifier)
    prefix = QStringLiteral("NONE ");
  return prefix + m_left->description() + QLatin1Char(' ') + words.value(m_operator) +
         (flags.isEmpty() ? QString() : QLatin1Char('[') + flags + QLatin1Char(']')) + QLatin1Char(' ') +
         m_right->description();
}

NSCompoundPredicate::NSCompoundPredicate(NSCompoundPredicateType type, std::vector<NSPredicatePtr> subpredicates)
    : m_type(type), m_subpredicates(std::move(subpredicates)) {}

NSPredicatePtr NSCompoundPredicate::andPredicateWithSubpredicates(const std::vector<NSPredicatePtr> &subpredicates) {
  return std::make_shared<NSCompoundPredicate>(NSAndPredicateType, subpredicates);
}
NSPredicatePtr NSCompoundPredicate::orPredicateWithSubpredicates(const std::vector<NSPredicatePtr> &subpredicates) {
  return std::make_shared<NSCompoundPredicate>(NSOrPredicateType, subpredicates);
}
NSPredicatePtr NSCompoundPredicate::notPredicateWithSubpredicate(const NSPredicatePtr &predicate) {
  return std::make_shared<NSCompoundPredicate>(NSNotPredicateType, std::vector<NSPredicatePtr>{predicate});
}

NSPredicatePtr NSCompoundPredicate::predicateWithSubstitutionVariables(const QVariantMap &variables) const {
  std::vector<NSPredicatePtr> subs;
  for (auto &s : m_subpredicates)
    subs.push_back(s->predicateWithSubstitutionVariables(variables));
  return std::make_shared<NSCompoundPredicate>(m_type, subs);
}

bool NSCompoundPredicate::evaluate(const QVariant &object, const QVariantMap *bindings) const {
  switch (m_type) {
  case NSNotPredicateType:
    return m_subpredicates.empty() ? false : !m_subpredicates.front()->evaluate(object, bindings);
  case NSAndPredicateType:
    for (auto &s : m_subpredicates)
      if (!s->evaluate(object, bindings)) return false;
    return true;
  case NSOrPredicateType:
    for (auto &s : m_subpredicates)
      if (s->evaluate(object, bindings)) return true;
    return false;
  }
  return false;
}

QString NSCompoundPredicate::predicateFormat() const {
  if (m_type == NSNotPredicateType)
    return QStringLiteral("NOT (%1)")
        .arg(m_subpredicates.empty() ? QString() : m_subpredicates.front()->predicateFormat());
  QStringList parts;
  for (auto &s : m_subpredicates)
    parts << QLatin1Char('(') + s->predicateFormat() + QLatin1Char(')');
  return parts.join(m_type == NSAndPredicateType ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

// ---- the format parser

namespace {

class Parser {
public:
  Parser(const QString &format, const QVariantList &arguments) : m_text(format), m_args(arguments) {}

  NSPredicatePtr parse() {
    auto p = orPredicate();
    skipSpace();
    if (m_pos < m_text.size()) fail(QStringLiteral("unexpected text"));
    return p;
  }

private:
  [[noreturn]] void fail(const QString &what) {
    NSException::raise(
        NSInvalidArgumentException,
        QStringLiteral("Unable to parse the format string \"%1\" at position %2: %3").arg(m_text).arg(m_pos).arg(what),
        {{QStringLiteral("position"), m_pos}});
  }

  void skipSpace() {
    while (m_pos < m_text.size() && m_text[m_pos].isSpace())
      ++m_pos;
  }

  bool isWordChar(QChar c) const { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@'); }

  // The next word without taking it.
  QString peekWord() {
    skipSpace();
    int end = m_pos;
    while (end < m_text.size() && isWordChar(m_text[end]))
      ++end;
    return m_text.mid(m_pos, end - m_pos);
  }

  bool takeWord(const char *word) {
    const QString w = peekWord();
    if (w.compare(QLatin1String(word), Qt::CaseInsensitive) != 0) return false;
    m_pos += int(w.size());
    return true;
  }

  bool takeSymbol(const char *symbol) {
    skipSpace();
    const QLatin1String s(symbol);
    if (m_text.mid(m_pos, s.size()) != s) return false;
    m_pos += int(s.size());
    return true;
  }

  NSPredicatePtr orPredicate() {
    std::vector<NSPredicatePtr> parts{andPredicate()};
    while (takeWord("OR") || takeSymbol("||"))
      parts.push_back(andPredicate());
    return parts.size() == 1 ? parts.front() : NSCompoundPredicate::orPredicateWithSubpredicates(parts);
  }

  NSPredicatePtr andPredicate() {
    std::vector<NSPredicatePtr> parts{notPredicate()};
    while (takeWord("AND") || takeSymbol("&&"))
      parts.push_back(notPredicate());
    return parts.size() == 1 ? parts.front() : NSCompoundPredicate::andPredicateWithSubpredicates(parts);
  }

  NSPredicatePtr notPredicate() {
    skipSpace();
    if (takeWord("NOT")) return NSCompoundPredicate::notPredicateWithSubpredicate(notPredicate());
    if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('!') && m_text.mid(m_pos, 2) != QLatin1String("!=")) {
      ++m_pos;
      return NSCompoundPredicate::notPredicateWithSubpredicate(notPredicate());
    }
    return primaryPredicate();
  }

  NSPredicatePtr primaryPredicate() {
    skipSpace();
    if (m_pos >= m_text.size()) fail(QStringLiteral("a predicate is missing"));
    if (m_text[m_pos] == QLatin1Char('(')) {
      ++m_pos;
      auto inner = orPredicate();
      if (!takeSymbol(")")) fail(QStringLiteral("')' expected"));
      return inner;
    }
    if (takeWord("TRUEPREDICATE")) return NSPredicate::predicateWithValue(true);
    if (takeWord("FALSEPREDICATE")) return NSPredicate::predicateWithValue(false);
    return comparison();
  }

  NSPredicatePtr comparison() {
    NSComparisonPredicateModifier modifier = NSDirectPredicateModifier;
    if (takeWord("ANY") || takeWord("SOME"))
      modifier = NSAnyPredicateModifier;
    else if (takeWord("ALL"))
      modifier = NSAllPredicateModifier;
    else if (takeWord("NONE"))
      modifier = NSNonePredicateModifier;
    auto left = expression();
    skipSpace();
    const int opAt = m_pos;
    NSPredicateOperatorType op;
    bool negate = false;
    if (takeSymbol("=="))
      op = NSEqualToPredicateOperatorType;
    else if (takeSymbol("!=") || takeSymbol("<>"))
      op = NSNotEqualToPredicateOperatorType;
    else if (takeSymbol("<=") || takeSymbol("=<"))
      op = NSLessThanOrEqualToPredicateOperatorType;
    else if (takeSymbol(">=") || takeSymbol("=>"))
      op = NSGreaterThanOrEqualToPredicateOperatorType;
    else if (takeSymbol("="))
      op = NSEqualToPredicateOperatorType;
    else if (takeSymbol("<"))
      op = NSLessThanPredicateOperatorType;
    else if (takeSymbol(">"))
      op = NSGreaterThanPredicateOperatorType;
    else if (takeWord("BETWEEN"))
      op = NSBetweenPredicateOperatorType;
    else if (takeWord("IN"))
      op = NSInPredicateOperatorType;
    else if (takeWord("CONTAINS"))
      op = NSContainsPredicateOperatorType;
    else if (takeWord("BEGINSWITH"))
      op = NSBeginsWithPredicateOperatorType;
    else if (takeWord("ENDSWITH"))
      op = NSEndsWithPredicateOperatorType;
    else if (takeWord("LIKE"))
      op = NSLikePredicateOperatorType;
    else if (takeWord("MATCHES"))
      op = NSMatchesPredicateOperatorType;
    else {
      m_pos = opAt;
      fail(QStringLiteral("a comparison operator is expected"));
    }
    NSUInteger options = 0;
    if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('[')) {
      const int close = int(m_text.indexOf(QLatin1Char(']'), m_pos));
      if (close < 0) fail(QStringLiteral("']' expected"));
      for (QChar c : m_text.mid(m_pos + 1, close - m_pos - 1)) {
        switch (c.toLower().unicode()) {
        case 'c': options |= NSCaseInsensitivePredicateOption; break;
        case 'd': options |= NSDiacriticInsensitivePredicateOption; break;
        case 'n': options |= NSNormalizedPredicateOption; break;
        case 'l': break;
        default: fail(QStringLiteral("unknown comparison option"));
        }
      }
      m_pos = close + 1;
    }
    auto right = expression();
    NSPredicatePtr p = NSComparisonPredicate::predicateWithLeftExpression(left, right, modifier, op, options);
    return negate ? NSCompoundPredicate::notPredicateWithSubpredicate(p) : p;
  }

  QVariant nextArgument() {
    if (m_arg >= m_args.size()) fail(QStringLiteral("a format argument is missing"));
    return m_args[m_arg++];
  }

  NSExpressionPtr expression() {
    skipSpace();
    if (m_pos >= m_text.size()) fail(QStringLiteral("an expression is missing"));
    const QChar c = m_text[m_pos];
    if (c == QLatin1Char('(')) {
      ++m_pos;
      auto inner = expression();
      if (!takeSymbol(")")) fail(QStringLiteral("')' expected"));
      return inner;
    }
    if (c == QLatin1Char('{')) {
      ++m_pos;
      std::vector<NSExpressionPtr> members;
      skipSpace();
      if (!takeSymbol("}")) {
        do
          members.push_back(expression());
        while (takeSymbol(","));
        if (!takeSymbol("}")) fail(QStringLiteral("'}' expected"));
      }
      // A list of constants is one constant list.
      QVariantList values;
      bool constant = true;
      for (auto &m : members) {
        if (m->expressionType() != NSConstantValueExpressionType)
          constant = false;
        else
          values << m->constantValue();
      }
      return constant ? NSExpression::expressionForConstantValue(values)
                      : NSExpression::expressionForAggregate(members);
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
      return NSExpression::expressionForConstantValue(stringLiteral());
    if (c.isDigit() ||
        ((c == QLatin1Char('-') || c == QLatin1Char('+')) && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()))
      return NSExpression::expressionForConstantValue(numberLiteral());
    if (c == QLatin1Char('%')) return formatArgument();
    if (c == QLatin1Char('$')) {
      ++m_pos;
      const QString name = peekWord();
      if (name.isEmpty()) fail(QStringLiteral("a variable name is expected"));
      m_pos += int(name.size());
      return NSExpression::expressionForVariable(name);
    }
    if (isWordChar(c) || c == QLatin1Char('#')) return keyPathOrKeyword();
    fail(QStringLiteral("an expression is expected"));
  }

  QString stringLiteral() {
    const QChar quote = m_text[m_pos++];
    QString value;
    while (m_pos < m_text.size() && m_text[m_pos] != quote) {
      QChar ch = m_text[m_pos++];
      if (ch == QLatin1Char('\\') && m_pos < m_text.size()) {
        const QChar e = m_text[m_pos++];
        switch (e.unicode()) {
        case 'n': ch = QLatin1Char('\n'); break;
        case 't': ch = QLatin1Char('\t'); break;
        case 'r': ch = QLatin1Char('\r'); break;
        default: ch = e;
        }
      }
      value.append(ch);
    }
    if (m_pos >= m_text.size()) fail(QStringLiteral("the string is not closed"));
    ++m_pos;
    return value;
  }

  QVariant numberLiteral() {
    const int start = m_pos;
    if (m_text[m_pos] == QLatin1Char('-') || m_text[m_pos] == QLatin1Char('+')) ++m_pos;
    if (m_text.mid(m_pos, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
      m_pos += 2;
      const int digits = m_pos;
      while (m_pos < m_text.size() && isxdigit(m_text[m_pos].unicode() < 128 ? m_text[m_pos].toLatin1() : 'g'))
        ++m_pos;
      bool ok = false;
      const qlonglong v = m_text.mid(digits, m_pos - digits).toLongLong(&ok, 16);
      if (!ok) fail(QStringLiteral("bad number"));
      return m_text[start] == QLatin1Char('-') ? -v : v;
    }
    bool real = false;
    while (m_pos < m_text.size()) {
      const QChar ch = m_text[m_pos];
      if (ch.isDigit())
        ++m_pos;
      else if (ch == QLatin1Char('.') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()) {
        real = true;
        ++m_pos;
      } else if ((ch == QLatin1Char('e') || ch == QLatin1Char('E')) && m_pos + 1 < m_text.size()) {
        real = true;
        ++m_pos;
        if (m_text[m_pos] == QLatin1Char('-') || m_text[m_pos] == QLatin1Char('+')) ++m_pos;
      } else {
        break;
      }
    }
    const QString digits = m_text.mid(start, m_pos - start);
    bool ok = false;
    if (!real) {
      const qlonglong v = digits.toLongLong(&ok);
      if (ok) return v;
    }
    const double d = digits.toDouble(&ok);
    if (!ok) fail(QStringLiteral("bad number"));
    return d;
  }

  NSExpressionPtr formatArgument() {
    const int start = m_pos;
    ++m_pos;
    auto take = [&](const char *spec) {
      const QLatin1String s(spec);
      if (m_text.mid(m_pos, s.size()) != s) return false;
      m_pos += int(s.size());
      return true;
    };
    if (take("@")) {
      QVariant v = nextArgument();
      if (NSNull::isNull(v)) v = QVariant();
      return NSExpression::expressionForConstantValue(v);
    }
    if (take("K")) {
      const QVariant v = nextArgument();
      if (v.metaType().id() != QMetaType::QString || v.toString().isEmpty()) {
        m_pos = start;
        fail(QStringLiteral("%K needs a key path string"));
      }
      return NSExpression::expressionForKeyPath(v.toString());
    }
    for (const char *spec : {"llu", "lu", "u", "hu"})
      if (take(spec))
        return NSExpression::expressionForConstantValue(QVariant(qulonglong(nextArgument().toULongLong())));
    for (const char *spec : {"lld", "lli", "ld", "li", "hd", "hi", "d", "i", "qd"})
      if (take(spec)) {
        const QVariant v = nextArgument();
        if (v.metaType().id() == QMetaType::Bool)
          return NSExpression::expressionForConstantValue(qlonglong(v.toBool()));
        return NSExpression::expressionForConstantValue(QVariant(v.toLongLong()));
      }
    for (const char *spec : {"lf", "f", "g", "e"})
      if (take(spec)) return NSExpression::expressionForConstantValue(QVariant(nextArgument().toDouble()));
    m_pos = start;
    fail(QStringLiteral("unknown format specifier"));
  }

  NSExpressionPtr keyPathOrKeyword() {
    const int start = m_pos;
    if (m_text[m_pos] == QLatin1Char('#')) ++m_pos; // a reserved word used as a key
    QStringList parts;
    while (true) {
      int end = m_pos;
      while (end < m_text.size() && isWordChar(m_text[end]))
        ++end;
      if (end == m_pos) fail(QStringLiteral("a key is expected"));
      parts << m_text.mid(m_pos, end - m_pos);
      m_pos = end;
      if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('.') && m_pos + 1 < m_text.size() &&
          (isWordChar(m_text[m_pos + 1]) || m_text[m_pos + 1] == QLatin1Char('#')))
        ++m_pos;
      else
        break;
    }
    if (parts.size() == 1 && m_text[start] != QLatin1Char('#')) {
      const QString w = parts.front().toUpper();
      if (w == QLatin1String("NULL") || w == QLatin1String("NIL")) return NSExpression::expressionForConstantValue({});
      if (w == QLatin1String("YES") || w == QLatin1String("TRUE"))
        return NSExpression::expressionForConstantValue(true);
      if (w == QLatin1String("NO") || w == QLatin1String("FALSE"))
        return NSExpression::expressionForConstantValue(false);
      if (w == QLatin1String("SELF")) return NSExpression::expressionForEvaluatedObject();
      static const QStringList reserved{
          QStringLiteral("AND"),        QStringLiteral("OR"),       QStringLiteral("NOT"),
          QStringLiteral("IN"),         QStringLiteral("BETWEEN"),  QStringLiteral("CONTAINS"),
          QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH"), QStringLiteral("LIKE"),
          QStringLiteral("MATCHES"),    QStringLiteral("ANY"),      QStringLiteral("ALL"),
          QStringLiteral("NONE"),       QStringLiteral("SOME")};
      if (reserved.contains(w)) {
        m_pos = start;
        fail(QStringLiteral("a reserved word is not a key"));
      }
    }
    if (parts.first().compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) parts.removeFirst();
    if (parts.isEmpty()) return NSExpression::expressionForEvaluatedObject();
    return NSExpression::expressionForKeyPath(parts.join(QLatin1Char('.')));
  }

  QString m_text;
  QVariantList m_args;
  int m_pos = 0;
  int m_arg = 0;
};

} // namespace

NSPredicatePtr NSPredicate::predicateWithFormatArgumentArray(const QString &format, const QVariantList &arguments) {
  return Parser(format, arguments).parse();
}
