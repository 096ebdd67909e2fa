// Building the hierarchy. The calling thread splits the top of the binary
// tree until every range left holds at most the task size; each such range is
// a task that one thread builds alone into a node list of its own, and the
// lists are then joined in task order. The task size depends on the mesh
// alone, so the tree comes out the same for every thread budget. Last, the
// binary tree is collapsed into the 4-wide one that the walk uses, and the
// triangles are copied into blocks of four in leaf order.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/bvh/bvh_tree.h"
#include "platform/bvh/parallel_for.h"
#include "platform/bvh/sah_split.h"

namespace acc {

namespace {

using Node4 = BVHTree::Node4;
using Triangle4 = BVHTree::Triangle4;

// The binary tree that the build makes first. A node holds its box; an inner
// node (mCount 0) the pair of its children at mFirst, a leaf its mCount
// triangles from slot mFirst on.
struct Node {
  float mLower[3];
  std::uint32_t mFirst;
  float mUpper[3];
  std::uint32_t mCount;
};

struct NodePair {
  Node mChild[2];
};

// Chunks of this many triangles are the jobs of the per-triangle passes.
constexpr LENGTH CHUNK_SIZE = 16384;
// Ranges at or below the task size are built by one thread.
constexpr LENGTH MIN_TASK_SIZE = 4096;
constexpr LENGTH TASKS_WANTED = 128;

// A range that one thread builds, and the place its root goes: slot mSlot of
// pair mPair, or the tree's root when mPair is -1.
struct SubtreeTask {
  BuildRange mRange;
  LENGTH mPair;
  int mSlot;
  Node mRoot;
  std::vector<NodePair> mPairs;
};

// Builds the tree of a range depth first into a node list; with a task list
// it stops at ranges of the task size and leaves them to the tasks.
class SubtreeBuilder {
 public:
  SubtreeBuilder (PrimRef *refs, std::vector<NodePair> &pairs, const LENGTH &task_size,
                  std::vector<SubtreeTask> *tasks)
      : mRefs (refs), mPairs (pairs), mTaskSize (task_size), mTasks (tasks) {}

  Node build (const BuildRange &range, const LENGTH &pair, const int &slot) {
    Node ret {};
    range.mBox.store (ret.mLower, ret.mUpper);
    if (mTasks != nullptr && range.size () <= mTaskSize) {
      mTasks->push_back (SubtreeTask {range, pair, slot, {}, {}});
      return ret;
    }
    BuildRange left;
    BuildRange right;
    if (!split_range (mRefs, range, left, right)) {
      ret.mFirst = std::uint32_t (range.mBegin);
      ret.mCount = std::uint32_t (range.size ());
      return ret;
    }
    // The pair is taken before the children are built: their subtrees follow it.
    const LENGTH child_pair = LENGTH (mPairs.size ());
    mPairs.emplace_back ();
    const Node left_node = build (left, child_pair, 0);
    const Node right_node = build (right, child_pair, 1);
    mPairs[std::size_t (child_pair)].mChild[0] = left_node;
    mPairs[std::size_t (child_pair)].mChild[1] = right_node;
    ret.mFirst = std::uint32_t (child_pair);
    ret.mCount = 0;
    return ret;
  }

 private:
  PrimRef *mRefs;
  std::vector<NodePair> &mPairs;
  LENGTH mTaskSize;
  std::vector<SubtreeTask> *mTasks;
};

// Turns the binary tree into the 4-wide one: a node takes the two children
// of its binary node and opens the inner child of largest area until it has
// four, so the boxes most likely to be entered are tested together.
class Collapser {
 public:
  Collapser (const std::vector<NodePair> &pairs, const PrimRef *refs, const std::vector<std::uint32_t> &faces,
             const std::vector<Vec3f> &vertices, std::vector<Node4, HugePageAllocator<Node4>> &nodes,
             std::vector<Triangle4, HugePageAllocator<Triangle4>> &blocks)
      : mPairs (pairs), mRefs (refs), mFaces (faces), mVertices (vertices), mNodes (nodes), mBlocks (blocks) {}

  // A leaf as the root becomes a node of one child.
  void make_root (const Node &root) {
    if (root.mCount == 0) {
      make (root);
      return;
    }
    const Node only_child[1] = {root};
    mNodes.emplace_back ();
    write (0, only_child, 1);
  }

 private:
  static float half_area (const Node &node) {
    const float dx = node.mUpper[0] - node.mLower[0];
    const float dy = node.mUpper[1] - node.mLower[1];
    const float dz = node.mUpper[2] - node.mLower[2];
    return dx * dy + dy * dz + dz * dx;
  }

