// The piece tree: a change made in place where it fits one leaf, and by
// splitting and joining trees where it does not.
//
// Index:
//   1. references and copies of nodes
//   2. the cursor
//   3. subtrees and the nodes made from gathered entries
//   4. join and split
//   5. a change inside one leaf, in place
//   6. replace, collect, and the check of the bounds
#include "engine/piece_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

// ---------------------------------------------------------------------------
// 1. References and copies
// ---------------------------------------------------------------------------

namespace {

void retainNode(Node* node) { node->refs.fetch_add(1, std::memory_order_relaxed); }

// The last reference frees the node and lets go of its children. A release
// on another thread is ordered before a check for a single owner
// (acquire in isUnique), so a node found unique is no longer read there.
void releaseNode(Node* node) noexcept
{
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (node->level > 0)
        for (std::size_t i = 0; i < node->count; ++i)
            releaseNode(node->branch.children[i]);
    delete node;
}

bool isUnique(const Node* node) { return node->refs.load(std::memory_order_acquire) == 1; }

NodeRef cloneNode(const Node* node)
{
    NodeRef copy(new Node(node->level));
    copy->count = node->count;
    if (node->level == 0) {
        std::copy_n(node->pieces, node->count, copy->pieces);
    } else {
        for (std::size_t i = 0; i < node->count; ++i) {
            retainNode(node->branch.children[i]);
            copy->branch.children[i] = node->branch.children[i];
            copy->branch.lengths[i] = node->branch.lengths[i];
        }
    }
    return copy;
}

// The node behind `ref`, made the tree's own: a shared one is copied first.
// The copy holds what the original did, so a tree whose copying stops half
// way for want of memory still reads as before.
Node* ownRoot(NodeRef& ref)
{
    if (!isUnique(ref.get()))
        ref = cloneNode(ref.get());
    return ref.get();
}

Node* ownChild(Node* parent, std::size_t index)
{
    Node* child = parent->branch.children[index];
    if (isUnique(child))
        return child;
    Node* copy = cloneNode(child).release();
    parent->branch.children[index] = copy;
    releaseNode(child);
    return copy;
}

}  // namespace

NodeRef::NodeRef(const NodeRef& other) : node_(other.node_)
{
    if (node_ != nullptr)
        retainNode(node_);
}

NodeRef::~NodeRef()
{
    if (node_ != nullptr)
        releaseNode(node_);
}

// ---------------------------------------------------------------------------
// 2. The cursor
// ---------------------------------------------------------------------------

// An offset at the very end lands on the last piece, so a cursor can always
// be made on a tree that is not empty.
PieceCursor::PieceCursor(const Node* root, std::uint64_t offset)
{
    const Node* node = root;
    for (;;) {
        std::size_t i = 0;
        if (node->level == 0) {
            while (i + 1 < node->count && offset >= start_ + node->pieces[i].length())
                start_ += node->pieces[i++].length();
            path_[depth_++] = {node, i};
            return;
        }
        while (i + 1 < node->count && offset >= start_ + node->branch.lengths[i])
            start_ += node->branch.lengths[i++];
        path_[depth_++] = {node, i};
        node = node->branch.children[i];
    }
}

bool PieceCursor::next()
{
    std::size_t d = depth_;
    while (d > 0 && path_[d - 1].index + 1 >= path_[d - 1].node->count)
        --d;
    if (d == 0)
        return false;
    start_ += piece().length();
    ++path_[d - 1].index;
    const Node* node = path_[d - 1].node;
    while (node->level > 0) {
        node = node->branch.children[path_[d - 1].index];
        path_[d++] = {node, 0};
    }
    return true;
}

// ---------------------------------------------------------------------------
// 3. Subtrees and new nodes
// ---------------------------------------------------------------------------

namespace {

// A subtree with its length; no node for an empty one.
struct Sub {
    NodeRef node;
    std::uint64_t length = 0;

    std::uint8_t level() const { return node->level; }
    std::size_t count() const { return node->count; }
};

Sub childOf(const Node* parent, std::size_t index)
{
    Node* child = parent->branch.children[index];
    retainNode(child);
    return {NodeRef(child), parent->branch.lengths[index]};
}

// What the nodes of one level hold between them, gathered to be packed into
// new nodes: pieces at the leaves, subtrees above.
struct Entries {
    explicit Entries(std::uint8_t entriesLevel) : level(entriesLevel) {}

