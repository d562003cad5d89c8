#include "deploy/extraction.h"

#include <zip.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "deploy/archive_entries.h"
#include "deploy/fs_helpers.h"
#include "deploy/zip_messages.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/install_log.h"
#include "platform/windows_path.h"

namespace deploy {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Source = std::unique_ptr<zip_source_t, SourceFree>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// The scripts name entries by plain file name; anything that could reach another folder is not
// an entry name.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("\\/") != std::string::npos) return false;
  return name.find("..") == std::string::npos;
}

// Creates the missing levels of a folder below its root (the drive, the current drive's root or
// a network share), silently; false when one cannot be made.
bool MakeFolderChain(const std::string& folder) {
  const std::vector<platform::WindowsPath> chain = platform::WindowsPath(platform::NormalizeWindowsPath(folder)).chain();
  for (std::size_t i = 1; i < chain.size(); ++i) {
    try {
      platform::MakeFolder(chain[i].text());
    } catch (const platform::RuntimeError& e) {
      if (e.number() != platform::kErrPathFileAccess) return false;  // 75: the name exists already
    }
  }
  return true;
}

// The staged file beside the target; creates a missing destination folder first.
int OpenStaged(const std::string& folder, const std::string& target,
               std::optional<platform::StagedFile>& staged) {
  bool folder_made = false;
  while (true) {
    try {
      staged.emplace(target);
      return kZipOk;
    } catch (const platform::RuntimeError& e) {
      if (e.number() != platform::kErrPathNotFound) return kZipCreateError;
      if (folder_made || !MakeFolderChain(folder)) return kZipDestinationError;
      folder_made = true;
    }
  }
}

// Opens the archive through the held file (or by its path), finds the entry and checks it, then
// hands the archive and the entry's index to `use`: returns what `use` returns, or the result code
// of what failed before.
int WithCheckedEntry(const std::string& archive_path, const std::string& entry_name,
                     const platform::HeldFile* held, const std::function<int(zip_t*, zip_uint64_t)>& use) {
  std::optional<platform::HeldFile> opened;
  if (!held) {
    try {
      held = &opened.emplace(archive_path);
    } catch (const platform::RuntimeError& e) {
      // A bad name, a drive that is not there, a missing file: as libzip would say it.
      return e.number() == platform::kErrPermissionDenied || e.number() == platform::kErrPathFileAccess
                 ? kZipReadError
                 : kZipArchiveMissing;
    }
  }
  // Both sources read the one held file: what the installer checked is what it extracts.
  int error = 0;
  zip_error_t reason;
  zip_error_init(&reason);
  Source whole(HeldFileSource(*held, &reason));
  zip_error_fini(&reason);
  if (!whole) return kZipOutOfMemory;
  zip_error_init(&reason);
  Archive archive(zip_open_from_source(whole.get(), ZIP_RDONLY, &reason));
  error = zip_error_code_zip(&reason);
  zip_error_fini(&reason);
  if (!archive) return ResultOfLibzipError(error);
  whole.release();  // the archive owns it now
  if (zip_get_num_entries(archive.get(), 0) == 0) return kZipEmpty;

  // Found without regard to letter case; folders and links are never extracted.
  const EntryLookup found = FindEntry(archive.get(), entry_name);
  if (found.result != EntryLookup::Result::Found) return kZipEntryMissing;
  const zip_uint64_t index = found.index;
  {
    // An entry this reader cannot open (encrypted, unknown method) is refused before anything
    // is written.
    Entry entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) return ResultOfLibzipError(zip_error_code_zip(zip_get_error(archive.get())));
  }
  // An entry whose local header contradicts the central directory is damaged, whichever of
  // the two would have been believed.
  {
    zip_error_init(&reason);
    Source file(HeldFileSource(*held, &reason));
    zip_error_fini(&reason);
    if (!file) return kZipReadError;
    if (!LocalHeaderAgrees(archive.get(), file.get(), index)) return kZipDamaged;
  }
  return use(archive.get(), index);
}