  std::uint32_t make (const Node &inner) {
    Node kids[4] = {mPairs[inner.mFirst].mChild[0], mPairs[inner.mFirst].mChild[1], {}, {}};
    int n = 2;
    while (n < 4) {
      int pick = -1;
      float area = -INFINITY;
      for (int k = 0; k < n; k++) {
        if (kids[k].mCount == 0 && half_area (kids[k]) > area) {
          area = half_area (kids[k]);
          pick = k;
        }
      }
      if (pick < 0)
        break;
      const NodePair &opened = mPairs[kids[pick].mFirst];
      kids[pick] = opened.mChild[0];
      kids[n++] = opened.mChild[1];
    }
    const std::uint32_t ret = std::uint32_t (mNodes.size ());
    mNodes.emplace_back ();
    write (ret, kids, n);
    return ret;
  }

  // Children are made after their parent, so that a walk runs forward in memory.
  void write (const std::uint32_t &index, const Node *kids, const int &n) {
    for (int k = 0; k < 4; k++) {
      Node4 &node = mNodes[index];
      const bool used = k < n;
      node.mLowerX[k] = used ? kids[k].mLower[0] : INFINITY;
      node.mLowerY[k] = used ? kids[k].mLower[1] : INFINITY;
      node.mLowerZ[k] = used ? kids[k].mLower[2] : INFINITY;
      node.mUpperX[k] = used ? kids[k].mUpper[0] : -INFINITY;
      node.mUpperY[k] = used ? kids[k].mUpper[1] : -INFINITY;
      node.mUpperZ[k] = used ? kids[k].mUpper[2] : -INFINITY;
      node.mChild[k] = used ? kids[k].mFirst : 0;
      node.mCount[k] = used ? kids[k].mCount : 0;
    }
    for (int k = 0; k < n; k++) {
      const std::uint32_t child = kids[k].mCount == 0 ? make (kids[k]) : blocks_of (kids[k]);
      mNodes[index].mChild[k] = child;
    }
  }

  // Places the blocks of a leaf; fill_blocks copies the triangles in later.
  std::uint32_t blocks_of (const Node &leaf) {
    const std::uint32_t ret = std::uint32_t (mBlocks.size ());
    mBlocks.resize (mBlocks.size () + (std::size_t (leaf.mCount) + 3) / 4);
    mLeaves.push_back (Leaf {leaf.mFirst, leaf.mCount, ret});
    return ret;
  }

 public:
  // The triangles of every leaf into its blocks of four, on up to `threads`
  // threads; the lanes of a last, partly used block repeat the leaf's last
  // triangle, which the walk never reads past the leaf's count.
  void fill_blocks (const LENGTH &threads) {
    const LENGTH jobs = (LENGTH (mLeaves.size ()) + LEAVES_PER_JOB - 1) / LEAVES_PER_JOB;
    parallel_for (jobs, threads, [&] (const LENGTH &job) {
      const std::size_t end = std::size_t ((job + 1) * LEAVES_PER_JOB);
      for (std::size_t j = std::size_t (job * LEAVES_PER_JOB); j < end && j < mLeaves.size (); j++)
        fill_leaf (mLeaves[j]);
    });
  }

 private:
  struct Leaf {
    std::uint32_t mFirst;
    std::uint32_t mCount;
    std::uint32_t mBlock;
  };

  static constexpr LENGTH LEAVES_PER_JOB = 4096;

  void fill_leaf (const Leaf &leaf) {
    for (std::uint32_t i = 0; i < leaf.mCount; i += 4) {
      Triangle4 &block = mBlocks[std::size_t (leaf.mBlock + i / 4)];
      for (std::uint32_t lane = 0; lane < 4; lane++) {
        const std::uint32_t slot = leaf.mFirst + (i + lane < leaf.mCount ? i + lane : leaf.mCount - 1);
        const std::uint32_t f = mRefs[slot].mIndex;
        block.mIndex[lane] = f;
        for (int k = 0; k < 3; k++)
          for (int a = 0; a < 3; a++)
            block.mVertex[k][a][lane] = mVertices[mFaces[3 * std::size_t (f) + std::size_t (k)]][std::size_t (a)];
      }
    }
  }

