#include "Controllers/Courses/EDInfoCustomViewController.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Model/EDWebPage.h"
#include "Teacher/LMRPage.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

void EDInfoCustomViewController::loadView() {
  auto view = std::make_shared<UIView>(CGRectZero);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_bodyTextView = std::make_shared<UITextView>(CGRectZero);
  m_bodyTextView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_bodyTextView->setFont(UIFont::systemFontOfSize(16));
  m_bodyTextView->setTextAlignment(NSTextAlignmentNatural);
  m_bodyTextView->setEditable(false);
  m_bodyTextView->setAlwaysBounceVertical(true);
  m_bodyTextView->setDataDetectorTypes(UIDataDetectorTypeAll);
  m_bodyTextView->setTextContainerInset(QVDeviceIsPadIdiom() ? UIEdgeInsets{30, 50, 0, 50} : UIEdgeInsets{15, 15, 0, 15});
  view->addSubview(m_bodyTextView);
  setView(view);
}

void EDInfoCustomViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  reloadInfoPageData();
}

void EDInfoCustomViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDInfoCustomViewController::reloadFromStore() {
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDWebPage::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("pageID == %@"), m_infoPageID));
  request->setFetchLimit(1);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(QStringList{QStringLiteral("title"), QStringLiteral("body")});
  NSErrorPtr error;
  const auto rows = m_moc->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  if (!rows.empty()) {
    m_pageTitle = rows.back().value(QStringLiteral("title")).toString();
    m_pageBody = rows.back().value(QStringLiteral("body")).toString();
  }
}

void EDInfoCustomViewController::reloadInfoPageData() {
  if (!m_moc && m_page) {
    m_pageTitle = m_page->title();
    m_pageBody = m_page->body();
  } else if (!m_moc || m_infoPageID.isNull()) {
    return;
  } else {
    reloadFromStore();
  }
  if (!m_bodyTextView) return;
  auto text = std::make_shared<NSMutableAttributedString>(QString());
  if (QVDeviceIsPhoneIdiom()) {
    navigationItem()->setTitle(m_pageTitle);
  } else if (!m_pageTitle.isNull()) {
    text->appendAttributedString(NSAttributedString(
        m_pageTitle, {{NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(26))}}));
    text->appendAttributedString(
        NSAttributedString(QStringLiteral("\n\n"), {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(10))}}));
  }
  if (!m_pageBody.isNull()) {
    const auto body =
        LMR::attributedStringByConvertingHTML(m_pageBody, EDInfoDetailViewController::defaultInfoPageBodyAttributes());
    body->addAttribute(NSParagraphStyleAttributeName,
                       QVariant::fromValue(NSParagraphStylePtr(ED::mutableParagraphStyleWithExactLineHeight(23))),
                       {0, body->length()});
    text->appendAttributedString(*body);
  }
  m_bodyTextView->setAttributedText(text);
}
