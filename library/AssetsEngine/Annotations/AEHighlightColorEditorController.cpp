#include "AEHighlightColorEditorController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"

namespace {

const char *const kColorWords[] = {"Yellow", "Green", "Blue", "Pink", "Purple", "Underline"};

QString localized(const QString &key) {
  return NSLocalizedStringWithDefaultValue(key, {}, *NSBundle::mainBundle(), QString(), {});
}

AEAnnotationThemePtr themeForTag(NSInteger tag, bool inverted) {
  switch (tag) {
  case 1: return AEAnnotationTheme::yellowTheme(inverted);
  case 2: return AEAnnotationTheme::greenTheme(inverted);
  case 3: return AEAnnotationTheme::blueTheme(inverted);
  case 4: return AEAnnotationTheme::pinkTheme(inverted);
  case 5: return AEAnnotationTheme::purpleTheme(inverted);
  case 6: return AEAnnotationTheme::underlineTheme(inverted);
  default: return nullptr;
  }
}

// sizeToFit, counting the background picture as the platform's buttons do not.
void sizeToFitWithBackground(const UIButtonPtr &button) {
  button->sizeToFit();
  const UIImagePtr background = button->backgroundImageForState(UIControlStateNormal);
  if (!background) return;
  CGRect f = button->frame();
  f.size.width = std::max(f.size.width, background->size().width);
  f.size.height = std::max(f.size.height, background->size().height);
  button->setFrame(f);
}

} // namespace

// Finger pot

AEFingerPotViewPtr AEFingerPotView::make(const CGRect &frame) {
  auto pot = std::make_shared<AEFingerPotView>(frame);
  pot->setAdjustsImageWhenHighlighted(false);
  pot->setShowsTouchWhenHighlighted(false);
  return pot;
}

void AEFingerPotView::setSelected(bool selected) {
  if (selected == isSelected()) return;
  UIButton::setSelected(selected);
  if (selected && !m_selectedOutline) {
    m_selectedOutline = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("FingerPot_Active.png")));
    m_selectedOutline->setContentMode(UIViewContentModeCenter);
    addSubview(m_selectedOutline);
    if (m_highlight) bringSubviewToFront(m_highlight);
    setNeedsLayout();
  }
  if (m_selectedOutline) m_selectedOutline->setHidden(!selected);
}

void AEFingerPotView::setHighlighted(bool highlighted) {
  if (highlighted == isHighlighted()) return;
  UIButton::setHighlighted(highlighted);
  if (!m_highlight) {
    m_highlight = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("FingerPot_Pressed")));
    m_highlight->setOpaque(false);
    m_highlight->setAlpha(0);
    addSubview(m_highlight);
    setNeedsLayout();
  }
  if (highlighted) {
    m_highlight->setAlpha(1);
  } else {
    const UIImageViewPtr glow = m_highlight;
    UIView::animateWithDuration(kReleaseFade, [glow] { glow->setAlpha(0); });
  }
}

void AEFingerPotView::layoutSubviews() {
  UIButton::layoutSubviews();
  const CGRect content = contentRectForBounds(bounds());
  const CGRect place = imageForState(UIControlStateHighlighted) ? imageRectForContentRect(content) : content;
  if (m_selectedOutline) m_selectedOutline->setFrame(place);
  if (m_highlight) {
    const CGSize size = m_highlight->image() ? m_highlight->image()->size() : place.size;
    m_highlight->setFrame(CGRectIntegral(CGRectMake(CGRectGetMidX(place) - size.width / 2,
                                                    CGRectGetMidY(place) - size.height / 2, size.width, size.height)));
  }
}

// Menu

AEHighlightColorEditorControllerPtr AEHighlightColorEditorController::editor() {
  return std::static_pointer_cast<AEHighlightColorEditorController>(self());
}

