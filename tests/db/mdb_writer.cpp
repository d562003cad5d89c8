/*
 * Writes small Jet 3 database files for the tests: a header page, a usage-map page, the system
 * catalogue, and for each table a definition page followed by its data pages. BuildJet3 plans each
 * table's columns into a fixed area and numbered variable columns, encodes every row and packs
 * rows greedily into pages. Because the catalogue's size does not depend on the page numbers it
 * stores, it sizes the catalogue first, then numbers every page, fills in the definition pages and
 * writes them all. Bad input throws std::invalid_argument through Refuse. Layout reports where
 * each table went, which the tests use to spoil chosen pages.
 */
#include "db/mdb_writer.h"

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/text.h"

namespace testdb {
namespace {

using Page = std::array<std::uint8_t, kPageSize>;

// Row offsets start right after these bytes, two bytes per row.
constexpr std::size_t kDataHeader = 10;   // type, 1, free space, definition page, row count
constexpr std::size_t kMaxRow = 256;      // longer rows need the jump table, not written here
// Page 0 is the header, page 1 the usage maps, page 2 the catalogue's definition, and its data
// pages follow from page 3.
constexpr std::uint32_t kCatalogPage = 2;
constexpr std::uint32_t kMapPage = 1;
// Cast through a signed 32-bit value, so it is negative as a 64-bit number and Put32 stores the
// same four bytes.
constexpr std::int64_t kSystemFlags = static_cast<std::int32_t>(0x80000002u);

// Little-endian stores; bits beyond the field's width are dropped.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("mdb writer: " + what); }

bool IsFixed(ColType t) { return t == ColType::Int || t == ColType::Long; }
// Int takes two bytes and Long four; only fixed types are passed here.
int FixedSize(ColType t) { return t == ColType::Int ? 2 : 4; }

struct ColumnPlan {
  int fixed_offset = 0;  // within the fixed area, for fixed columns
  int var_index = 0;     // among the variable columns
};

struct TablePlan {
  std::vector<ColumnPlan> columns;
  int fixed_size = 0;
  int var_count = 0;
};

// Fixed columns get consecutive offsets in declaration order, variable columns consecutive
// indexes; for Long, Text, Int the offsets are 0 and 4, the fixed size 6, and the Text column is
// variable index 0.
TablePlan Plan(const std::vector<Column>& columns) {
  if (columns.empty() || columns.size() > 255) Refuse("a table needs 1 to 255 columns");
  TablePlan plan;
  for (const auto& c : columns) {
    ColumnPlan cp;
    if (IsFixed(c.type)) {
      cp.fixed_offset = plan.fixed_size;
      plan.fixed_size += FixedSize(c.type);
    } else {
      cp.var_index = plan.var_count++;
    }
    plan.columns.push_back(cp);
  }
  return plan;
}

// Text and names are stored in Windows-1252, the code page the definitions declare.
std::string Ansi(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// One row as Jet 3 stores it: column count, fixed area, variable data, then (backwards) the
// end-of-data offset, the variable columns' offsets, their count and the null mask.
std::string EncodeRow(const Table& table, const TablePlan& plan, const Row& row) {
  const auto& cols = table.columns;
  if (row.size() != cols.size()) Refuse("row of " + table.name + " has the wrong number of values");
  // Byte 0 holds the column count and the fixed area follows, zeroed so a null fixed column stays
  // 0.
  std::string out(1 + plan.fixed_size, '\0');
  out[0] = static_cast<char>(cols.size());
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (!IsFixed(cols[i].type) || !row[i]) continue;
    // Fixed values are given as decimal text.
    std::int64_t v = std::stoll(*row[i]);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data()) + 1 + plan.columns[i].fixed_offset;
    if (cols[i].type == ColType::Int) Put16(p, static_cast<std::uint32_t>(v));
    else Put32(p, static_cast<std::uint32_t>(v));
  }
  if (plan.var_count > 0) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (IsFixed(cols[i].type)) continue;
      // Each variable column records where it starts, null or not, so a null column spans zero
      // bytes up to the next column's start.
      offsets.push_back(out.size());
      if (!row[i]) continue;
      // Ole values are kept as raw bytes; others are converted first, so a Text column's limit is
      // checked on the converted length.
      std::string bytes = cols[i].type == ColType::Ole ? *row[i] : Ansi(*row[i]);
      if (cols[i].type == ColType::Text && bytes.size() > static_cast<std::size_t>(cols[i].size))
        Refuse("text longer than its column " + cols[i].name);
      if (cols[i].type == ColType::Memo) {
        // An inline memo gets a 12-byte header whose first four bytes hold the length with the top
        // bit set; the other eight stay zero.
        std::string header(12, '\0');
        Put32(reinterpret_cast<std::uint8_t*>(header.data()),
              static_cast<std::uint32_t>(bytes.size()) | 0x80000000u);  // inline memo
        bytes = header + bytes;
      }
      out += bytes;
    }
    // Offsets are stored in one byte each, so the end of the data may not pass 255.
    std::size_t eod = out.size();
    if (eod > 255) Refuse("row of " + table.name + " too long");
    out += static_cast<char>(eod);
    // Offsets go in last column first, then the count, so a reader walking back from the null mask
    // meets them in reverse order.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) out += static_cast<char>(*it);
    out += static_cast<char>(plan.var_count);
  }
  // One bit per column, set when a value is present; 3 columns need one byte, 9 need two.
  std::string mask((cols.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (row[i]) mask[i / 8] = static_cast<char>(mask[i / 8] | (1 << (i % 8)));
  out += mask;
  if (out.size() > kMaxRow) Refuse("row of " + table.name + " longer than 256 bytes");
  return out;
}

// Rows packed greedily into data pages.
std::vector<std::vector<std::string>> Pack(const std::vector<std::string>& rows) {
  std::vector<std::vector<std::string>> pages;
  // Starting full makes the first row open a page; each row costs its length plus a two-byte
  // offset, and an empty list yields no pages.
  std::size_t used = kPageSize;  // forces a first page
  for (const auto& r : rows) {
    if (used + r.size() + 2 > kPageSize) {
      pages.emplace_back();
      used = kDataHeader;
    }
    pages.back().push_back(r);
    used += r.size() + 2;
  }
  return pages;
}

// A page whose rows are laid from the end of the page backwards, with their offsets in front.
void WriteRows(Page& p, std::uint8_t type, std::uint32_t owner, const std::vector<std::string>& rows) {
  // Type at 0, a 1 at 1, free space at 2, the owning definition page at 4 and the row count at 8;
  // row i's offset sits at 10 + 2i.
  p.fill(0);
  p[0] = type;
  p[1] = 1;
  Put32(&p[4], owner);
  Put16(&p[8], static_cast<std::uint32_t>(rows.size()));
  std::size_t end = kPageSize;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows are laid downward from the page's end; the check keeps each above the offset table.
    if (end < kDataHeader + 2 * rows.size() + rows[i].size()) Refuse("rows do not fit a page");
    end -= rows[i].size();
    std::memcpy(&p[end], rows[i].data(), rows[i].size());
    Put16(&p[kDataHeader + 2 * i], static_cast<std::uint32_t>(end));
  }
  // Free space is the gap between the end of the offset table and the lowest row.
  Put16(&p[2], static_cast<std::uint32_t>(end - (kDataHeader + 2 * rows.size())));
}

