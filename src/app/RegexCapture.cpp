#include "app/RegexCapture.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/Log.h"

namespace tessel {
namespace {

// Patterns come from the program's own tables; the bound only keeps a caller that builds patterns
// from data from growing the cache without end.
constexpr std::size_t kMaxCachedPatterns = 512;

class CompiledPattern {
public:
    explicit CompiledPattern(std::string_view pattern) {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // Invalid UTF-8 in a subject (a badly decoded record) only fails to match there.
        m_code =
            ::pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
        if (!m_code) {
            PCRE2_UCHAR message[256] = {};
            ::pcre2_get_error_message(errorCode, message, sizeof message);
            TESSEL_TRACE("app", "regular expression \"" << pattern << "\" not valid at " << errorOffset << ": "
                                                        << reinterpret_cast<const char*>(message));
        }
    }
    ~CompiledPattern() { ::pcre2_code_free(m_code); }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    const pcre2_code* Code() const { return m_code; }

private:
    pcre2_code* m_code = nullptr;
};

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { ::pcre2_match_data_free(data); }
};

std::shared_ptr<const CompiledPattern> Compile(std::string_view pattern) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const CompiledPattern>> cache;
    const std::lock_guard lock(mutex);
    const std::string key(pattern);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    if (cache.size() >= kMaxCachedPatterns) cache.clear();
    auto compiled = std::make_shared<const CompiledPattern>(pattern);
    cache.emplace(key, compiled);
    return compiled;
}

// Runs the pattern once; the capture offsets are in the returned match data (null: no match).
std::unique_ptr<pcre2_match_data, MatchDataFree> Match(const pcre2_code* code, std::string_view text, int& count) {
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(::pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return nullptr;
    count = ::pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    if (count <= 0) return nullptr;
    return data;
}

}  // namespace

std::string RegexCapture(std::string_view text, std::string_view pattern, int group) {
    if (group < 0) return {};
    const auto compiled = Compile(pattern);
    if (!compiled->Code()) return {};
    int count = 0;
    const auto data = Match(compiled->Code(), text, count);
    // Groups past the count took no part in the match.
    if (!data || group >= count) return {};
    const PCRE2_SIZE* offsets = ::pcre2_get_ovector_pointer(data.get());
    const auto pair = 2 * static_cast<std::size_t>(group);
    const PCRE2_SIZE start = offsets[pair];
    const PCRE2_SIZE end = offsets[pair + 1];
    if (start == PCRE2_UNSET || end < start) return {};
    return std::string(text.substr(start, end - start));
}

bool RegexMatches(std::string_view text, std::string_view pattern) {
    const auto compiled = Compile(pattern);
    if (!compiled->Code()) return false;
    int count = 0;
    return Match(compiled->Code(), text, count) != nullptr;
}

}  // namespace tessel
