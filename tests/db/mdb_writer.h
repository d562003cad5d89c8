// Writes small Jet 3 (Access 97) databases for tests: tables with LONG, TEXT and MEMO columns
// and their rows, laid out as the product's files are (header page, catalogue at page 2, table
// definitions without indexes, usage maps, data pages with inline values).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testdb {

enum class ColType : std::uint8_t {
  Int = 0x03,   // 16-bit integer
  Long = 0x04,  // 32-bit integer
  Text = 0x0A,  // up to `size` characters
  Ole = 0x0B,   // long binary (only ever null here)
  Memo = 0x0C,  // long text, stored inline in the row
};

struct Column {
  std::string name;
  ColType type;
  int size = 50;  // characters, for Text
};

// A value as text (numbers in decimal); nothing is Null. Text is UTF-8 and is stored as
// Windows-1252.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<Row> rows;
};

// Where the writer put things, for tests that damage a file on purpose.
struct Layout {
  std::uint32_t page_count = 0;
  std::map<std::string, std::uint32_t> definition_page;            // by table name
  std::map<std::string, std::vector<std::uint32_t>> data_pages;    // by table name
};

constexpr std::size_t kPageSize = 2048;

// The bytes of a database holding these tables, in the order given. Throws
// std::invalid_argument for what the writer does not lay out (rows over 256 bytes, a value that
// does not fit its column).
std::string BuildJet3(const std::vector<Table>& tables, Layout* layout = nullptr);

// Writes BuildJet3's bytes to a host file.
Layout WriteJet3(const std::string& host_path, const std::vector<Table>& tables);

}  // namespace testdb