    void addPiece(const Piece& piece) { pieces[count++] = piece; }
    void addSub(Sub sub) { children[count++] = std::move(sub); }
    // The entries [begin, end) of `node`, which is at this level.
    void addFrom(const Node* node, std::size_t begin, std::size_t end)
    {
        for (std::size_t i = begin; i < end; ++i) {
            if (level == 0)
                addPiece(node->pieces[i]);
            else
                addSub(childOf(node, i));
        }
    }
    void addAll(const Sub& sub) { addFrom(sub.node.get(), 0, sub.count()); }

    std::uint8_t level;
    std::size_t count = 0;
    Piece pieces[2 * NODE_CAPACITY];
    Sub children[2 * NODE_CAPACITY];
};

Sub leafOf(const Piece* pieces, std::size_t count)
{
    if (count == 0)
        return {};
    NodeRef node(new Node(0));
    std::copy_n(pieces, count, node->pieces);
    node->count = static_cast<std::uint16_t>(count);
    return {std::move(node), totalLength(pieces, count)};
}

Sub branchOf(std::uint8_t level, const Sub* children, std::size_t count)
{
    NodeRef node(new Node(level));
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        retainNode(children[i].node.get());
        node->branch.children[i] = children[i].node.get();
        node->branch.lengths[i] = children[i].length;
        total += children[i].length;
    }
    node->count = static_cast<std::uint16_t>(count);
    return {std::move(node), total};
}

Sub nodeOf(const Entries& entries, std::size_t begin, std::size_t end)
{
    if (entries.level == 0)
        return leafOf(entries.pieces + begin, end - begin);
    return branchOf(entries.level, entries.children + begin, end - begin);
}

// Up to two nodes of one level.
struct Packed {
    Sub parts[2];
    std::size_t count = 0;
};

// Gathered entries (at most two nodes' worth) as one node, or as two halves
// when they do not fit one: each half then holds at least half a node.
Packed pack(const Entries& entries)
{
    Packed packed;
    if (entries.count == 0)
        return packed;
    if (entries.count <= NODE_CAPACITY) {
        packed.parts[0] = nodeOf(entries, 0, entries.count);
        packed.count = 1;
        return packed;
    }
    const std::size_t half = entries.count / 2;
    packed.parts[0] = nodeOf(entries, 0, half);
    packed.parts[1] = nodeOf(entries, half, entries.count);
    packed.count = 2;
    return packed;
}

void addPacked(Entries& entries, Packed packed)
{
    for (std::size_t i = 0; i < packed.count; ++i)
        entries.addSub(std::move(packed.parts[i]));
}

// The tree over packed nodes of `level`: two get a new root above them.
Sub rootOf(Packed packed, std::uint8_t level)
{
    if (packed.count == 0)
        return {};
    if (packed.count == 1)
        return std::move(packed.parts[0]);
    return branchOf(static_cast<std::uint8_t>(level + 1), packed.parts, 2);
}

// The tree of the children [begin, end) of `parent`: the child itself when
// it is one, a new root over them otherwise.
Sub treeOfChildren(const Node* parent, std::size_t begin, std::size_t end)
{
    if (begin == end)
        return {};
    if (end - begin == 1)
        return childOf(parent, begin);
    Entries entries(parent->level);
    entries.addFrom(parent, begin, end);
    return nodeOf(entries, 0, entries.count);
}

// A tree of `pieces`, every level spread evenly over as few nodes as hold it,
// so that every node but the root is at least half full.
Sub build(std::span<const Piece> pieces)
{
    if (pieces.empty())
        return {};
    const auto groupsFor = [](std::size_t count) { return (count + NODE_CAPACITY - 1) / NODE_CAPACITY; };
    std::vector<Sub> level;
    const std::size_t leaves = groupsFor(pieces.size());
    for (std::size_t i = 0, at = 0; i < leaves; ++i) {
        const std::size_t size = pieces.size() / leaves + (i < pieces.size() % leaves ? 1 : 0);
        level.push_back(leafOf(pieces.data() + at, size));
        at += size;
    }
    for (std::uint8_t height = 1; level.size() > 1; ++height) {
        std::vector<Sub> above;
        const std::size_t groups = groupsFor(level.size());
        for (std::size_t i = 0, at = 0; i < groups; ++i) {
            const std::size_t size = level.size() / groups + (i < level.size() % groups ? 1 : 0);
            above.push_back(branchOf(height, level.data() + at, size));
            at += size;
        }
        level = std::move(above);
    }
    return std::move(level.front());
}

