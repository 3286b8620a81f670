/*
 * Passes a source's change messages to its delegate, held weakly, in two steps: a flag recorded by
 * setDelegate says whether the message is wanted, then the weak pointer is locked for the call.
 * The delegate receives the source through shared_from_this, so a shared_ptr must own the source
 * before anything is sent.
 */
#include "QVLibraryBooksDataSource.h"

void QVLibraryBooksDataSource::setDelegate(const std::shared_ptr<QVLibraryBooksDataSourceDelegate> &delegate) {
  if (delegate == m_delegate.lock()) return;
  // The answers are recorded once, so a delegate that later changes them is not asked again while
  // it stays set. Clearing the delegate leaves the old flags; sends then end at the failed lock.
  m_delegate = delegate;
  // The required questions are part of the delegate's type, so every delegate answers them.
  if (delegate)
    m_flags = {delegate->respondsToDataSourceWillChangeContent(), delegate->respondsToDidChangeSection(),
               delegate->respondsToDidChangeObject(), delegate->respondsToDataSourceDidChangeContent()};
}

void QVLibraryBooksDataSource::sendWillChangeContent() {
  if (!m_flags.hasWillChangeContent) return;
  if (const auto delegate = m_delegate.lock()) delegate->dataSourceWillChangeContent(shared_from_this());
}

void QVLibraryBooksDataSource::sendDidChangeSection(NSUInteger section, int changeType) {
  if (!m_flags.hasDidChangeSection) return;
  // The locked pointer keeps the delegate alive until its method returns.
  if (const auto delegate = m_delegate.lock())
    delegate->didChangeSectionAtIndexForChangeType(shared_from_this(), section, changeType);
}

void QVLibraryBooksDataSource::sendDidChangeObject(const NSManagedObjectPtr &object,
                                                   const std::optional<NSIndexPath> &indexPath, int changeType,
                                                   const std::optional<NSIndexPath> &newIndexPath) {
  if (!m_flags.hasDidChangeObject) return;
  if (const auto delegate = m_delegate.lock())
    delegate->didChangeObjectAtIndexPathForChangeTypeNewIndexPath(shared_from_this(), object, indexPath, changeType,
                                                                  newIndexPath);
}

void QVLibraryBooksDataSource::sendDidChangeContent() {
  if (!m_flags.hasDidChangeContent) return;
  if (const auto delegate = m_delegate.lock()) delegate->dataSourceDidChangeContent(shared_from_this());
}
