// Single-entry extraction from the package archive and its messages.
#pragma once

#include <optional>
#include <string>

#include "ui/ui.h"

namespace platform {
class HeldFile;
}

namespace deploy {

// Result codes of an extraction (0 is success), with the meanings of the message table.
enum ZipResult : int {
  kZipOk = 0,
  kZipEmpty = 50,
  kZipArchiveMissing = 100,
  kZipDamaged = 110,
  kZipOutOfMemory = 120,
  kZipReadError = 290,
  kZipWriteError = 300,
  kZipCreateError = 310,
  kZipMultiDisk = 410,
  kZipDestinationError = 510,
  kZipEntryMissing = 1000,  // no row of its own: shows the general text
  kZipUnsupported = 1001,   // an entry this reader cannot unpack (encrypted, unknown method)
};

// Extracts one named entry of the archive into a folder as folder + "\" + name. An existing
// target is kept when overwrite is off; otherwise the new file replaces it only once it has been
// extracted completely and its CRC checked. Failures are shown by message and the call returns.
// `held`, when given, is the archive file held open since it was checked, and every byte is read
// through it; otherwise the archive is opened by its path for this one extraction.
void ExtractEntry(ui::Ui& ui, const std::string& folder, const std::string& archive_path,
                  const std::string& entry_name, bool overwrite, const platform::HeldFile* held = nullptr);

// The extraction without its messages and pointer: returns the result code.
int ExtractEntryCode(ui::Ui& ui, const std::string& folder, const std::string& archive_path,
                     const std::string& entry_name, bool overwrite, const platform::HeldFile* held = nullptr);

// The digest of an entry's bytes (checked as an extraction checks them), read through `held` as
// ExtractEntry reads; nothing when the archive has no such entry or it cannot be read whole.
std::optional<std::string> EntrySha256(const std::string& archive_path, const std::string& entry_name,
                                       const platform::HeldFile* held = nullptr);

// Shows the message of a result code, if it has one; `word` is "extracting".
void ShowZipError(ui::Ui& ui, int code, const std::string& word);

}  // namespace deploy
