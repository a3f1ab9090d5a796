#pragma once

#include "Export.h"
#include "IModelChange.h"
#include "TreeDifference.h"
#include "detail/BuildOnce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// The model change over a filled tree difference. A report's object type is
/// the type of its path's last segment. The adapter shares the difference's
/// change record (O(1)), which holds what the records point into (the compared
/// trees, the copied entries), so it stays valid after the difference, the
/// trees and the states are gone. It builds each answer on first use from the
/// record: the records of each type on the first query that needs them, the
/// objects of one type and kind or the parameters of one type and name when
/// first asked; emptyFor, empty and size read the record alone. A returned
/// reference stays valid as long as the adapter. A copy shares the record and
/// builds its own answers; a move leaves its source as an adapter over an
/// empty difference, with no answer built.
///
/// Threads: every query may be called from several threads at once; each
/// answer is built once, by the first caller, and the others wait for it.
class VADREL_STATEENGINE_MODEL_API ModelChangeAdapter : public IModelChange {
public:
    /// The change record the adapter answers from.
    using ChangeRecord = TreeDifference::ChangeRecord;

    /// Shares the change record of difference; builds no answer yet.
    explicit ModelChangeAdapter(const TreeDifference& difference);
    /// Shares the record of other; builds its answers anew.
    ModelChangeAdapter(const ModelChangeAdapter& other);
    /// Takes over the record of other; builds its answers anew. other answers
    /// as an adapter over an empty difference, its earlier answers dropped.
    ModelChangeAdapter(ModelChangeAdapter&& other) noexcept;
    ModelChangeAdapter& operator=(const ModelChangeAdapter&) = delete;
    ModelChangeAdapter& operator=(ModelChangeAdapter&&) = delete;
    ~ModelChangeAdapter() override;

    /// Answers true when the difference holds no report at all.
    bool empty() const { return m_record->empty(); }

    /// Returns the number of reports.
    std::size_t size() const { return m_record->size(); }

    /// Returns the change record the answers come from, for readers that
    /// read it in place; it lives as long as the adapter.
    const ChangeRecord& record() const { return *m_record; }

    bool emptyFor(const std::set<std::string>& types) const override;
    const std::unordered_set<ObjectPath>& firstKindObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& changedObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& thirdKindObjects(const std::string& type) const override;
    const std::vector<ParameterPath>& changedParameters() const override;
    const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                        const std::string& name) const override;

private:
    using Record = TreeDifference::Record;
    using Kind = TreeDifference::Kind;
    static constexpr std::size_t kKinds = 3;

    // The records of one type, and the answers about them built so far. The
    // records by type are built under m_indexMutex, every answer about one
    // type under m_answersMutex, which also guards the parameters by name.
    struct TypeAnswers {
        std::vector<const Record*> records;
        std::array<vadrel::detail::BuildOnce, kKinds> built;
        std::array<std::unordered_set<ObjectPath>, kKinds> objects;
        std::unordered_map<std::string, std::vector<ParameterPath>> parametersByName;
    };

    TypeAnswers* answersOf(const std::string& type) const;
    const std::unordered_set<ObjectPath>& objectsOf(const std::string& type, Kind kind) const;
    std::vector<ParameterPath> parametersNamed(const TypeAnswers& answers, std::uint32_t nameId) const;
    void dropAnswers() noexcept;

    std::shared_ptr<const ChangeRecord> m_record;
    mutable std::mutex m_indexMutex;
    mutable std::mutex m_answersMutex;
    mutable vadrel::detail::BuildOnce m_indexed;
    // Indexed by the record's type ids.
    mutable std::vector<TypeAnswers> m_types;
    mutable vadrel::detail::BuildOnce m_changedParametersBuilt;
    mutable std::vector<ParameterPath> m_changedParameters;
    const std::unordered_set<ObjectPath> m_noObjects;
    const std::vector<ParameterPath> m_noParameters;
};