std::shared_ptr<AEHighlightColorEditorControllerDelegate> AEHighlightColorEditorController::editorDelegate() const {
  return std::dynamic_pointer_cast<AEHighlightColorEditorControllerDelegate>(delegate());
}

QString AEHighlightColorEditorController::stringForStyle(NSInteger tag) {
  NSAssert(tag >= 1 && tag <= 6, "Unexpected tag style");
  return QString::fromLatin1(kColorWords[tag - 1]);
}

NSInteger AEHighlightColorEditorController::p_buttonTagForTheme(const AEAnnotationThemePtr &theme) {
  const AEAnnotationTheme *t = theme.get();
  if (dynamic_cast<const AEAnnotationThemeYellow *>(t)) return 1;
  if (dynamic_cast<const AEAnnotationThemeGreen *>(t)) return 2;
  if (dynamic_cast<const AEAnnotationThemeBlue *>(t)) return 3;
  if (dynamic_cast<const AEAnnotationThemePink *>(t)) return 4;
  if (dynamic_cast<const AEAnnotationThemePurple *>(t)) return 5;
  if (dynamic_cast<const AEAnnotationThemeUnderline *>(t)) return 6;
  return 0;
}

UIImagePtr AEHighlightColorEditorController::themedImage(const QString &format, const QString &word) const {
  QString name = format.arg(word);
  if (m_nightTheme) name.replace(QStringLiteral(".png"), QStringLiteral("-Night.png"));
  return UIImage::imageNamed(name);
}

void AEHighlightColorEditorController::loadView() { setView(std::make_shared<UIView>(CGRectMake(0, 0, 435, 55))); }

const UIViewPtr &AEHighlightColorEditorController::colorControls() {
  if (m_colorControls) return m_colorControls;
  const bool pad = !QVDeviceIsPhoneIdiom();
  CGFloat x = pad ? 6 : 0;
  m_swatches.clear();
  for (NSInteger tag = 1; tag <= 6; ++tag) {
    const QString word = stringForStyle(tag);
    auto swatch = AEFingerPotView::make(CGRectMake(x, 0, 37, 38));
    swatch->setTag(tag);
    swatch->setMenuImage(themedImage(QStringLiteral("HighlightingMenu-%1.png"), word));
    swatch->setAccessibilityLabel(localized(QStringLiteral("Bookmark_Color_") + word));
    swatch->addTargetActionForControlEvents(editor(), QStringLiteral("useColorOf:"),
                                            &AEHighlightColorEditorController::useColorOf, UIControlEventTouchUpInside);
    m_swatches.push_back(swatch);
    x += 45;
  }
  m_colorControls = std::make_shared<UIView>(CGRectMake(0, 0, x - (pad ? 5 : 8), 38));
  for (const auto &swatch : m_swatches)
    m_colorControls->addSubview(swatch);
  return m_colorControls;
}

bool AEHighlightColorEditorController::sharingOffered() {
  const auto d = editorDelegate();
  if (!d) return false;
  return d->isSharingEnabledForAnnotation(editor(), annotation()).value_or(false);
}

// The menu's parts as accessibility reads them.
NS_READABLE_KEYS(AEHighlightColorEditorController,
                 {"colorControls",
                  [](const AEHighlightColorEditorController &c) {
                    return const_cast<AEHighlightColorEditorController &>(c).colorControls();
                  }},
                 {"calloutBar", [](const AEHighlightColorEditorController &c) { return c.calloutBar(); }},
                 {"addNoteButton", [](const AEHighlightColorEditorController &c) { return c.addNoteButton(); }},
                 {"deleteButton", [](const AEHighlightColorEditorController &c) { return c.deleteButton(); }},
                 {"rightArrowButton", [](const AEHighlightColorEditorController &c) { return c.rightArrowButton(); }});

AEHighlightColorEditorController::~AEHighlightColorEditorController() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("dealloc"), [] {});
}