// ---------------------------------------------------------------------------
// 4. Join and split
// ---------------------------------------------------------------------------
//
// Both work on whole trees whose root may hold fewer entries than
// NODE_MINIMUM, and give trees of the same kind. Neither changes a node it
// is given: what differs is made anew and the rest is shared, so the tree
// being changed reads as before until its root is replaced at the end.

Packed appendRight(const Sub& high, const Sub& low);
Packed prependLeft(const Sub& low, const Sub& high);

Sub join(Sub left, Sub right)
{
    if (!left.node)
        return right;
    if (!right.node)
        return left;
    const std::uint8_t level = std::max(left.level(), right.level());
    if (left.level() == right.level()) {
        if (left.count() >= NODE_MINIMUM && right.count() >= NODE_MINIMUM) {
            const Sub both[2] = {std::move(left), std::move(right)};
            return branchOf(static_cast<std::uint8_t>(level + 1), both, 2);
        }
        Entries entries(level);
        entries.addAll(left);
        entries.addAll(right);
        return rootOf(pack(entries), level);
    }
    return rootOf(left.level() > right.level() ? appendRight(left, right) : prependLeft(left, right), level);
}

// `low` joins the right edge of the higher tree `high` as a subtree of its
// own level; a root too small to be a child is merged with its neighbour.
Packed appendRight(const Sub& high, const Sub& low)
{
    const Node* node = high.node.get();
    const std::size_t last = node->count - 1;
    Entries entries(node->level);
    entries.addFrom(node, 0, last);
    Sub edge = childOf(node, last);
    if (edge.level() != low.level()) {
        addPacked(entries, appendRight(edge, low));
    } else if (low.count() >= NODE_MINIMUM) {
        entries.addSub(std::move(edge));
        entries.addSub(low);
    } else {
        Entries merged(low.level());
        merged.addAll(edge);
        merged.addAll(low);
        addPacked(entries, pack(merged));
    }
    return pack(entries);
}

Packed prependLeft(const Sub& low, const Sub& high)
{
    const Node* node = high.node.get();
    Entries entries(node->level);
    Sub edge = childOf(node, 0);
    if (edge.level() != low.level()) {
        addPacked(entries, prependLeft(low, edge));
    } else if (low.count() >= NODE_MINIMUM) {
        entries.addSub(low);
        entries.addSub(std::move(edge));
    } else {
        Entries merged(low.level());
        merged.addAll(low);
        merged.addAll(edge);
        addPacked(entries, pack(merged));
    }
    entries.addFrom(node, 1, node->count);
    return pack(entries);
}

// The tree cut before the byte at `offset`, 0 < offset < tree.length.
std::pair<Sub, Sub> split(const Sub& tree, std::uint64_t offset)
{
    const Node* node = tree.node.get();
    std::size_t i = 0;
    std::uint64_t start = 0;
    if (node->level == 0) {
        while (offset >= start + node->pieces[i].length())
            start += node->pieces[i++].length();
        const Piece& cut = node->pieces[i];
        Entries left(0);
        Entries right(0);
        left.addFrom(node, 0, i);
        if (offset > start) {
            left.addPiece(cut.first(offset - start));
            right.addPiece(cut.after(offset - start));
        } else {
            right.addPiece(cut);
        }
        right.addFrom(node, i + 1, node->count);
        return {nodeOf(left, 0, left.count), nodeOf(right, 0, right.count)};
    }
    while (offset >= start + node->branch.lengths[i])
        start += node->branch.lengths[i++];
    if (offset == start)
        return {treeOfChildren(node, 0, i), treeOfChildren(node, i, node->count)};
    auto [low, high] = split(childOf(node, i), offset - start);
    return {join(treeOfChildren(node, 0, i), std::move(low)),
            join(std::move(high), treeOfChildren(node, i + 1, node->count))};
}

