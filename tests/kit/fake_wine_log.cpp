#include <algorithm>
#include <cstdlib>

#include "kit/fake_wine.h"

namespace testkit {

std::vector<Invocation> ParseInvocationLog(const std::string& log) {
  std::vector<Invocation> records;
  for (std::size_t begin = 0, end; (end = log.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = log.substr(begin, end - begin);
    // A '\r' before the break is dropped, so lines ended with CRLF parse the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Lines with fewer than pid, show and settings fields are skipped; an empty line yields a
    // single empty field.
    if (fields.size() < 3) continue;
    Invocation record;
    record.pid = std::atoi(fields[0].c_str());
    record.show = std::atoi(fields[1].c_str());
    const std::string& settings = fields[2];
    for (std::size_t start = 0; start < settings.size();) {
      // Example: "A;B" gives "A" then "B"; an empty field gives no names, while "A;;B" keeps an
      // empty name between them.
      const std::size_t end_name = std::min(settings.find(';', start), settings.size());
      record.installer_settings.push_back(settings.substr(start, end_name - start));
      start = end_name + 1;
    }
    record.args.assign(fields.begin() + 3, fields.end());
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace testkit