void AEHighlightColorEditorController::ownViewDidLoad() {
  AEAnnotationPopoverViewController::ownViewDidLoad();
  NSAssert(theme() != nullptr, "Unexpected tag style");
  m_calloutBar = std::make_shared<QVCalloutBar>(view()->bounds());
  m_calloutBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const bool sharing = sharingOffered();
  const bool inlineSwatches = !sharing && !QVDeviceIsPhoneIdiom();
  const auto me = editor();
  const auto on = [&](const UIButtonPtr &button, const char *action, void (AEHighlightColorEditorController::*m)()) {
    button->addTargetActionForControlEvents(me, QString::fromLatin1(action), m, UIControlEventTouchUpInside);
  };

  std::vector<UIViewPtr> controls;
  if (inlineSwatches) {
    controls.push_back(colorControls());
  } else {
    auto current = AEFingerPotView::make();
    const NSInteger tag = p_buttonTagForTheme(theme());
    current->setMenuImage(themedImage(QStringLiteral("highlight-palette-%1.png"), stringForStyle(tag ? tag : 1)));
    sizeToFitWithBackground(current);
    on(current, "showColorControlsMenu:", &AEHighlightColorEditorController::showColorControlsMenu);
    m_currentColorButton = current;
    controls.push_back(current);
  }
  auto remove = AEFingerPotView::make();
  remove->setMenuImage(UIImage::imageNamed(QStringLiteral("HighlightingMenu-NoHighlight.png")));
  sizeToFitWithBackground(remove);
  on(remove, "handleDeleteButtonTap:", &AEHighlightColorEditorController::handleDeleteButtonTap);
  m_deleteButton = remove;
  controls.push_back(remove);

  auto note = QVCalloutButton::make();
  note->setImageForState(UIImage::imageNamed(m_nightTheme ? QStringLiteral("NoteGlyph_Yellow-Night.png")
                                                          : QStringLiteral("NoteGlyph_Yellow.png")),
                         UIControlStateNormal);
  note->sizeToFit();
  on(note, "handleAddNoteButton:", &AEHighlightColorEditorController::handleAddNoteButton);
  m_addNoteButton = note;
  controls.push_back(note);

  if (sharing) {
    auto share = QVCalloutButton::make();
    share->setImageForState(UIImage::imageNamed(QStringLiteral("AEHighlightShare.png")), UIControlStateNormal);
    share->sizeToFit();
    on(share, "handleShareButton:", &AEHighlightColorEditorController::handleShareButton);
    m_shareButton = share;
    controls.push_back(share);
  }
  auto arrow = QVCalloutButton::make(CGRectMake(0, 0, 30, 30));
  arrow->setImageForState(UIImage::imageNamed(QStringLiteral("AEHighlightArrowRight.png")), UIControlStateNormal);
  on(arrow, "handleRightArrowButton:", &AEHighlightColorEditorController::handleRightArrowButton);
  m_rightArrowButton = arrow;
  controls.push_back(arrow);

  m_calloutBar->setControls(controls);
  CGSize size = QVCalloutBar::sizeThatFitsControls(controls);
  // Switching to the swatches later keeps the bar's size.
  if (!inlineSwatches) size.width = std::max(size.width, QVCalloutBar::sizeThatFitsControls({colorControls()}).width);
  m_calloutBar->setFrame(CGRectMake(0, 0, size.width, size.height));
  view()->setFrame(CGRectMake(view()->frame().origin.x, view()->frame().origin.y, size.width, size.height));
  view()->addSubview(m_calloutBar);
  p_updateAppearance();
}

void AEHighlightColorEditorController::ownPresentFromRect(const CGRect &rect, const UIViewPtr &host) {
  AEAnnotationPopoverViewController::ownPresentFromRect(rect, host);
  if (!m_calloutBar) return;
  m_calloutBar->setArrowX(host ? m_calloutBar->convertPointFromView(CGPointMake(CGRectGetMidX(rect), 0), host).x : 0);
}

