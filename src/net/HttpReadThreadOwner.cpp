/*
 * Keeps started THttpReadThread objects in a mutex-guarded list. Start and Count first free those
 * that report Finished, and the destructor cancels and frees the rest.
 */
#include "net/HttpReadThreadOwner.h"

#include <algorithm>

namespace tessel {

// The list is swapped out under the lock, so cancelling and joining run without holding it; every
// reader is cancelled before any is freed.
HttpReadThreadOwner::~HttpReadThreadOwner() {
    std::vector<std::unique_ptr<THttpReadThread>> readers;
    {
        std::lock_guard lock(m_mutex);
        readers.swap(m_readers);
    }
    for (auto& reader : readers) reader->Cancel();
    readers.clear();  // joins
}

void HttpReadThreadOwner::Start(std::unique_ptr<THttpReadThread> reader) {
    if (!reader) return;
    std::lock_guard lock(m_mutex);
    ReapFinishedLocked();
    reader->Start();
    m_readers.push_back(std::move(reader));
}

std::size_t HttpReadThreadOwner::Count() {
    std::lock_guard lock(m_mutex);
    ReapFinishedLocked();
    return m_readers.size();
}

void HttpReadThreadOwner::ReapFinishedLocked() {
    // A finished reader's thread has left its last callback; joining it takes no time.
    std::erase_if(m_readers, [](const std::unique_ptr<THttpReadThread>& reader) { return reader->Finished(); });
}

}  // namespace tessel
