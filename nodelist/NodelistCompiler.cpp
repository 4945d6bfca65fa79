#include "nodelist/NodelistCompiler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/Crc32.h"
#include "nodelist/LittleEndian.h"
#include "nodelist/Nodediff.h"
#include "nodelist/NodelistIndex.h"
#include "nodelist/NodelistLine.h"
#include "store/CaseFold.h"
#include "store/StateFile.h"

using namespace nodelist_format;

namespace {

// The weekly list is a few MiB; a file far larger is not one.
constexpr size_t kMaxListBytes = size_t{128} << 20;
constexpr size_t kTracedLineChars = 80;

bool ReadList(const std::string& path, std::string* text) {
  return LoadWholeFile(path, kMaxListBytes, true, text) == B_OK;
}

std::string LeafOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Trace(CompileReport* report, std::string line) {
  std::printf("%s\n", line.c_str());
  report->traces.push_back(std::move(line));
}

// Applies, in turn, every nodediff whose first line is the first line of the list as it stands.
// Each diff is read once: one that continues no list yet is tried again after the next applied.
void ApplyDiffs(const NodelistSources& sources, std::string* list, CompileReport* report) {
  std::vector<std::string> diffs(sources.nodediffs.size());
  std::vector<bool> used(sources.nodediffs.size(), false);
  for (size_t i = 0; i < diffs.size(); ++i)
    used[i] = !ReadList(sources.nodediffs[i].path, &diffs[i]);
  for (bool applied = true; applied;) {
    applied = false;
    for (size_t i = 0; i < diffs.size(); ++i) {
      if (used[i] || FirstLine(diffs[i]) != FirstLine(*list)) continue;
      used[i] = true;
      const std::string diff = std::move(diffs[i]);
      std::string result, why;
      if (ApplyNodediff(*list, diff, &result, &why) != B_OK) {
        Trace(report, "Nodelist: " + LeafOf(sources.nodediffs[i].path) + " not applied: " + why);
        continue;
      }
      *list = std::move(result);
      ++report->diffsApplied;
      applied = true;
    }
  }
}

}  // namespace

void ReadListText(const std::string& text, const std::string& name, std::vector<NodeEntry>* entries,
                  CompileReport* report) {
  std::vector<std::string_view> lines;
  SplitListLines(text, &lines);
  NodelistCursor cursor;
  NodeEntry entry;
  std::string why;
  for (size_t i = 0; i < lines.size(); ++i) {
    switch (ReadNodelistLine(lines[i], &cursor, &entry, &why)) {
      case LineKind::kEntry:
        entries->push_back(entry);
        break;
      case LineKind::kDamaged:
        ++report->damaged;
        Trace(report, "Nodelist " + name + " line " + std::to_string(i + 1) + " skipped (" + why +
                          "): " + std::string(lines[i].substr(0, kTracedLineChars)));
        break;
      case LineKind::kIgnored:
        break;
    }
  }
}

std::string BuildIndexBytes(std::vector<NodeEntry> entries, const NodelistSources& sources) {
  std::stable_sort(entries.begin(), entries.end(), [](const NodeEntry& a, const NodeEntry& b) {
    const FidoAddr &x = a.address, &y = b.address;
    if (x.zone != y.zone) return x.zone < y.zone;
    if (x.net != y.net) return x.net < y.net;
    if (x.node != y.node) return x.node < y.node;
    return x.point < y.point;
  });
  // Of entries with one address the last one read counts (a point list after the nodelist).
  std::vector<NodeEntry> unique;
  unique.reserve(entries.size());
  for (NodeEntry& entry : entries) {
    if (!unique.empty() && unique.back().address == entry.address)
      unique.back() = std::move(entry);
    else
      unique.push_back(std::move(entry));
  }
  std::string texts(1, '\0');  // offset 0: the empty text
  auto addText = [&texts](const std::string& text) -> uint32 {
    if (text.empty()) return 0;
    const auto offset = static_cast<uint32>(texts.size());
    texts.append(text).push_back('\0');
    return offset;
  };
  std::string entryBytes;
  entryBytes.reserve(unique.size() * kEntryBytes);
  std::vector<std::pair<std::string, uint32>> names;
  for (size_t i = 0; i < unique.size(); ++i) {
    const NodeEntry& entry = unique[i];
    for (int16 part :
         {entry.address.zone, entry.address.net, entry.address.node, entry.address.point})
      Put16(&entryBytes, part);
    entryBytes.push_back(static_cast<char>(entry.kind));
    entryBytes.append(3, '\0');
    Put32(&entryBytes, addText(entry.system));
    Put32(&entryBytes, addText(entry.place));
    Put32(&entryBytes, addText(entry.sysop));
    if (!entry.sysop.empty()) names.emplace_back(FoldedText(entry.sysop), static_cast<uint32>(i));
  }
  std::sort(names.begin(), names.end());
  std::string nameBytes;
  nameBytes.reserve(names.size() * kNameBytes);
  for (const auto& [folded, entryIndex] : names) {
    Put32(&nameBytes, addText(folded));
    Put32(&nameBytes, entryIndex);
  }
  const std::string described = DescribeSources(sources);
  std::string bytes(kMagic, 4);
  Put32(&bytes, kVersion);
  Put32(&bytes, static_cast<uint32>(unique.size()));
  Put32(&bytes, static_cast<uint32>(names.size()));
  Put32(&bytes, static_cast<uint32>(texts.size()));
  Put32(&bytes, static_cast<uint32>(described.size()));
  bytes += described;
  bytes += entryBytes;
  bytes += nameBytes;
  bytes += texts;
  Put32(&bytes, crc32_of(bytes.data(), bytes.size()));
  return bytes;
}

status_t CompileNodelist(const NodelistSources& sources, const std::string& indexPath,
                         CompileReport* report) {
  std::vector<NodeEntry> entries;
  for (const SourceFile& file : sources.nodelists) {
    std::string list;
    if (!ReadList(file.path, &list)) {
      Trace(report, "Nodelist: cannot read " + file.path);
      continue;
    }
    ApplyDiffs(sources, &list, report);
    ReadListText(list, LeafOf(file.path), &entries, report);
  }
  for (const SourceFile& file : sources.pointlists) {
    std::string list;
    if (!ReadList(file.path, &list)) {
      Trace(report, "Nodelist: cannot read " + file.path);
      continue;
    }
    ReadListText(list, LeafOf(file.path), &entries, report);
  }
  const std::string bytes = BuildIndexBytes(std::move(entries), sources);
  report->systems = Get32(bytes, kEntryCountAt);
  return SaveWholeFile(indexPath, bytes);
}

status_t UpdateNodelistIndex(const BMessage& settings, const std::string& indexPath,
                             CompileReport* report, bool* compiled) {
  *compiled = false;
  const NodelistSources sources = FindNodelistSources(settings);
  if (sources.Empty()) {
    // No list any more: an old index would answer for systems the user no longer lists.
    if (::unlink(indexPath.c_str()) == 0) *compiled = true;
    return B_OK;
  }
  // The lookups' copy of the index is read again only when the file changed, not at every call.
  if (NodelistIndex::IsCurrent(indexPath, sources) && NodelistIndex::Shared(indexPath)) return B_OK;
  const status_t status = CompileNodelist(sources, indexPath, report);
  *compiled = status == B_OK;
  return status;
}