// Extracts the entry found over the target through a staged file.
int ExtractFound(ui::Ui& ui, const std::string& folder, const std::string& target, bool replace_existing,
                 zip_t* archive, zip_uint64_t index) {
  std::optional<platform::StagedFile> staged;
  if (int code = OpenStaged(folder, target, staged); code != kZipOk) return code;

  // The staged file is only committed after the whole entry was read with a good CRC and
  // exactly the size its headers declare (the maker's package tool checks by the same rule).
  const int read = ReadEntry(archive, index, [&](const char* data, std::size_t size) {
    try {
      staged->Write(data, size);
      return true;
    } catch (const platform::RuntimeError&) {
      return false;
    }
  });
  if (read == kEntrySinkRefused) return kZipWriteError;
  if (read == kEntryWrongSize) return kZipDamaged;
  if (read != 0) return ResultOfLibzipError(read);

  // The old file is replaced by the rename of the new one and never deleted first, so the
  // name holds one complete file at every instant. What would have stopped its deletion (an
  // attribute that cannot be cleared, another program holding it open) keeps it and shows
  // the deletion's message.
  if (replace_existing) {
    try {
      platform::ResetAttributes(target);
    } catch (const platform::RuntimeError& e) {
      if (e.number() != platform::kErrFileNotFound) {
        ShowCannotDelete(ui, target, e);
        return kZipCreateError;
      }
    }
  }
  try {
    staged->Commit();
  } catch (const platform::RuntimeError& e) {
    if (replace_existing && e.number() == platform::kErrPermissionDenied) ShowCannotDelete(ui, target, e);
    return kZipCreateError;
  }
  return kZipOk;
}

// Everything after the caller's existence test; never raises.
int ExtractExisting(ui::Ui& ui, const std::string& folder, const std::string& target,
                    const std::string& archive_path, const std::string& entry_name,
                    bool replace_existing, const platform::HeldFile* held) {
  try {
    return WithCheckedEntry(archive_path, entry_name, held, [&](zip_t* archive, zip_uint64_t index) {
      return ExtractFound(ui, folder, target, replace_existing, archive, index);
    });
  } catch (const std::bad_alloc&) {
    return kZipOutOfMemory;
  } catch (const platform::RuntimeError&) {
    return kZipCreateError;
  }
}

}  // namespace

int ExtractEntryCode(ui::Ui& ui, const std::string& folder, const std::string& archive_path,
                     const std::string& entry_name, bool overwrite, const platform::HeldFile* held) {
  if (!IsPlainName(entry_name)) return kZipEntryMissing;
  const std::string target = platform::JoinPath(folder, entry_name);
  const bool exists = FileExists(target);
  if (exists && !overwrite) return kZipOk;
  return ExtractExisting(ui, folder, target, archive_path, entry_name, exists, held);
}

void ExtractEntry(ui::Ui& ui, const std::string& folder, const std::string& archive_path,
                  const std::string& entry_name, bool overwrite, const platform::HeldFile* held) {
  const bool plain = IsPlainName(entry_name);
  const std::string target = platform::JoinPath(folder, entry_name);
  const bool exists = plain && FileExists(target);
  if (exists && !overwrite) return;

  ui.SetScreenPointer(ui::MousePointer::Hourglass);
  const int code = plain ? ExtractExisting(ui, folder, target, archive_path, entry_name, exists, held)
                         : static_cast<int>(kZipEntryMissing);
  if (code != kZipOk) {
    platform::LogEvent("archivo: la entrada " + entry_name + " de " + archive_path +
                       (code == kZipEntryMissing ? " no está en el archivo" : " no se ha podido extraer"));
    ShowZipError(ui, code, "extracting");
    ui.MsgBox("Error al descomprimir el fichero: " + archive_path, ui::MsgIcon::Critical);
  }
  ui.SetScreenPointer(ui::MousePointer::Default);
}

std::optional<std::string> EntrySha256(const std::string& archive_path, const std::string& entry_name,
                                       const platform::HeldFile* held) {
  if (!IsPlainName(entry_name)) return std::nullopt;
  try {
    platform::Sha256 digest;
    const int code = WithCheckedEntry(archive_path, entry_name, held, [&](zip_t* archive, zip_uint64_t index) {
      return ReadEntry(archive, index, [&](const char* data, std::size_t size) {
        digest.Update(data, size);
        return true;
      });
    });
    if (code != 0) return std::nullopt;
    return digest.HexDigest();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const platform::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace deploy
