#include "EDNoNotesView.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <QCoreApplication>

#include <cfloat>
#include <cmath>

namespace {

bool landscape() {
  const auto application = UIApplication::sharedApplication();
  const UIInterfaceOrientation o =
      application ? application->statusBarOrientation() : UIDeviceProfile::current().statusBarOrientation;
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

UILabelPtr label(const QString &text, CGFloat size, NSInteger lines) {
  auto l = std::make_shared<UILabel>();
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextAlignment(NSTextAlignmentCenter);
  l->setNumberOfLines(lines);
  l->setTextColor(UIColor::colorWithRed(150 / 255.0, 150 / 255.0, 150 / 255.0, 1));
  l->setText(text);
  return l;
}

struct Block {
  int bit;
  const char *title;
  const char *subtitle;
};

const Block kBlocks[] = {
    {1, "Course Notes", "Tap the compose button above to add a note for this course."},
    {6, "Audio/Video Notes", "Tap the Notes button when playing a video to create a video note."},
    {7, "Audio Notes", "Tap the compose button above to add an audio note to your course."},
    {8, "Video Notes", "Tap the compose button above to add a video note to your course."},
};
const Block kBookNotes = {-1, "Book Notes", "View and edit your Paginet notes for books in this course."};

QString localized(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

} // namespace

CGFloat EDNoNotesTextView::headerSpacing() {
  if (QVDeviceIsPadIdiom()) return 15;
  return landscape() ? 0 : 10;
}

EDNoNotesTextViewPtr EDNoNotesTextView::noNotesViewWithTitle(const QString &title, const QString &subtitle) {
  auto block = std::make_shared<EDNoNotesTextView>(CGRectZero);
  block->m_titleLabel = label(title, 25, 1);
  block->m_subtitleLabel = label(subtitle, 15, 0);
  block->addSubview(block->m_titleLabel);
  block->addSubview(block->m_subtitleLabel);
  return block;
}

CGSize EDNoNotesTextView::sizeThatFits(const CGSize &size) const {
  const CGSize title = m_titleLabel->sizeThatFits(size), subtitle = m_subtitleLabel->sizeThatFits(size);
  return CGSizeMake(std::max(title.width, subtitle.width), title.height + headerSpacing() + subtitle.height);
}

void EDNoNotesTextView::layoutSubviews() {
  const CGFloat width = bounds().size.width;
  const CGSize fit = CGSizeMake(width, FLT_MAX);
  const CGFloat titleHeight = m_titleLabel->sizeThatFits(fit).height;
  m_titleLabel->setFrame(CGRectMake(0, 0, width, titleHeight));
  m_subtitleLabel->setFrame(
      CGRectMake(0, titleHeight + headerSpacing(), width, m_subtitleLabel->sizeThatFits(fit).height));
}

EDNoNotesViewPtr EDNoNotesView::make(const CGRect &frame) {
  auto view = std::make_shared<EDNoNotesView>(frame);
  view->setBackgroundColor(UIColor::whiteColor());
  view->setNotesType(0);
  return view;
}

void EDNoNotesView::setNotesType(int32_t type) {
  m_noteType = type;
  for (const EDNoNotesTextViewPtr &block : m_textViews)
    block->removeFromSuperview();
  m_textViews.clear();
  uint32_t mask = 0;
  if (type == 0)
    mask = 0x46;
  else if (type >= 1 && type <= 31)
    mask = 1u << type;
  const auto add = [&](const Block &b) {
    m_textViews.push_back(EDNoNotesTextView::noNotesViewWithTitle(localized(b.title), localized(b.subtitle)));
  };
  for (const Block &b : kBlocks) {
    if (!(mask & (1u << b.bit))) continue;
    mask &= ~(1u << b.bit);
    add(b);
  }
  if (mask) add(kBookNotes);
  for (const EDNoNotesTextViewPtr &block : m_textViews)
    addSubview(block);
  setNeedsLayout();
}

void EDNoNotesView::layoutSubviews() {
  const bool pad = QVDeviceIsPadIdiom();
  const bool wide = !pad && landscape();
  const CGFloat gap = pad ? 72 : wide ? 4 : 32;
  const CGSize size = bounds().size;
  const CGFloat limit = size.width * (pad ? 0.8 : 0.9);
  std::vector<CGSize> sizes;
  CGFloat total = 0;
  for (const EDNoNotesTextViewPtr &block : m_textViews) {
    const CGSize fit = block->sizeThatFits(CGSizeMake(limit, FLT_MAX));
    sizes.push_back(CGSizeMake(std::round(limit), fit.height));
    total += fit.height + gap;
  }
  if (!m_textViews.empty()) total -= gap;
  CGFloat y = std::floor((size.height - total) / 2) - (wide ? 1 : 0);
  for (size_t i = 0; i < m_textViews.size(); ++i) {
    const CGFloat x = std::trunc((size.width - sizes[i].width) / 2);
    m_textViews[i]->setFrame(CGRectMake(x, y, sizes[i].width, sizes[i].height));
    y += sizes[i].height + gap;
  }
}