void WriteDefinition(Page& p, const Table& table, const TablePlan& plan, bool system,
                     std::uint32_t used_map, std::uint32_t free_map) {
  p.fill(0);
  // The row count goes at 12, the column counts at 21 to 25, the two usage-map references at 35
  // and 39, then an 18-byte descriptor per column from 43, with the names after all of them.
  p[0] = 0x02;
  p[1] = 0x01;
  p[2] = 'V';
  p[3] = 'C';
  const auto& cols = table.columns;
  Put32(&p[12], static_cast<std::uint32_t>(table.rows.size()));
  p[20] = system ? 0x53 : 0x4E;
  Put16(&p[21], static_cast<std::uint32_t>(cols.size()));
  Put16(&p[23], static_cast<std::uint32_t>(plan.var_count));
  Put16(&p[25], static_cast<std::uint32_t>(cols.size()));
  Put32(&p[35], used_map);
  Put32(&p[39], free_map);
  std::size_t pos = 43;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    std::uint8_t* c = &p[pos];
    bool fixed = IsFixed(cols[i].type);
    c[0] = static_cast<std::uint8_t>(cols[i].type);
    Put16(c + 1, static_cast<std::uint32_t>(i));
    Put16(c + 3, fixed ? 0 : static_cast<std::uint32_t>(plan.columns[i].var_index));
    Put16(c + 5, static_cast<std::uint32_t>(i));
    Put16(c + 7, 0x0409);  // general sort order
    if (cols[i].type == ColType::Text || cols[i].type == ColType::Memo) Put16(c + 9, 1252);
    c[13] = fixed ? 0x03 : 0x02;  // fixed length, may be null
    Put16(c + 14, fixed ? static_cast<std::uint32_t>(plan.columns[i].fixed_offset) : 0);
    // Fixed columns declare their byte size, Text its length limit, and Memo and Ole zero.
    int length = fixed ? FixedSize(cols[i].type) : cols[i].type == ColType::Text ? cols[i].size : 0;
    Put16(c + 16, static_cast<std::uint32_t>(length));
    pos += 18;
  }
  // Each name is a length byte and its bytes; the bound leaves room for the two-byte terminator
  // written after the last name.
  for (const auto& c : cols) {
    std::string name = Ansi(c.name);
    if (name.empty() || name.size() > 64) Refuse("bad column name");
    if (pos + 1 + name.size() + 2 > kPageSize) Refuse("definition of " + table.name + " too long");
    p[pos++] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&p[pos], name.data(), name.size());
    pos += name.size();
  }
  Put16(&p[pos], 0xFFFF);  // no variable-column usage maps follow
  pos += 2;
  // The definition's total length, known only now, is written back at byte 8.
  Put32(&p[8], static_cast<std::uint32_t>(pos));
}

