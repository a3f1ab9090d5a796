#pragma once

#include "Export.h"
#include "IModelChange.h"
#include "TreeDifference.h"
#include "detail/BuildOnce.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// The model change over a filled tree difference. A report's object type is
/// the type of its path's last segment. The adapter copies the difference's
/// records and shares what they point into (the compared trees, the copied
/// entries), so it stays valid after the difference, the trees and the states
/// are gone. It builds each answer on first use: the types of the reports on
/// the first query, the objects of one type and kind or the parameters of one
/// type and name when first asked. A returned reference stays valid as long
/// as the adapter. A copy or a move is independent of its source: it takes
/// the records and builds its own answers. A move leaves its source as an
/// adapter over an empty difference, with no answer built.
///
/// Threads: every query may be called from several threads at once; each
/// answer is built once, by the first caller, and the others wait for it.
class VADREL_STATEENGINE_MODEL_API ModelChangeAdapter : public IModelChange {
public:
    /// Takes the reports of difference; indexes nothing yet.
    explicit ModelChangeAdapter(const TreeDifference& difference);
    /// Copies the records of other; builds its answers anew.
    ModelChangeAdapter(const ModelChangeAdapter& other);
    /// Takes over the records of other; builds its answers anew. other answers
    /// as an adapter over an empty difference, its earlier answers dropped.
    ModelChangeAdapter(ModelChangeAdapter&& other) noexcept;
    ModelChangeAdapter& operator=(const ModelChangeAdapter&) = delete;
    ModelChangeAdapter& operator=(ModelChangeAdapter&&) = delete;
    ~ModelChangeAdapter() override;

    /// Answers true when the difference holds no report at all.
    bool empty() const;

    /// Returns the number of reports.
    std::size_t size() const { return m_records.size(); }

    bool emptyFor(const std::set<std::string>& types) const override;
    const std::unordered_set<ObjectPath>& firstKindObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& changedObjects(const std::string& type) const override;
    const std::unordered_set<ObjectPath>& thirdKindObjects(const std::string& type) const override;
    const std::vector<ParameterPath>& changedParameters() const override;
    const std::vector<ParameterPath>& changedParameters(const std::string& type,
                                                        const std::string& name) const override;

    /// Calls visit(const ModelEntry&) with the entry of every report of this
    /// type and kind (for a difference, the newer entry), in report order,
    /// reading the records in place: nothing is copied or hashed.
    template <class Visit>
    void forEachReported(const std::string& type, TreeDifference::Kind kind, Visit&& visit) const {
        const TypeAnswers* answers = answersOf(type);
        if (answers == nullptr || answers->counts[static_cast<std::size_t>(kind)] == 0) {
            return;
        }
        for (const Record* record : answers->records) {
            if (record->kind == kind) {
                visit(record->reported());
            }
        }
    }

    /// Calls visit(const ModelEntry&) with the newer entry of every changed
    /// object of this type whose parameter name changed, in report order (the
    /// objects of changedParameters(type, name)), reading the records in place.
    template <class Visit>
    void forEachChangeOfParameter(const std::string& type, const std::string& name, Visit&& visit) const {
        const TypeAnswers* answers = answersOf(type);
        const std::uint32_t id = nameId(name);
        if (answers == nullptr || id == kNoName) {
            return;
        }
        for (const Record* record : answers->records) {
            if (changedNamesOf(*record, id)) {
                visit(*record->right);
            }
        }
    }

    /// Calls visit(const ModelEntry&, const std::string& name) for every
    /// changed parameter of every changed object, in report order and by name
    /// within one object (the parameters of changedParameters()), reading the
    /// records in place.
    template <class Visit>
    void forEachChangedParameter(Visit&& visit) const {
        for (const Record& record : m_records) {
            for (std::size_t k = 0; k < record.changedCount; ++k) {
                visit(*record.right, m_changedNames[m_changedNameIds[record.firstChanged + k]]);
            }
        }
    }

private:
    using Record = TreeDifference::Record;
    using Kind = TreeDifference::Kind;
    static constexpr std::uint32_t kNoName = ~std::uint32_t{0};
    static constexpr std::size_t kKinds = 3;

    // The reports of one type, and the answers about them built so far. The
    // index of the types is built under m_indexMutex, every answer about one
    // type under m_answersMutex, which also guards the parameters by name.
    struct TypeAnswers {
        std::vector<const Record*> records;
        std::array<std::size_t, kKinds> counts{};
        std::array<vadrel::detail::BuildOnce, kKinds> built;
        std::array<std::unordered_set<ObjectPath>, kKinds> objects;
        std::unordered_map<std::string, std::vector<ParameterPath>> parametersByName;
    };

    const std::unordered_map<std::string, TypeAnswers>& types() const;
    const TypeAnswers* answersOf(const std::string& type) const;
    std::uint32_t nameId(const std::string& name) const;
    bool changedNamesOf(const Record& record, std::uint32_t nameId) const;
    const std::unordered_set<ObjectPath>& objectsOf(const std::string& type, Kind kind) const;

    std::vector<ParameterPath> parametersNamed(const TypeAnswers& answers, std::uint32_t nameId) const;
    void dropAnswers() noexcept;

    std::vector<Record> m_records;
    std::vector<std::string> m_changedNames;
    std::vector<std::uint32_t> m_changedNameIds;
    TreeDifference::HeldTrees m_heldTrees;
    TreeDifference::Holders m_heldEntries;
    mutable std::mutex m_indexMutex;
    mutable std::mutex m_answersMutex;
    mutable vadrel::detail::BuildOnce m_indexed;
    mutable std::unordered_map<std::string, TypeAnswers> m_types;
    mutable vadrel::detail::BuildOnce m_changedParametersBuilt;
    mutable std::vector<ParameterPath> m_changedParameters;
    const std::unordered_set<ObjectPath> m_noObjects;
    const std::vector<ParameterPath> m_noParameters;
};