  const std::vector<NodePair> &mPairs;
  const PrimRef *mRefs;
  const std::vector<std::uint32_t> &mFaces;
  const std::vector<Vec3f> &mVertices;
  std::vector<Node4, HugePageAllocator<Node4>> &mNodes;
  std::vector<Triangle4, HugePageAllocator<Triangle4>> &mBlocks;
  std::vector<Leaf> mLeaves;
};

void check_mesh (const std::vector<std::uint32_t> &faces, const std::vector<Vec3f> &vertices) {
  if (faces.size () % 3 != 0)
    throw std::invalid_argument ("acc::BVHTree: the face list does not hold whole triangles");
  if (faces.size () / 3 >= std::size_t (UINT32_MAX))
    throw std::length_error ("acc::BVHTree: more triangles than 32-bit indices can name");
  for (const std::uint32_t index : faces)
    if (std::size_t (index) >= vertices.size ())
      throw std::out_of_range ("acc::BVHTree: a face index lies outside the vertex list");
}

PrimRef make_ref (const std::vector<std::uint32_t> &faces, const std::vector<Vec3f> &vertices, const LENGTH &f) {
  const Vec3f corners[3] = {vertices[faces[std::size_t (3 * f)]], vertices[faces[std::size_t (3 * f + 1)]],
                            vertices[faces[std::size_t (3 * f + 2)]]};
  const Bounds bounds = triangle_bounds (corners);
  PrimRef ret {};
  for (int i = 0; i < 3; i++) {
    ret.mLower[i] = bounds.mLower[i];
    ret.mUpper[i] = bounds.mUpper[i];
  }
  ret.mIndex = std::uint32_t (f);
  return ret;
}

}  // namespace

BVHTree::BVHTree (const std::vector<std::uint32_t> &faces, const std::vector<Vec3f> &vertices,
                  const LENGTH &max_threads) {
  check_mesh (faces, vertices);
  const LENGTH n = LENGTH (faces.size () / 3);
  if (n == 0)
    return;
  const LENGTH threads = max_threads > 1 ? max_threads : 1;
  const LENGTH chunks = (n + CHUNK_SIZE - 1) / CHUNK_SIZE;

  // The boxes of the triangles, and of the whole mesh from per-chunk bounds:
  // minimum and maximum give the same bits in any order.
  std::vector<PrimRef, HugePageAllocator<PrimRef>> refs (static_cast<std::size_t> (n));
  std::vector<BuildRange> parts (static_cast<std::size_t> (chunks));
  parallel_for (chunks, threads, [&] (const LENGTH &c) {
    BuildRange &part = parts[std::size_t (c)];
    for (LENGTH f = c * CHUNK_SIZE; f < n && f < (c + 1) * CHUNK_SIZE; f++) {
      refs[std::size_t (f)] = make_ref (faces, vertices, f);
      Private::grow_side (part, refs[std::size_t (f)]);
    }
  });
  BuildRange root {0, n, {}, {}, 0};
  for (const BuildRange &part : parts) {
    root.mBox.grow (part.mBox);
    root.mCentroid.grow (part.mCentroid);
  }

  std::vector<SubtreeTask> tasks;
  const LENGTH task_size = n / TASKS_WANTED > MIN_TASK_SIZE ? n / TASKS_WANTED : MIN_TASK_SIZE;
  std::vector<NodePair> pairs;
  SubtreeBuilder top (refs.data (), pairs, task_size, &tasks);
  Node binary_root = top.build (root, -1, 0);
  parallel_for (LENGTH (tasks.size ()), threads, [&] (const LENGTH &t) {
    SubtreeTask &task = tasks[std::size_t (t)];
    SubtreeBuilder builder (refs.data (), task.mPairs, 0, nullptr);
    task.mRoot = builder.build (task.mRange, 0, 0);
  });

  // Each task's pairs go behind the ones before, its inner nodes moved along.
  std::size_t total = pairs.size ();
  for (const SubtreeTask &task : tasks)
    total += task.mPairs.size ();
  pairs.reserve (total);
  for (SubtreeTask &task : tasks) {
    const std::uint32_t base = std::uint32_t (pairs.size ());
    for (NodePair &pair : task.mPairs) {
      for (Node &child : pair.mChild)
        if (child.mCount == 0)
          child.mFirst += base;
      pairs.push_back (pair);
    }
    if (task.mRoot.mCount == 0)
      task.mRoot.mFirst += base;
    if (task.mPair < 0)
      binary_root = task.mRoot;
    else
      pairs[std::size_t (task.mPair)].mChild[task.mSlot] = task.mRoot;
    std::vector<NodePair> ().swap (task.mPairs);
  }
  std::size_t blocks = 0;
  const auto count_blocks = [&] (const Node &node) { blocks += (std::size_t (node.mCount) + 3) / 4; };
  count_blocks (binary_root);
  for (const NodePair &pair : pairs) {
    count_blocks (pair.mChild[0]);
    count_blocks (pair.mChild[1]);
  }
  mNodes.reserve (pairs.size () + 1);
  mBlocks.reserve (blocks);
  Collapser collapser (pairs, refs.data (), faces, vertices, mNodes, mBlocks);
  collapser.make_root (binary_root);
  collapser.fill_blocks (threads);
  mTriangleCount = n;
}

}  // namespace acc