// The RC4 that protects part of the header page.
void Rc4(const std::uint8_t* key, std::size_t key_len, std::uint8_t* data, std::size_t len) {
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + key[i % key_len] + s[i]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t x = 0, y = 0;
  for (std::size_t k = 0; k < len; ++k) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    data[k] ^= s[static_cast<std::uint8_t>(s[x] + s[y])];
  }
}

void WriteHeader(Page& p) {
  p.fill(0);
  p[1] = 0x01;
  std::memcpy(&p[4], "Standard Jet DB", 15);
  p[0x14] = 0x00;  // Jet 3
  Put16(&p[0x3A], 0x0409);  // sort order
  Put16(&p[0x3C], 1252);    // code page
  Put32(&p[0x3E], 0);       // no page encryption
  const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  // The sort order, code page and encryption fields lie within this range, so they are written
  // plain first and then transformed with the rest of it.
  Rc4(key, sizeof(key), &p[0x18], 126);
}

std::string MapRow(const std::vector<std::uint32_t>& pages, std::uint32_t page_count) {
  // Pages 3 and 9 in a 10-page file give a 7-byte row with bit 3 of byte 5 and bit 1 of byte 6
  // set.
  std::string row(5 + (page_count + 7) / 8, '\0');  // type 0, first page 0, one bit a page
  for (auto pg : pages) row[5 + pg / 8] = static_cast<char>(row[5 + pg / 8] | (1 << (pg % 8)));
  return row;
}

}  // namespace

