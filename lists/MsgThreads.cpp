#include "lists/MsgThreads.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "lists/CmpItems.h"
#include "lists/MsgItem.h"

namespace {

constexpr int32 kNone = -1;

// Removes the loops of replies: one message of each (the earliest written) loses its parent.
void BreakLoops(const std::vector<MsgItem*>& rows, std::vector<int32>* parent) {
  enum : uint8 { kUnseen, kOnPath, kDone };
  std::vector<uint8> state(rows.size(), kUnseen);
  std::vector<int32> path;
  for (size_t start = 0; start < rows.size(); start++) {
    path.clear();
    int32 at = static_cast<int32>(start);
    while (at != kNone && state[at] == kUnseen) {
      state[at] = kOnPath;
      path.push_back(at);
      at = (*parent)[at];
    }
    if (at != kNone && state[at] == kOnPath) {
      // `at` is where the walk met itself: the loop runs from there to the end of the path.
      const auto loop = std::find(path.begin(), path.end(), at);
      const auto earliest = std::min_element(loop, path.end(), [&rows](int32 a, int32 b) {
        return CompareRows(rows[a], rows[b], ListColumn::kWritten) < 0;
      });
      (*parent)[*earliest] = kNone;
    }
    for (int32 seen : path) state[seen] = kDone;
  }
}

}  // namespace

ThreadLayout LayOutThreads(const std::vector<MsgItem*>& rows) {
  const size_t n = rows.size();
  std::unordered_map<std::string_view, int32> byId;
  byId.reserve(n);
  for (size_t i = 0; i < n; i++) byId.emplace(rows[i]->WholeMsgId(), static_cast<int32>(i));
  std::vector<int32> parent(n, kNone);
  for (size_t i = 0; i < n; i++) {
    if (rows[i]->Reply()[0] == '\0') continue;
    const auto found = byId.find(rows[i]->Reply());
    if (found != byId.end() && found->second != static_cast<int32>(i)) parent[i] = found->second;
  }
  BreakLoops(rows, &parent);

  // Each thread's newest message, found through the root of every row (roots memoized).
  std::vector<int32> root(n, kNone);
  std::vector<int32> path;
  for (size_t i = 0; i < n; i++) {
    path.clear();
    int32 at = static_cast<int32>(i);
    while (root[at] == kNone && parent[at] != kNone) {
      path.push_back(at);
      at = parent[at];
    }
    const int32 top = root[at] != kNone ? root[at] : at;
    root[at] = top;
    for (int32 below : path) root[below] = top;
  }
  std::vector<time_t> newest(n, std::numeric_limits<time_t>::min());
  for (size_t i = 0; i < n; i++) newest[root[i]] = std::max(newest[root[i]], rows[i]->Written());

  // Children of each row, by the time written, in one array (offsets per parent).
  std::vector<int32> childStart(n + 1, 0);
  for (size_t i = 0; i < n; i++)
    if (parent[i] != kNone) childStart[parent[i] + 1]++;
  for (size_t i = 0; i < n; i++) childStart[i + 1] += childStart[i];
  std::vector<int32> children(static_cast<size_t>(childStart[n]));
  std::vector<int32> filled(childStart.begin(), childStart.end() - 1);
  std::vector<int32> roots;
  for (size_t i = 0; i < n; i++) {
    if (parent[i] == kNone)
      roots.push_back(static_cast<int32>(i));
    else
      children[filled[parent[i]]++] = static_cast<int32>(i);
  }
  auto byWritten = [&rows](int32 a, int32 b) {
    return CompareRows(rows[a], rows[b], ListColumn::kWritten) < 0;
  };
  for (size_t i = 0; i < n; i++)
    std::sort(children.begin() + childStart[i], children.begin() + childStart[i + 1], byWritten);
  std::sort(roots.begin(), roots.end(), [&](int32 a, int32 b) {
    if (newest[a] != newest[b]) return newest[a] < newest[b];
    return byWritten(a, b);
  });

  // Depth first, without recursion: a thread may be thousands of replies deep.
  ThreadLayout layout;
  layout.order.reserve(n);
  layout.depths.reserve(n);
  std::vector<std::pair<int32, uint32>> stack;
  for (int32 top : roots) {
    stack.emplace_back(top, 0);
    while (!stack.empty()) {
      const auto [at, depth] = stack.back();
      stack.pop_back();
      layout.order.push_back(rows[at]);
      layout.depths.push_back(
          static_cast<uint16>(std::min<uint32>(depth, std::numeric_limits<uint16>::max())));
      for (int32 c = childStart[at + 1] - 1; c >= childStart[at]; c--)
        stack.emplace_back(children[c], depth + 1);
    }
  }
  return layout;
}
