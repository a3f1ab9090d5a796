#pragma once

#include "detail/QuoteInput.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// Names one object of the model tree: (type name, object name) segments from
/// the root down, with a cached text form and a cached hash of that text.
///
/// Threads: any number of threads may read one path at once, through text()
/// and hash() too. The first of them builds the text form and its hash
/// together and publishes both once (an atomic state: empty, filling, ready);
/// every reader gets the same text and hash. A copy carries a filled cache
/// along. append changes the path and needs a single owner.
class ObjectPath {
public:
    /// One (type name, object name) segment.
    using Segment = std::pair<std::string, std::string>;

    /// Creates a path without segments (the root).
    ObjectPath() = default;

    /// Copies the segments; shares the text form and copies the hash if they are filled.
    ObjectPath(const ObjectPath& other) : m_segments(other.m_segments) { copyCacheFrom(other); }

    /// Takes over the segments and cache; other is left without segments.
    ObjectPath(ObjectPath&& other) noexcept
        : m_segments(std::move(other.m_segments)), m_textForm(std::move(other.m_textForm)),
          m_hashValue(other.m_hashValue), m_cache(other.m_cache.load(std::memory_order_acquire)) {
        other.m_segments.clear();
        other.m_cache.store(kCacheEmpty, std::memory_order_relaxed);
    }

    /// Copies the segments; shares the text form and copies the hash if they are filled.
    ObjectPath& operator=(const ObjectPath& other) {
        if (this != &other) {
            m_segments = other.m_segments;
            m_cache.store(kCacheEmpty, std::memory_order_relaxed);
            copyCacheFrom(other);
        }
        return *this;
    }

    /// Takes over the segments and cache; other is left without segments.
    ObjectPath& operator=(ObjectPath&& other) noexcept {
        if (this != &other) {
            m_segments = std::move(other.m_segments);
            m_textForm = std::move(other.m_textForm);
            m_hashValue = other.m_hashValue;
            m_cache.store(other.m_cache.load(std::memory_order_acquire), std::memory_order_relaxed);
            other.m_segments.clear();
            other.m_cache.store(kCacheEmpty, std::memory_order_relaxed);
        }
        return *this;
    }

    ~ObjectPath() = default;

    /// Parses the text form: segments introduced by "/" (one leading "/" may be
    /// left out), each a type name optionally followed by ":" and an object
    /// name. Parsing never fails.
    explicit ObjectPath(const std::string& text) {
        const std::size_t length = text.size();
        std::size_t start = (!text.empty() && text[0] == '/') ? 1 : 0;
        while (start < length) {
            std::size_t end = text.find('/', start);
            if (end == std::string::npos) {
                end = length;
            }
            appendSegmentText(text, start, end);
            start = end + 1;
        }
    }

    /// Returns the number of segments.
    std::size_t size() const { return m_segments.size(); }

    /// Returns the type name at position i; throws std::out_of_range past the end.
    const std::string& type(std::size_t i) const { return segmentAt(i, "ObjectPath::type").first; }

    /// Returns the object name at position i; throws std::out_of_range past the end.
    const std::string& name(std::size_t i) const { return segmentAt(i, "ObjectPath::name").second; }

    /// Returns the segments from the root down.
    const std::vector<Segment>& segments() const { return m_segments; }

    /// Adds a segment at the end and drops the cached text and hash.
    void append(const std::string& type, const std::string& name) {
        m_segments.emplace_back(type, name);
        m_cache.store(kCacheEmpty, std::memory_order_relaxed);
    }

    /// Returns a new path with every segment but the last (no segments stay none).
    ObjectPath parent() const {
        ObjectPath result;
        if (!m_segments.empty()) {
            result.m_segments.assign(m_segments.begin(), m_segments.end() - 1);
        }
        return result;
    }

    /// Returns the type name of the last segment, or the fallback text (empty) without segments.
    const std::string& lastType() const { return m_segments.empty() ? fallback() : m_segments.back().first; }

    /// Returns the object name of the last segment, or the fallback text (empty) without segments.
    const std::string& lastName() const { return m_segments.empty() ? fallback() : m_segments.back().second; }