std::string BuildJet3(const std::vector<Table>& tables, Layout* layout) {
  // The catalogue is written as an ordinary table: its first row describes itself, then one row
  // per user table.
  Table catalog{"MSysObjects",
                {{"Id", ColType::Long},
                 {"ParentId", ColType::Long},
                 {"Name", ColType::Text, 255},
                 {"Type", ColType::Int},
                 {"Flags", ColType::Long},
                 {"LvProp", ColType::Ole}},
                {}};
  TablePlan catalog_plan = Plan(catalog.columns);
  // ParentId 0, Type 1 and a null LvProp; Id is the object's definition page.
  auto catalog_row = [](std::uint32_t id, const std::string& name, std::int64_t flags) {
    return Row{std::to_string(id), "0", name, "1", std::to_string(flags), std::nullopt};
  };

  // The catalogue's size does not depend on the page numbers it holds, so lay it out first.
  std::vector<TablePlan> plans;
  std::vector<std::vector<std::vector<std::string>>> table_pages;
  for (const auto& t : tables) {
    plans.push_back(Plan(t.columns));
    std::vector<std::string> rows;
    for (const auto& r : t.rows) rows.push_back(EncodeRow(t, plans.back(), r));
    table_pages.push_back(Pack(rows));
  }
  catalog.rows.push_back(catalog_row(kCatalogPage, "MSysObjects", kSystemFlags));
  for (const auto& t : tables) catalog.rows.push_back(catalog_row(0, t.name, 0));
  // Sized with placeholder Ids of 0; Id is a fixed-width Long, so the real page numbers leave
  // every row's size unchanged.
  std::size_t catalog_pages = Pack([&] {
    std::vector<std::string> rows;
    for (const auto& r : catalog.rows) rows.push_back(EncodeRow(catalog, catalog_plan, r));
    return rows;
  }()).size();

  Layout out;
  // Table order decides the numbering, each definition followed by its data; one catalogue data
  // page and tables of 1 and 2 data pages give definitions 4 and 6, data 5 and 7 to 8, and 9
  // pages.
  std::uint32_t next = kCatalogPage + 1 + static_cast<std::uint32_t>(catalog_pages);
  std::vector<std::uint32_t> definition;
  std::vector<std::vector<std::uint32_t>> data;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    definition.push_back(next++);
    data.emplace_back();
    for (std::size_t k = 0; k < table_pages[i].size(); ++k) data.back().push_back(next++);
    out.definition_page[tables[i].name] = definition.back();
    out.data_pages[tables[i].name] = data.back();
  }
  out.page_count = next;
  // Table i's row is i + 1, because row 0 is the catalogue's own.
  for (std::size_t i = 0; i < tables.size(); ++i) catalog.rows[i + 1][0] = std::to_string(definition[i]);
  std::vector<std::string> catalog_rows;
  for (const auto& r : catalog.rows) catalog_rows.push_back(EncodeRow(catalog, catalog_plan, r));
  auto catalog_data = Pack(catalog_rows);
  std::vector<std::uint32_t> catalog_data_pages;
  for (std::size_t k = 0; k < catalog_data.size(); ++k)
    catalog_data_pages.push_back(kCatalogPage + 1 + static_cast<std::uint32_t>(k));
  out.definition_page[catalog.name] = kCatalogPage;
  out.data_pages[catalog.name] = catalog_data_pages;

  std::vector<Page> pages(out.page_count);
  WriteHeader(pages[0]);
  // Usage maps: two rows (pages owned, pages with free space) per table on the map page.
  std::vector<std::string> maps;
  // The map page goes in the high bits and the row index in the low byte, so row 3 on page 1 is
  // 0x103.
  auto map_ref = [](std::size_t row) { return static_cast<std::uint32_t>((kMapPage << 8) | row); };
  // The owned-pages and free-space maps list the same pages; the catalogue takes map rows 0 and 1.
  maps.push_back(MapRow(catalog_data_pages, out.page_count));
  maps.push_back(MapRow(catalog_data_pages, out.page_count));
  WriteDefinition(pages[kCatalogPage], catalog, catalog_plan, true, map_ref(0), map_ref(1));
  for (std::size_t k = 0; k < catalog_data.size(); ++k)
    WriteRows(pages[catalog_data_pages[k]], 0x01, kCatalogPage, catalog_data[k]);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    maps.push_back(MapRow(data[i], out.page_count));
    maps.push_back(MapRow(data[i], out.page_count));
    WriteDefinition(pages[definition[i]], tables[i], plans[i], false, map_ref(maps.size() - 2),
                    map_ref(maps.size() - 1));
    for (std::size_t k = 0; k < data[i].size(); ++k)
      WriteRows(pages[data[i][k]], 0x01, definition[i], table_pages[i][k]);
  }
  // A reference keeps its row index in one byte, hence at most 255 map rows.
  if (maps.size() > 255) Refuse("too many tables");
  // The map page is written once every table's two rows have been added.
  WriteRows(pages[kMapPage], 0x01, 0, maps);

  std::string bytes;
  bytes.reserve(pages.size() * kPageSize);
  for (const auto& p : pages) bytes.append(reinterpret_cast<const char*>(p.data()), p.size());
  // Layout is filled only when asked, and only after every page was built without a refusal.
  if (layout) *layout = out;
  return bytes;
}

// Writes straight to a host path, replacing any file there; a failed open or write surfaces as
// std::runtime_error.
Layout WriteJet3(const std::string& host_path, const std::vector<Table>& tables) {
  Layout layout;
  std::string bytes = BuildJet3(tables, &layout);
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("mdb writer: cannot write " + host_path);
  return layout;
}

}  // namespace testdb
