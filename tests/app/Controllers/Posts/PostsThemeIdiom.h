#pragma once
// The shared theme keeps the fonts of the idiom it was first made in, as a device's idiom never
// changes; tests that switch devices give it the current idiom's row date font, and put the
// font of the start back at their end, so that their pictures do not hang on the tests before.

#include "Shell/Theme/EDThemeNotebook.h"

namespace lumora::test {

class PostsThemeIdiom {
public:
  PostsThemeIdiom() : m_saved(EDThemeNotebook::sharedTheme()->postAssignmentTitleFont()) {}
  ~PostsThemeIdiom() { EDThemeNotebook::sharedTheme()->setPostAssignmentTitleFont(m_saved); }
  PostsThemeIdiom(const PostsThemeIdiom &) = delete;
  PostsThemeIdiom &operator=(const PostsThemeIdiom &) = delete;

  // After a device switch.
  static void follow() {
    EDThemeNotebook::sharedTheme()->setPostAssignmentTitleFont(EDThemeNotebook().postAssignmentTitleFont());
  }

private:
  UIFontPtr m_saved;
};

} // namespace lumora::test