std::pair<Sub, Sub> splitAt(const Sub& tree, std::uint64_t offset)
{
    if (offset == 0)
        return {Sub{}, tree};
    if (offset == tree.length)
        return {tree, Sub{}};
    return split(tree, offset);
}

// The tree with [from, to) replaced by `pieces`, made anew along the cuts.
Sub replaced(const Sub& tree, std::uint64_t from, std::uint64_t to, std::span<const Piece> pieces)
{
    auto [left, rest] = splitAt(tree, from);
    Sub right = splitAt(rest, to - from).second;
    return join(join(std::move(left), build(pieces)), std::move(right));
}

// ---------------------------------------------------------------------------
// 5. A change inside one leaf
// ---------------------------------------------------------------------------

// The pieces of `leaf` with its bytes [from, to) replaced by `middle`, in
// `out`; false when they are more than a node holds.
bool rebuildLeaf(const Node* leaf, std::uint64_t from, std::uint64_t to, std::span<const Piece> middle,
                 Piece (&out)[NODE_CAPACITY], std::size_t& count)
{
    count = 0;
    const auto add = [&](const Piece& piece) {
        if (count == NODE_CAPACITY)
            return false;
        out[count++] = piece;
        return true;
    };
    std::size_t i = 0;
    std::uint64_t start = 0;
    while (i < leaf->count && start + leaf->pieces[i].length() <= from) {
        if (!add(leaf->pieces[i]))
            return false;
        start += leaf->pieces[i++].length();
    }
    if (i < leaf->count && start < from && !add(leaf->pieces[i].first(from - start)))
        return false;
    for (const Piece& piece : middle)
        if (!add(piece))
            return false;
    while (i < leaf->count && start + leaf->pieces[i].length() <= to)
        start += leaf->pieces[i++].length();
    if (i < leaf->count && start < to) {
        if (!add(leaf->pieces[i].after(to - start)))
            return false;
        ++i;
    }
    for (; i < leaf->count; ++i)
        if (!add(leaf->pieces[i]))
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// 6. Replace, collect, check
// ---------------------------------------------------------------------------

namespace {

// Changes the tree in place when [from, to) lies in one leaf and the leaf
// still holds between NODE_MINIMUM and NODE_CAPACITY pieces afterwards: the
// common edit, a few pieces in the middle of the document. Nothing is
// written before every shared node on the path has been copied, the one step
// that can fail; false leaves the change to the general way.
bool replaceInLeaf(NodeRef& root, std::uint64_t& length, std::uint64_t from, std::uint64_t to,
                   std::span<const Piece> middle)
{
    // An insertion at the boundary of two subtrees goes to the left one,
    // where it goes on from the piece before it; an erasure goes where its
    // first byte is.
    const bool inserting = from == to;
    std::size_t path[MAX_TREE_HEIGHT];
    std::size_t depth = 0;
    std::uint64_t base = 0;
    const Node* node = root.get();
    while (node->level > 0) {
        std::size_t i = 0;
        while (i + 1 < node->count &&
               (inserting ? from > base + node->branch.lengths[i] : from >= base + node->branch.lengths[i]))
            base += node->branch.lengths[i++];
        if (to > base + node->branch.lengths[i])
            return false;
        path[depth++] = i;
        node = node->branch.children[i];
    }
    Piece pieces[NODE_CAPACITY];
    std::size_t count = 0;
    if (!rebuildLeaf(node, from - base, to - base, middle, pieces, count))
        return false;
    if (depth > 0 && count < NODE_MINIMUM)
        return false;

    Node* owned[MAX_TREE_HEIGHT + 1];
    owned[0] = ownRoot(root);
    for (std::size_t d = 0; d < depth; ++d)
        owned[d + 1] = ownChild(owned[d], path[d]);

    const std::uint64_t added = totalLength(middle.data(), middle.size());
    const std::uint64_t removed = to - from;
    for (std::size_t d = 0; d < depth; ++d)
        owned[d]->branch.lengths[path[d]] = owned[d]->branch.lengths[path[d]] - removed + added;
    Node* leaf = owned[depth];
    std::copy_n(pieces, count, leaf->pieces);
    leaf->count = static_cast<std::uint16_t>(count);
    length = length - removed + added;
    if (length == 0)
        root = NodeRef();
    return true;
}

}  // namespace

void PieceTree::replace(std::uint64_t from, std::uint64_t to, std::span<const Piece> pieces)
{
    assert(from <= to && to <= length_ && "a range outside the document");
    to = std::min(to, length_);
    from = std::min(from, to);
    if (from == to && pieces.empty())
        return;

    // Pieces that go on from their neighbours are joined with them: the
    // range to change then takes in the whole neighbouring piece.
    Piece joinedFew[8];
    std::vector<Piece> joinedMany;
    std::span<const Piece> middle = pieces;
    if (root_) {
        std::uint64_t leftStart = 0;
        std::uint64_t rightEnd = 0;
        Piece left;
        Piece right;
        if (from > 0) {
            const PieceCursor at(root_.get(), from - 1);
            leftStart = at.pieceStart();
            left = at.piece().first(from - leftStart);
        }
        if (to < length_) {
            const PieceCursor at(root_.get(), to);
            rightEnd = at.pieceStart() + at.piece().length();
            right = at.piece().after(to - at.pieceStart());
        }
        const bool joinLeft = from > 0 && (pieces.empty() ? to < length_ && left.continuedBy(right)
                                                          : left.continuedBy(pieces.front()));
        const bool joinRight = to < length_ && !pieces.empty() && pieces.back().continuedBy(right);
        if (joinLeft || joinRight) {
            Piece* joined = joinedFew;
            if (pieces.size() > std::size(joinedFew)) {
                joinedMany.assign(pieces.begin(), pieces.end());
                joined = joinedMany.data();
            } else {
                std::copy(pieces.begin(), pieces.end(), joinedFew);
            }
            std::size_t count = pieces.size();
            if (count == 0) {
                joined[count++] = left.joinedWith(right);
                from = leftStart;
                to = rightEnd;
            } else {
                if (joinLeft) {
                    joined[0] = left.joinedWith(joined[0]);
                    from = leftStart;
                }
                if (joinRight) {
                    joined[count - 1] = joined[count - 1].joinedWith(right);
                    to = rightEnd;
                }
            }
            middle = std::span<const Piece>(joined, count);
        }
    }

    if (root_ && replaceInLeaf(root_, length_, from, to, middle))
        return;
    Sub result = replaced(Sub{root_, length_}, from, to, middle);
    root_ = std::move(result.node);
    length_ = result.length;
}

void PieceTree::collect(std::uint64_t from, std::uint64_t to, Pieces& out) const
{
    if (from >= to)
        return;
    PieceCursor at(root_.get(), from);
    do {
        const std::uint64_t start = at.pieceStart();
        const Piece& piece = at.piece();
        const std::uint64_t skip = from > start ? from - start : 0;
        const std::uint64_t end = std::min(to, start + piece.length());
        out.push_back(piece.after(skip).first(end - start - skip));
    } while (at.pieceStart() + at.piece().length() < to && at.next());
}

namespace {

// Sets `length` to the length of the subtree under `node`; false when a
// bound is broken anywhere in it.
bool checkNode(const Node* node, bool isRoot, std::uint64_t& length)
{
    const std::size_t least = isRoot ? (node->level == 0 ? 1 : 2) : NODE_MINIMUM;
    if (node->count < least || node->count > NODE_CAPACITY)
        return false;
    length = 0;
    if (node->level == 0) {
        for (std::size_t i = 0; i < node->count; ++i) {
            if (node->pieces[i].length() == 0)
                return false;
            length += node->pieces[i].length();
        }
        return true;
    }
    for (std::size_t i = 0; i < node->count; ++i) {
        const Node* child = node->branch.children[i];
        std::uint64_t childLength = 0;
        if (child->level + 1 != node->level || !checkNode(child, false, childLength) ||
            childLength != node->branch.lengths[i])
            return false;
        length += childLength;
    }
    return true;
}

}  // namespace

bool PieceTree::wellFormed() const
{
    if (!root_)
        return length_ == 0;
    std::uint64_t length = 0;
    return checkNode(root_.get(), true, length) && length == length_;
}

}  // namespace engine