void AEHighlightColorEditorController::setPosition(NSInteger position) {
  AEAnnotationPopoverViewController::setPosition(position);
  p_updateAppearance();
}

void AEHighlightColorEditorController::p_updateAppearance() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("p_updateAppearance"), [this] { ownUpdateAppearance(); });
}

void AEHighlightColorEditorController::ownUpdateAppearance() {
  if (!isViewLoaded() || !m_calloutBar) return;
  const NSInteger tag = p_buttonTagForTheme(theme());
  for (const auto &swatch : m_swatches)
    swatch->setSelected(swatch->tag() == tag);
  if (m_addNoteButton && tag)
    m_addNoteButton->setImageForState(themedImage(QStringLiteral("NoteGlyph_%1.png"), stringForStyle(tag)),
                                      UIControlStateNormal);
  m_calloutBar->setUp(position() == 1);
}

void AEHighlightColorEditorController::p_setStyle(NSInteger tag) {
  const AEAnnotationThemePtr theme = themeForTag(tag, this->theme() && this->theme()->invertedContent());
  NSAssert(theme != nullptr, "Unexpected tag style");
  setTheme(theme);
  if (const auto d = editorDelegate()) d->setThemeForAnnotation(editor(), theme, annotation());
}

void AEHighlightColorEditorController::useColorOf(const UIViewPtr &swatch) {
  if (!swatch) return;
  p_setStyle(swatch->tag());
  p_updateAppearance();
}

void AEHighlightColorEditorController::showColorControlsMenu() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("showColorControlsMenu:"), [this] { ownShowColorControlsMenu(); });
}

void AEHighlightColorEditorController::ownShowColorControlsMenu() {
  if (m_calloutBar) m_calloutBar->setControls({colorControls()});
  p_updateAppearance();
}

void AEHighlightColorEditorController::handleAddNoteButton() {
  const auto keep = editor();
  if (const auto d = editorDelegate()) d->editNote(keep, annotation());
  hide();
}

void AEHighlightColorEditorController::handleShareButton() {
  const auto keep = editor();
  if (const auto d = editorDelegate()) d->shareAnnotation(keep, annotation());
  hide();
}

void AEHighlightColorEditorController::handleDeleteButtonTap() {
  const auto keep = editor();
  if (annotation() && !annotation()->annotationNote().isEmpty()) {
    p_postDeleteConfirmation();
  } else if (const auto d = editorDelegate()) {
    d->deleteAnnotation(keep, annotation());
  }
  hide();
}

void AEHighlightColorEditorController::handleRightArrowButton() {
  const auto keep = editor();
  const auto d = editorDelegate();
  hide();
  if (d) d->showEditMenuForAnnotation(keep, annotation());
}

void AEHighlightColorEditorController::p_postDeleteConfirmation() {
  m_deleteConfirmation = std::make_shared<UIAlertView>(
      localized(QStringLiteral("Delete_Highlight_Title")), localized(QStringLiteral("Delete_Highlight_Message")),
      std::static_pointer_cast<UIAlertViewDelegate>(editor()), localized(QStringLiteral("Cancel")),
      QStringList{localized(QStringLiteral("Delete"))});
  m_confirmationHold = editor();
  m_deleteConfirmation->show();
}

void AEHighlightColorEditorController::clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) {
  if (alertView != m_deleteConfirmation) return;
  if (buttonIndex != alertView->cancelButtonIndex())
    if (const auto d = editorDelegate()) d->deleteAnnotation(editor(), annotation());
  m_deleteConfirmation.reset();
}

void AEHighlightColorEditorController::didDismissWithButtonIndex(const UIAlertViewPtr &, NSInteger) {
  m_confirmationHold.reset();
}

void AEHighlightColorEditorController::ownReleaseOutlets() {
  m_calloutBar.reset();
  m_addNoteButton.reset();
  m_deleteButton.reset();
  m_rightArrowButton.reset();
  m_shareButton.reset();
  m_currentColorButton.reset();
}
