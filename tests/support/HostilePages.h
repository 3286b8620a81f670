#pragma once
// Pages built to freeze or crash a layout: deep nesting, unclosed and closed, and huge lengths.
// Each holds the text "deepest words" at its deepest point.

#include <QString>

#include <vector>

namespace lumora::test {

struct HostilePage {
  const char *name;
  QString html;
};

inline std::vector<HostilePage> hostilePages() {
  const QString deepest = QStringLiteral("deepest words");
  const auto times = [](const char *piece, int n) { return QString::fromLatin1(piece).repeated(n); };
  return {
      {"unclosed tables 20 deep", times("<table><tr><td>", 20) + deepest},
      {"unclosed tables 40 deep", times("<table><tr><td>", 40) + deepest},
      {"unclosed tables 600 deep", times("<table><tr><td>", 600) + deepest},
      {"closed tables 3000 deep", times("<table><tr><td>", 3000) + deepest + times("</td></tr></table>", 3000)},
      {"divs 20000 deep", times("<div>", 20000) + deepest + times("</div>", 20000)},
      {"lists 5000 deep", times("<ul><li>", 5000) + deepest},
      {"quotes 5000 deep", times("<blockquote>", 5000) + deepest},
      {"ordered lists in quotes 5000 deep", times("<blockquote><ol><li>x", 5000) + deepest},
      {"a table 100000000 wide", QStringLiteral("<table width=\"100000000\" cellpadding=\"100000000\"><tr><td>") +
                                     deepest + QStringLiteral("</td></tr></table>")},
      {"a cell 100000000 high", QStringLiteral("<table><tr><td height=100000000 width=99999999999999999999>") +
                                    deepest + QStringLiteral("</td></tr></table>")},
      {"lengths in styles",
       QStringLiteral("<style>p { margin-top: 100000000px; padding-left: 1e9px }</style>"
                      "<p style=\"width:100000000px; text-indent: 90000000pt; font-size: 100000em\">") +
           deepest + QStringLiteral("</p>")},
      {"an image 100000000 wide", QStringLiteral("<img width=100000000 height=100000000 src=\"x.png\">") + deepest},
  };
}

// A page of plain paragraphs as long as `html`: what a hostile page's layout is measured against.
inline QString flatPageLike(const QString &html) {
  const QString paragraph = QStringLiteral("<p>Cells divide by mitosis; read chapter two before the lab.</p>\n");
  QString page;
  page.reserve(html.size() + paragraph.size());
  while (page.size() + paragraph.size() <= html.size())
    page += paragraph;
  page += QString(html.size() - page.size(), u'x');
  return page;
}

} // namespace lumora::test
