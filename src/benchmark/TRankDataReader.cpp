/*
 * Keeps the rank type for the done handler, and cancels before joining when it is destroyed.
 */
#include "benchmark/TRankDataReader.h"

namespace tessel {

TRankDataReader::TRankDataReader(int rankType, HttpRequestOptions options, Clock& clock)
    : THttpReadThread(std::move(options), clock), m_rankType(rankType) {}

TRankDataReader::~TRankDataReader() {
    Cancel();
    Join();
}

}  // namespace tessel
