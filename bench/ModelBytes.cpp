/*
 * Computes how much heap a model tree holds by walking it and adding up block sizes, without
 * having watched its construction. modelBytes first measures the fixed-size blocks by making one
 * of each, then visits the object nodes and adds their blocks, texts, lists and paths to the
 * matching sums. Sharing is not tracked: a block that two trees hold counts in full for each.
 */
#include "bench/ModelBytes.h"

#include "bench/AllocationCounter.h"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>

#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

using Index = otree::TypeToName<ModelEntry>;
using Group = otree::NameToObject<ModelEntry>;

// Returns the bytes that make requests through operator new, freed again.
template <class Make>
std::uint64_t requestedBytes(Make make) {
    // make has already destroyed its object when the totals are read again, so bytes has to be a
    // running sum of requests that frees do not lower.
    const AllocationTotals start = allocationTotals();
    make();
    return allocationTotals().bytes - start.bytes;
}

// The blocks of the model's objects, measured once: the bytes each request
// asks for (the shared-ownership counts that make_shared puts in front of the
// object included), as usable sizes.
struct BlockSizes {
    std::uint64_t entry = usableBytes(requestedBytes([] { std::make_shared<ModelEntry>(); }));
    // usableBytes sees the sum of the requests, so each callable should cause just one. Here a
    // name that fits in place and a plain number leave the map node as the sole block.
    std::uint64_t parameterNode = usableBytes(requestedBytes([] {
        ModelEntry::Parameters parameters;
        parameters.emplace("Area", RealParameter(1.0));
    }));
    std::uint64_t index = usableBytes(requestedBytes([] { std::make_shared<Index>(); }));
    std::uint64_t group = usableBytes(requestedBytes([] { std::make_shared<Group>(); }));
};

// Returns the heap bytes of a text: none while it fits in the string itself.
std::uint64_t textHeap(const std::string& text) {
    const char* inPlace = reinterpret_cast<const char*>(&text);
    if (text.data() >= inPlace && text.data() < inPlace + sizeof text) {
        return 0;
    }
    // Uses the capacity, not the length, plus one for the terminating null.
    return usableBytes(text.capacity() + 1);
}

// The heap bytes that a value holds, element heaps of lists included.
class ValueHeap : public boost::static_visitor<std::uint64_t> {
public:
    std::uint64_t operator()(const NoValue&) const { return 0; }
    std::uint64_t operator()(double) const { return 0; }
    std::uint64_t operator()(std::int32_t) const { return 0; }
    std::uint64_t operator()(bool) const { return 0; }
    std::uint64_t operator()(const std::string& text) const { return textHeap(text); }
    std::uint64_t operator()(const Expression& expression) const { return textHeap(expression.text); }
    std::uint64_t operator()(const Reference& reference) const { return textHeap(reference.text); }
    // The single-value parameters are variants themselves, so the visitor goes on to what they
    // hold: RealParameter(1.0) ends at the double overload and adds 0.
    std::uint64_t operator()(const RealParameter& value) const { return boost::apply_visitor(*this, value); }
    std::uint64_t operator()(const IntegerParameter& value) const { return boost::apply_visitor(*this, value); }
    std::uint64_t operator()(const LogicalParameter& value) const { return boost::apply_visitor(*this, value); }
    std::uint64_t operator()(const StringParameter& value) const { return boost::apply_visitor(*this, value); }
    std::uint64_t operator()(const RealTripletParameter& list) const { return listHeap(list.values); }
    std::uint64_t operator()(const RealListParameter& list) const { return listHeap(list.values); }
    std::uint64_t operator()(const IntegerListParameter& list) const { return listHeap(list.values); }
    std::uint64_t operator()(const LogicalListParameter& list) const { return listHeap(list.values); }
    std::uint64_t operator()(const StringListParameter& list) const { return listHeap(list.values); }

private:
    // Adds one block for the vector's full capacity, spare room included, and then only what the
    // elements hold outside it; an element's own size is already in the block.
    template <class Element>
    std::uint64_t listHeap(const std::vector<Element>& values) const {
        std::uint64_t bytes = values.capacity() == 0 ? 0 : usableBytes(values.capacity() * sizeof(Element));
        for (const Element& value : values) {
            bytes += (*this)(value);
        }
        return bytes;
    }
};

void addEntry(ModelBytes& bytes, const BlockSizes& blocks, const ModelEntry& entry) {
    bytes.entry += blocks.entry;
    for (const auto& [name, value] : entry.parameters()) {
        // The node already contains the name and value objects, so only their outside texts and
        // lists are added.
        bytes.entry += blocks.parameterNode + textHeap(name);
        bytes.values += boost::apply_visitor(ValueHeap(), value);
    }
    const auto& segments = entry.path().segments();
    if (segments.capacity() != 0) {
        bytes.path += usableBytes(segments.capacity() * sizeof(ObjectPath::Segment));
    }
    for (const auto& [type, name] : segments) {
        bytes.path += textHeap(type) + textHeap(name);
    }
}

// Calls visit(node) for every object node of tree, depth first.
template <class Visit>
void forEachNode(const ModelTree& tree, Visit visit) {
    // A stack of pointers replaces recursion. level refers to the tree itself, not to the stack
    // slot, so the pop and later pushes leave it valid; the tree must stay unchanged during the
    // walk.
    std::vector<const ModelTree*> pending{&tree};
    while (!pending.empty()) {
        const ModelTree& level = *pending.back();
        pending.pop_back();
        for (const auto& [type, group] : level.children()) {
            for (const auto& [name, node] : vadrel::read(group)) {
                visit(node);
                pending.push_back(&node.subtree);
            }
        }
    }
}

} // namespace

// The root's index and groups, then each object's own part and the index and groups below it.
ModelBytes modelBytes(const ModelTree& tree) {
    const BlockSizes blocks;
    ModelBytes bytes;
    const auto addIndexAndGroups = [&bytes, &blocks](const ModelTree& level) {
        if (level.childrenHandle()) {
            bytes.handles += blocks.index;
            for (const auto& typeGroup : level.children()) {
                bytes.handles += typeGroup.second ? blocks.group : 0;
            }
        }
    };
    // The root has no object node, so the walk below would miss its index and groups.
    addIndexAndGroups(tree);
    forEachNode(tree, [&](const otree::ObjectNode<ModelEntry>& node) {
        ++bytes.objects;
        bytes.handles += sizeof node;
        if (node.entry) {
            addEntry(bytes, blocks, *node.entry);
        }
        addIndexAndGroups(node.subtree);
    });
    return bytes;
}

// The returned text is dropped: the call matters for the cache it fills in each entry's path.
void fillPathTexts(const ModelTree& tree) {
    forEachNode(tree, [](const otree::ObjectNode<ModelEntry>& node) { vadrel::read(node.entry).path().text(); });
}

} // namespace bench