    /// Returns the text form, building and caching it (with the hash) on first use.
    const std::string& text() const {
        fillCache();
        return *m_textForm;
    }

    /// Returns the 64-bit FNV-1a hash of the text form, computing and caching it on first use.
    std::uint64_t hash() const {
        fillCache();
        return m_hashValue;
    }

    ///@{
    /// Compare segment by segment; the fallback text and the caches take no part.
    bool operator==(const ObjectPath& other) const { return m_segments == other.m_segments; }
    bool operator!=(const ObjectPath& other) const { return !(*this == other); }
    ///@}

private:
    void appendSegmentText(const std::string& text, std::size_t start, std::size_t end) {
        const auto first = text.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
        const std::size_t colon = static_cast<std::size_t>(std::find(first, last, ':') - text.begin());
        if (colon == end) {
            m_segments.emplace_back(text.substr(start, end - start), std::string());
        } else {
            m_segments.emplace_back(text.substr(start, colon - start), text.substr(colon + 1, end - colon - 1));
        }
    }

    static constexpr std::uint8_t kCacheEmpty = 0;
    static constexpr std::uint8_t kCacheFilling = 1;
    static constexpr std::uint8_t kCacheReady = 2;

    void fillCache() const {
        if (m_cache.load(std::memory_order_acquire) != kCacheReady) {
            fillCacheOnce();
        }
    }

    // The thread that moves the state from empty to filling builds the text
    // and hash and publishes them as ready; the others wait for that. A
    // filler that fails (std::bad_alloc) puts the state back to empty.
    void fillCacheOnce() const {
        for (;;) {
            std::uint8_t state = m_cache.load(std::memory_order_acquire);
            if (state == kCacheReady) {
                return;
            }
            if (state == kCacheEmpty &&
                m_cache.compare_exchange_strong(state, kCacheFilling, std::memory_order_acquire)) {
                try {
                    buildCache();
                } catch (...) {
                    m_cache.store(kCacheEmpty, std::memory_order_release);
                    throw;
                }
                m_cache.store(kCacheReady, std::memory_order_release);
                return;
            }
            std::this_thread::yield();
        }
    }

    void buildCache() const {
        std::string text;
        for (const Segment& segment : m_segments) {
            text += '/';
            text += segment.first;
            if (!segment.second.empty()) {
                text += ':';
                text += segment.second;
            }
        }
        std::uint64_t value = 0xcbf29ce484222325ULL;
        for (const char byte : text) {
            value ^= static_cast<unsigned char>(byte);
            value *= 0x100000001b3ULL;
        }
        m_textForm = std::make_shared<const std::string>(std::move(text));
        m_hashValue = value;
    }

    // Called while this path is not yet shared or has a single owner.
    void copyCacheFrom(const ObjectPath& other) {
        if (other.m_cache.load(std::memory_order_acquire) == kCacheReady) {
            m_textForm = other.m_textForm;
            m_hashValue = other.m_hashValue;
            m_cache.store(kCacheReady, std::memory_order_relaxed);
        }
    }

    // operation names the public member that asked, for the message.
    const Segment& segmentAt(std::size_t i, const char* operation) const {
        if (i >= m_segments.size()) {
            throw std::out_of_range(std::string(operation) + ": segment " + std::to_string(i) + " out of range in " +
                                    vadrel::detail::quoteInput(text()));
        }
        return m_segments[i];
    }

    // The text that a path without segments answers as its type and name:
    // empty in every path, so one text serves them all.
    static const std::string& fallback() {
        static const std::string empty;
        return empty;
    }

    std::vector<Segment> m_segments;
    // Written only by the thread that holds the filling state. Held apart
    // from the path, so that a path whose text is never asked for carries
    // only a pointer, and copies share one text.
    mutable std::shared_ptr<const std::string> m_textForm;
    mutable std::uint64_t m_hashValue = 0;
    mutable std::atomic<std::uint8_t> m_cache{kCacheEmpty};
};

namespace std {
/// Hashes an object path by its cached FNV-1a hash.
template <>
struct hash<ObjectPath> {
    /// Returns the path's cached hash.
    std::size_t operator()(const ObjectPath& path) const { return static_cast<std::size_t>(path.hash()); }
};
} // namespace std
