#include "NodelistMaker.h"

#include <cstdio>
#include <string_view>

#include "nodelist/Nodediff.h"

std::string ListText(const std::string& header, const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + "\r\n";
  char crc[16];
  std::snprintf(crc, sizeof crc, " : %05u", NodelistCrc(body));
  return header + crc + "\r\n" + body + "\x1A";
}

std::string DiffText(const std::string& oldText, const std::string& newText) {
  std::vector<std::string_view> a, b;
  SplitListLines(oldText, &a);
  SplitListLines(newText, &b);
  // The longest common subsequence of lines, then one command per run.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string diff = std::string(a[0]) + "\r\n";
  char last = 0;
  size_t run = 0;
  std::vector<std::string_view> added;
  auto flush = [&]() {
    if (run == 0) return;
    diff.push_back(last);
    diff += std::to_string(run);
    diff += "\r\n";
    for (const std::string_view line : added) diff += std::string(line) + "\r\n";
    run = 0;
    added.clear();
  };
  auto step = [&](char command, std::string_view line) {
    if (command != last) flush();
    last = command;
    ++run;
    if (command == 'A') added.push_back(line);
  };
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j] && i > 0) {
      step('C', a[i]);
      ++i, ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1] || i == 0)) {
      step('D', a[i]);
      ++i;
    } else {
      step('A', b[j]);
      ++j;
    }
  }
  flush();
  return diff + "\x1A";
}

std::vector<std::string> GeneratedLines(int nodes) {
  static const char* const kFirst[] = {"Anna",  "Boris",  "Claire", "Dmitri", "Erik",
                                       "Fiona", "Gunnar", "Hanna",  "Igor",   "Julia"};
  static const char* const kLast[] = {"Schmidt", "Ivanov", "Dupont", "Berg",  "Larsen",
                                      "Novak",   "Meier",  "Rossi",  "Kowal", "Smith"};
  std::vector<std::string> lines;
  int made = 0;
  char line[160];
  for (int zone = 1; made < nodes; ++zone) {
    std::snprintf(line, sizeof line, "Zone,%d,Zone_%d,Earth,Zone_Coordinator,-Unpublished-,300,CM",
                  zone, zone);
    lines.push_back(line);
    for (int region = 10; region < 90 && made < nodes; region += 10) {
      std::snprintf(line, sizeof line,
                    "Region,%d,Region_%d,Earth,Region_Coordinator,-Unpublished-,300",
                    zone * 100 + region, region);
      lines.push_back(line);
      for (int host = 1; host <= 5 && made < nodes; ++host) {
        const int net = zone * 1000 + region * 10 + host;
        std::snprintf(line, sizeof line,
                      "Host,%d,Net_%d,City_%d,Net_Coordinator,-Unpublished-,300,CM", net, net, net);
        lines.push_back(line);
        for (int node = 1; node <= 150 && made < nodes; ++node, ++made) {
          const char* keyword = node % 50 == 1 ? "Hub" : (node % 17 == 0 ? "Pvt" : "");
          std::snprintf(line, sizeof line,
                        "%s,%d,System_%d_%d,City_%d,%s_%s_%d,7-495-%07d,300,IBN,CM", keyword, node,
                        net, node, net, kFirst[made % 10], kLast[(made / 10) % 10], made, made);
          lines.push_back(line);
        }
      }
    }
  }
  return lines;
}
