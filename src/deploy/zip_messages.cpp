/*
 * Turns extraction result codes into the messages shown to the user and libzip error codes into
 * result codes, using one table. Each row holds a result code, the libzip errors that lead to it,
 * an icon and a text. ResultOfLibzipError searches the rows by libzip error. ShowZipError searches
 * them by result code, puts the operation's word into the text and shows it.
 */
#include "deploy/zip_messages.h"

#include <zip.h>

#include <string>
#include <string_view>
#include <vector>

#include "deploy/extraction.h"

namespace deploy {
namespace {

using ui::MsgIcon;

// "{word}" in a text stands for the operation's word ("extracting").
constexpr std::string_view kWord = "{word}";
// Used for a result code that has no row and for the unsupported-entry row; after the word is put
// in, it reads "An error occured while extracting the specified files."
constexpr const char* kGeneral = "An error occured while {word} the specified files.";
constexpr const char* kCorrupted = "The archive file is corrupted. Try using the Fix option on it.";

struct ZipRow {
  int code;
  // ResultOfLibzipError returns the first row that lists an error, so an error listed in two rows
  // would map to the earlier one.
  std::vector<int> libzip_errors;  // the ZIP_ER_* that give this result
  MsgIcon icon;
  // Codes 10, 30, 140 and 150 have a row but no text, so ShowZipError stays silent for them; this
  // differs from a code with no row, which shows the general text.
  const char* text;                // nullptr: the result shows nothing
};

// One row per result. The numbers the extraction produces have names (extraction.h); the
// others are the rest of the archive component's messages, kept as the product shows them. A
// code without a row shows the general text.
const std::vector<ZipRow>& Rows() {
  // The table is built once, on first use, and every later call reads the same rows in the same
  // order.
  static const std::vector<ZipRow> rows = {
      {10, {}, MsgIcon::Critical, nullptr},
      {30, {}, MsgIcon::Critical, nullptr},
      {140, {}, MsgIcon::Critical, nullptr},
      {150, {}, MsgIcon::Critical, nullptr},
      {40, {}, MsgIcon::Exclamation, "Some files were skipped while {word}."},
      {kZipEmpty, {}, MsgIcon::Exclamation, "The Zip file is empty."},
      {kZipArchiveMissing, {ZIP_ER_NOENT}, MsgIcon::Critical, "Could not find the archive file."},
      // Also every libzip error the table does not name.
      {kZipDamaged, {ZIP_ER_NOZIP, ZIP_ER_INCONS, ZIP_ER_CRC, ZIP_ER_COMPRESSED_DATA, ZIP_ER_EOF}, MsgIcon::Critical,
       kCorrupted},
      {160, {}, MsgIcon::Critical, kCorrupted},
      {kZipOutOfMemory, {ZIP_ER_MEMORY}, MsgIcon::Critical, "Ran out of memory while {word}."},
      {130, {}, MsgIcon::Critical, "Invalid property settings. Check your code."},
      {180, {}, MsgIcon::Critical,
       "Another application is currently performing a similar task. Wait until the other "
       "application has completed its operation."},
      {190, {}, MsgIcon::Exclamation, "The {word} operation was aborted."},
      {200, {}, MsgIcon::Critical, "Test failed - errors in the archive."},
      {210, {}, MsgIcon::Critical, "No files ended up being tested in the archive."},
      {280, {}, MsgIcon::Critical, "Problem with the temporary file."},
      {kZipReadError, {ZIP_ER_READ, ZIP_ER_SEEK, ZIP_ER_OPEN, ZIP_ER_TELL}, MsgIcon::Critical,
       "Problem reading from file while {word}."},
      {kZipWriteError, {}, MsgIcon::Critical, "Problem writing to file while {word}."},
      {kZipCreateError, {}, MsgIcon::Critical, "Problem creating file while {word}."},
      {350, {}, MsgIcon::Critical, "Attempt to remove parent directory."},
      {370, {}, MsgIcon::Critical, "Names repeated in archive after discarding pathnames."},
      {380, {}, MsgIcon::Critical,
       "Could not update the Zip archive date. Archive only contains directories or is empty."},
      {400, {}, MsgIcon::Critical, "Read/Write error with the Zip file or one of the files to process."},
      {kZipMultiDisk, {ZIP_ER_MULTIDISK}, MsgIcon::Critical,
       "Cannot work on multiple-disk archives when not in Multidisk mode."},
      {420, {}, MsgIcon::Critical, "Wrong disk was inserted too many times."},
      {430, {}, MsgIcon::Critical, "Operation not supported for Multidisk Zip archives."},
      {440, {}, MsgIcon::Critical, "Could not open the self-extractor binary."},
      {450, {}, MsgIcon::Critical, "Could not open the self-extractor configuration file"},
      {460, {}, MsgIcon::Critical, "Invalid command parameter passed to an Xceed Zip event."},
      {470, {}, MsgIcon::Critical, "Not enough space on first disk to write self-extractor."},
      {490, {}, MsgIcon::Critical, "Invalid self-extractor binary version."},
      {kZipDestinationError, {}, MsgIcon::Critical, "Problem creating destination directory while {word}."},
      // An entry this reader cannot unpack: no row of the component's own, the general text.
      {kZipUnsupported,
       {ZIP_ER_NOPASSWD, ZIP_ER_WRONGPASSWD, ZIP_ER_ENCRNOTSUPP, ZIP_ER_COMPNOTSUPP, ZIP_ER_OPNOTSUPP},
       MsgIcon::Critical, kGeneral},
  };
  return rows;
}

const ZipRow* RowOf(int code) {
  // A linear search in which the first row with the code wins.
  for (const ZipRow& row : Rows())
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

int ResultOfLibzipError(int zip_error) {
  for (const ZipRow& row : Rows())
    for (int error : row.libzip_errors)
      if (error == zip_error) return row.code;
  // For example, ZIP_ER_NOENT gives 100, ZIP_ER_WRONGPASSWD gives 1001, and an error that is not
  // listed gives 110.
  return kZipDamaged;
}

void ShowZipError(ui::Ui& ui, int code, const std::string& word) {
  // Success (0) and any negative code show nothing.
  if (code <= 0) return;
  const ZipRow* row = RowOf(code);
  // No row means the general text; a row whose text is null leaves text null, and the next line
  // returns without a message.
  const char* text = row ? row->text : kGeneral;
  if (!text) return;
  std::string message = text;
  // Only the first "{word}" is replaced; texts without it, such as the one for code 50, are shown
  // unchanged.
  if (const std::size_t at = message.find(kWord); at != std::string::npos) message.replace(at, kWord.size(), word);
  // A code without a row is shown with the critical icon.
  ui.MsgBox(message, row ? row->icon : MsgIcon::Critical);
}

}  // namespace deploy
