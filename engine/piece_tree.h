// The sequence of a document's pieces: a B+ tree counted by length.
//
// Leaves hold up to NODE_CAPACITY pieces, branches up to NODE_CAPACITY
// children with the length of each child's subtree, so finding the piece at
// an offset walks one path from the root. Every node but the root holds at
// least NODE_MINIMUM entries, and all leaves are at the same depth.
//
// Nodes are shared between trees and carry a reference count: copying a tree
// is O(1), and a change to a tree copies just the nodes on its path that are
// still shared, then changes its own nodes in place. A node reachable from
// a tree that is not being changed is never written, so a copy may be read
// on another thread while the original is changed. The counts are atomic for
// that reason: a copy may be released on any thread.
#pragma once

#include "engine/piece.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

constexpr std::size_t NODE_CAPACITY = 64;
constexpr std::size_t NODE_MINIMUM = NODE_CAPACITY / 4;
// Deep enough for any tree a 64-bit length can count: each level below the
// root multiplies the pieces by at least NODE_MINIMUM.
constexpr std::size_t MAX_TREE_HEIGHT = 20;

struct Node {
    explicit Node(std::uint8_t nodeLevel) : level(nodeLevel) {}

    std::atomic<std::uint32_t> refs{1};
    std::uint16_t count = 0;
    std::uint8_t level = 0;  // 0: a leaf of pieces, above it a branch
    struct Branch {
        Node* children[NODE_CAPACITY];  // each holds one reference
        std::uint64_t lengths[NODE_CAPACITY];
    };
    union {
        Piece pieces[NODE_CAPACITY];
        Branch branch;
    };
};

// A counted reference to a node; empty for an empty tree.
class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(Node* adopted) : node_(adopted) {}
    NodeRef(const NodeRef& other);
    NodeRef(NodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    NodeRef& operator=(NodeRef other) noexcept
    {
        std::swap(node_, other.node_);
        return *this;
    }
    ~NodeRef();

    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    explicit operator bool() const { return node_ != nullptr; }
    Node* release()
    {
        Node* node = node_;
        node_ = nullptr;
        return node;
    }

private:
    Node* node_ = nullptr;
};

// A position in a tree: the piece that holds an offset, and the path to it,
// so that the next piece is found without starting from the root again. The
// tree must not change while a cursor walks it.
class PieceCursor {
public:
    PieceCursor(const Node* root, std::uint64_t offset);

    const Piece& piece() const { return leaf()->pieces[path_[depth_ - 1].index]; }
    // The document offset of the piece's first byte.
    std::uint64_t pieceStart() const { return start_; }
    // Moves to the next piece; false when there is none.
    bool next();

private:
    struct Step {
        const Node* node;
        std::size_t index;
    };
    const Node* leaf() const { return path_[depth_ - 1].node; }
    void descendFirst(const Node* node);

    Step path_[MAX_TREE_HEIGHT];
    std::size_t depth_ = 0;
    std::uint64_t start_ = 0;
};

class PieceTree {
public:
    std::uint64_t length() const { return length_; }
    const Node* root() const { return root_.get(); }

    // Replaces the bytes [from, to) by `pieces`. A piece that goes on where
    // its neighbour ends, in the same source, is joined with it, so that a
    // run of typing stays one piece. If this throws (no memory), the tree is
    // as it was.
    void replace(std::uint64_t from, std::uint64_t to, std::span<const Piece> pieces);
    // Appends the pieces of [from, to) to `out`, the first and the last cut
    // to the range.
    void collect(std::uint64_t from, std::uint64_t to, Pieces& out) const;
    // Whether every node keeps the tree's bounds and every length is right.
    bool wellFormed() const;

private:
    NodeRef root_;
    std::uint64_t length_ = 0;
};

}  // namespace engine
