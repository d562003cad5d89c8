#include "shell/descriptor.h"

#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace shell {
namespace {

// Lines end in CR LF; a lone CR or LF ends a line too. A final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::string* FieldOfMarker(const std::string& upper_line, InstallState& state) {
  if (upper_line == "[PROGRAMA]") return &state.UpdateProgram;
  if (upper_line == "[VERSION]") return &state.UpdateVersion;
  if (upper_line == "[REVISION]") return &state.UpdateRevision;
  if (upper_line == "[FECHA VERSION]") return &state.UpdateDate;
  return nullptr;
}

}  // namespace

void ParseUpdateDescriptor(std::string_view text, InstallState& state) {
  const auto lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string* field = FieldOfMarker(platform::UpperCase(lines[i]), state);
    if (!field) continue;
    // A marker on the last line has no value: the section reads as empty.
    *field = i + 1 < lines.size() ? std::string(lines[i + 1]) : std::string();
    ++i;  // the value line is never itself a marker
  }
}

void ReadUpdateDescriptor(const std::string& path, InstallState& state) {
  ParseUpdateDescriptor(platform::Cp1252ToUtf8(platform::ReadFileBytes(path)), state);
}

std::string ComposeUpdateTitle(const InstallState& state) {
  const std::string& v = state.UpdateVersion;
  const std::size_t length = platform::CharCount(v);
  auto nth = [&](std::size_t i) { return platform::MidChars(v, i, 1); };

  std::string title = "INSTALACION " + state.UpdateProgram;
  if (state.AppCode != "OMAN") {
    const std::string last = length ? nth(length - 1) : std::string();
    title += " v" + nth(0) + "." + nth(1) + "." + last + " (" + state.UpdateRevision + ")";
  } else if (length == 3) {
    title += " v" + nth(0) + "." + nth(1) + "." + nth(2);
  } else if (length == 4) {
    title += " v" + nth(0) + "." + nth(1) + "." + nth(2) + "." + nth(3);
  }
  return title + " del " + state.UpdateDate;
}

}  // namespace shell
