#pragma once
// The rank-data request: one GET of the score service's rank query on a thread of its own. Its
// done handler runs on that thread with the reader, whose response text is the enciphered rank
// data (empty on failure). The owner cancels and joins it before whatever the handler uses goes.
#include "net/THttpReadThread.h"

namespace tessel {

class TRankDataReader : public THttpReadThread {
public:
    explicit TRankDataReader(int rankType, HttpRequestOptions options = ReaderOptions(), Clock& clock = DefaultClock());
    /// Cancels a running request and waits for the thread: the handler reads RankType().
    ~TRankDataReader() override;
    TRankDataReader(const TRankDataReader&) = delete;
    TRankDataReader& operator=(const TRankDataReader&) = delete;

    int RankType() const { return m_rankType; }

private:
    const int m_rankType;
};

}  // namespace tessel
