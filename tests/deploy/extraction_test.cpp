/*
 * Checks the extraction of one named archive entry into a folder, and the message table behind its
 * failures. ExtractEntryCode returns the result code, and in every case here it adds no box;
 * ExtractEntry places the entry and, on failure, shows the code's own message and then a second
 * message naming the archive. Cases cover the code-to-text table, placement and letter case,
 * entries refused before anything is written, damaged or inconsistent archives built here, taken
 * from libzip's fixtures or written as streamed entries, and multiple-disk archives. Each case
 * builds its own TestMachine and TestUi, so boxes, pointers and files never carry over.
 */
#include "deploy/extraction.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/archive_builder.h"
#include "kit/host.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "kit/undeletable.h"

namespace {

using testkit::ArchiveEntry;
using testkit::HostFolderNames;
using ui::MousePointer;
using ui::MsgIcon;

const std::string kArchive = "C:\\Paquete\\paquete.zip";
const std::string kFolder = "C:\\Programas\\Vimo";
// The box that follows the code's own message after every failed ExtractEntry.
const std::string kSecondMessage = "Error al descomprimir el fichero: " + kArchive;

// More than one read chunk, so the streamed copy is checked across chunk boundaries.
std::string LargeContent() {
  std::string text;
  // Stops at the first piece that brings the text to 700000 characters or more, enough for several
  // read chunks.
  for (int i = 0; text.size() < 700000; ++i) text += "registro " + std::to_string(i * 7919 % 100003) + ";";
  return text;
}

// Entries chosen for the cases below: the sub-folder copies exist only under a folder name,
// ocupado.dll meets a folder the failure test makes at that name, and the directory and link
// entries must be refused; almacenado.dll is the stored entry the "stored entry" case and the CRC
// damage use.
std::vector<ArchiveEntry> PackageEntries() {
  return {
      {"sub/filevw70.ocx", "copia en subcarpeta"},
      {"filevw70.ocx", "control nuevo"},
      {"grande.mdb", LargeContent()},
      {"almacenado.dll", "datos sin comprimir", ArchiveEntry::Kind::File, true},
      {"ocupado.dll", "choca con una carpeta"},
      {"sub/solo_en_sub.dll", "escondido"},
      {"carpeta/", "", ArchiveEntry::Kind::Directory},
      {"enlace.dll", "/etc/passwd", ArchiveEntry::Kind::Symlink},
  };
}

// Every result an extraction gives shows its own text; the operation's word goes where the
// text names it.
TEST(ShowZipError, EachResultOfAnExtractionShowsItsMessage) {
  struct Row {
    int code;
    std::string word;
    std::string text;
    MsgIcon icon;
  };
  // The word column varies, and the two "testing" rows show that the given word is what appears in
  // the text.
  const Row rows[] = {
      {deploy::kZipEmpty, "extracting", "The Zip file is empty.", MsgIcon::Exclamation},
      {deploy::kZipArchiveMissing, "extracting", "Could not find the archive file.", MsgIcon::Critical},
      {deploy::kZipDamaged, "extracting", "The archive file is corrupted. Try using the Fix option on it.",
       MsgIcon::Critical},
      {deploy::kZipOutOfMemory, "extracting", "Ran out of memory while extracting.", MsgIcon::Critical},
      {deploy::kZipReadError, "testing", "Problem reading from file while testing.", MsgIcon::Critical},
      {deploy::kZipWriteError, "extracting", "Problem writing to file while extracting.", MsgIcon::Critical},
      {deploy::kZipCreateError, "extracting", "Problem creating file while extracting.", MsgIcon::Critical},
      {deploy::kZipDestinationError, "extracting", "Problem creating destination directory while extracting.",
       MsgIcon::Critical},
      {deploy::kZipMultiDisk, "extracting", "Cannot work on multiple-disk archives when not in Multidisk mode.",
       MsgIcon::Critical},
      {deploy::kZipEntryMissing, "extracting", "An error occured while extracting the specified files.",
       MsgIcon::Critical},
      {deploy::kZipUnsupported, "testing", "An error occured while testing the specified files.", MsgIcon::Critical},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    testkit::TestUi t;
    deploy::ShowZipError(t.ui, row.code, row.word);
    // Exactly one box per code, always with the OK button alone.
    ASSERT_EQ(t.front.boxes().size(), 1u);
    EXPECT_EQ(t.front.boxes()[0].text, row.text);
    EXPECT_EQ(t.front.boxes()[0].icon, row.icon);
    EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::OK);
  }
}

// A few of the component's other rows, the codes without a row and the codes that show nothing.
TEST(ShowZipError, OtherCodesShowTheirRowTheGeneralTextOrNothing) {
  const std::string general = "An error occured while extracting the specified files.";
  struct Row {
    int code;
    std::string text;  // empty: nothing shown
    MsgIcon icon;
  };
  // Codes missing from the table, such as 1, 999 and 32767, get the general text; the codes with
  // an empty text, zero and negatives show no box.
  const Row rows[] = {
      {40, "Some files were skipped while extracting.", MsgIcon::Exclamation},
      {160, "The archive file is corrupted. Try using the Fix option on it.", MsgIcon::Critical},
      {190, "The extracting operation was aborted.", MsgIcon::Exclamation},
      {450, "Could not open the self-extractor configuration file", MsgIcon::Critical},
      {1, general, MsgIcon::Critical},
      {999, general, MsgIcon::Critical},
      {32767, general, MsgIcon::Critical},
      {10, "", MsgIcon::None},
      {30, "", MsgIcon::None},
      {140, "", MsgIcon::None},
      {150, "", MsgIcon::None},
      {0, "", MsgIcon::None},
      {-1, "", MsgIcon::None},
      {-32768, "", MsgIcon::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    testkit::TestUi t;
    deploy::ShowZipError(t.ui, row.code, "extracting");
    // An empty text means the call must show nothing at all.
    if (row.text.empty()) {
      EXPECT_TRUE(t.front.boxes().empty());
      continue;
    }
    ASSERT_EQ(t.front.boxes().size(), 1u);
    EXPECT_EQ(t.front.boxes()[0].text, row.text);
    EXPECT_EQ(t.front.boxes()[0].icon, row.icon);
  }
}

TEST(ExtractEntry, PlacesTheNamedEntryAndNothingElse) {
  struct Case {
    const char* label;
    std::string folder;
    std::string entry;
    std::string existing_name;  // a file already there, empty for none
    bool existing_read_only;
    std::string expected;
    // Counts every name in the folder, so a temporary file left beside the target makes the count
    // too large.
    std::size_t files_after;  // in the destination folder: no temporary file may remain
  };
  const Case cases[] = {
      {"new file", kFolder, "filevw70.ocx", "", false, "control nuevo", 1},
      {"missing folder with its parents", "C:\\Programas\\Nuevo\\Sub", "filevw70.ocx", "", false, "control nuevo", 1},
      {"read-only target replaced", kFolder, "filevw70.ocx", "filevw70.ocx", true, "control nuevo", 1},
      {"target spelled in another case", kFolder, "filevw70.ocx", "FILEVW70.OCX", false, "control nuevo", 1},
      {"entry of several chunks", kFolder, "grande.mdb", "", false, LargeContent(), 1},
      {"stored entry beside another file", kFolder, "almacenado.dll", "otro.dll", false, "datos sin comprimir", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.MakeFolders("C:\\Paquete");
    testkit::WriteArchive(m.HostPath(kArchive), PackageEntries());
    // Only cases that name an existing file write one; its read-only flag follows the case.
    if (!c.existing_name.empty()) {
      m.WriteFile(c.folder + "\\" + c.existing_name, "contenido anterior");
      m.SetReadOnly(c.folder + "\\" + c.existing_name, c.existing_read_only);
    }
    deploy::ExtractEntry(t.ui, c.folder, kArchive, c.entry, true);
    EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{});
    EXPECT_EQ(m.ReadFile(c.folder + "\\" + c.entry), c.expected);
    // The hourglass is shown once while extracting and the default pointer restored once
    // afterwards.
    EXPECT_EQ(t.front.pointers(), (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default}));
    EXPECT_EQ(HostFolderNames(m.HostPath(c.folder)).size(), c.files_after);
  }
}

// Another tool may store names in other letter case; names compare without regard to it, and
// of two entries that differ only in case the exact spelling wins, otherwise the first in byte
// order.
TEST(ExtractEntry, FindsEntriesWithoutRegardToLetterCase) {
  const std::vector<ArchiveEntry> entries = {
      {"Telmira.EX_", "telmira de otra herramienta"},
      {"filevw70.ocx", "minusculas"},
      {"FILEVW70.OCX", "mayusculas"},
      {"Licencia.HTM", "licencia"},
  };
  struct Case {
    std::string asked;
    std::string expected;
  } cases[] = {
      {"TELMIRA.EX_", "telmira de otra herramienta"},
      {"filevw70.ocx", "minusculas"},
      {"FILEVW70.OCX", "mayusculas"},
      {"Filevw70.Ocx", "mayusculas"},
      {"licencia.htm", "licencia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.MakeFolders("C:\\Paquete");
    testkit::WriteArchive(m.HostPath(kArchive), entries);
    deploy::ExtractEntry(t.ui, kFolder, kArchive, c.asked, true);
    EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{});
    // Placed under the name the script gives it.
    EXPECT_EQ(HostFolderNames(m.HostPath(kFolder)), std::vector<std::string>{c.asked});
    EXPECT_EQ(m.ReadFile(kFolder + "\\" + c.asked), c.expected);
  }
}

// An entry this reader cannot unpack (here: encrypted, libzip's "no password") is refused before
// anything is written, with the general text.
TEST(ExtractEntry, EncryptedEntryIsRefusedWithTheGeneralText) {
  // Skips when this libzip cannot write the traditional PKWARE encryption the archive needs.
  if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1)) GTEST_SKIP() << "this libzip cannot encrypt";
  testkit::TestMachine m;
  testkit::TestUi t;
  m.MakeFolders("C:\\Paquete");
  m.WriteFile(kFolder + "\\cifrado.dll", "contenido anterior");
  int error = 0;
  zip_t* archive = zip_open(m.HostPath(kArchive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  // Static because zip_source_buffer is given a freep of 0 and reads the buffer only when
  // zip_close writes the archive; sizeof minus one leaves out the terminating zero.
  static const char kSecret[] = "contenido cifrado";
  const zip_int64_t index =
      zip_file_add(archive, "cifrado.dll", zip_source_buffer(archive, kSecret, sizeof kSecret - 1, 0), 0);
  ASSERT_GE(index, 0);
  // Encrypts the entry with a password that the reader under test is never given.
  ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, "clave"), 0);
  ASSERT_EQ(zip_close(archive), 0);
  const auto before = HostFolderNames(m.HostPath(kFolder));

  // The code alone, with no box; the extraction after it shows the two expected boxes.
  EXPECT_EQ(deploy::ExtractEntryCode(t.ui, kFolder, kArchive, "cifrado.dll", true), deploy::kZipUnsupported);
  deploy::ExtractEntry(t.ui, kFolder, kArchive, "cifrado.dll", true);

  ASSERT_EQ(t.front.boxes().size(), 2u);
  EXPECT_EQ(t.front.boxes()[0].text, "An error occured while extracting the specified files.");
  EXPECT_EQ(t.front.boxes()[0].icon, MsgIcon::Critical);
  EXPECT_EQ(t.front.boxes()[1].text, kSecondMessage);
  EXPECT_EQ(m.ReadFile(kFolder + "\\cifrado.dll"), "contenido anterior");
  // Nothing was added beside the old file, so the refusal happened before any staged file was
  // made.
  EXPECT_EQ(HostFolderNames(m.HostPath(kFolder)), before);
}

TEST(ExtractEntry, ExistingTargetWithOverwriteOffIsLeftAloneWithoutOpeningTheArchive) {
  testkit::TestMachine machine;
  testkit::TestUi t;
  // No archive at all: opening it would show messages.
  machine.WriteFile(kFolder + "\\filevw70.ocx", "contenido anterior");
  deploy::ExtractEntry(t.ui, kFolder, kArchive, "filevw70.ocx", false);
  EXPECT_TRUE(t.front.boxes().empty());
  // Not even the hourglass appears: the existing target ends the call before any work.
  EXPECT_TRUE(t.front.pointers().empty());
  EXPECT_EQ(machine.ReadFile(kFolder + "\\filevw70.ocx"), "contenido anterior");
  // The same skip counts as success.
  EXPECT_EQ(deploy::ExtractEntryCode(t.ui, kFolder, kArchive, "filevw70.ocx", false), deploy::kZipOk);
}

TEST(ExtractEntry, TargetThatCannotBeRemovedStaysAndTheNewCopyIsDropped) {
  testkit::TestMachine machine;
  testkit::TestUi t;
  machine.MakeFolders("C:\\Paquete");
  testkit::WriteArchive(machine.HostPath(kArchive), PackageEntries());
  const std::string target = kFolder + "\\filevw70.ocx";
  machine.WriteFile(target, "contenido anterior");
  // Pins the target so deleting it fails; some host file systems cannot do this, hence the skip.
  testkit::Undeletable lock(machine.HostPath(target));
  if (!lock.ok()) GTEST_SKIP() << "this file system cannot pin a file";

  deploy::ExtractEntry(t.ui, kFolder, kArchive, "filevw70.ocx", true);

  // The failed deletion comes first, then the create error and the message naming the archive.
  EXPECT_EQ(t.front.box_texts(), (std::vector<std::string>{"No se ha podido borrar el fichero\r\n\r\n" + target,
                                                           "Problem creating file while extracting.",
                                                           kSecondMessage}));
  EXPECT_EQ(machine.ReadFile(target), "contenido anterior");
  // Only the old file remains: the extracted copy was dropped, not left beside it.
  EXPECT_EQ(HostFolderNames(machine.HostPath(kFolder)), std::vector<std::string>{"filevw70.ocx"});
}

// How each failure case prepares the archive before the extraction runs.
enum class ArchiveState { Missing, ZeroBytes, Truncated, BadCrc, DamagedDeflate, Empty, SizeUnderstated, SizeOverstated, Valid };

TEST(ExtractEntry, FailuresShowTheirMessagesAndLeaveTheTargetAsItWas) {
  const std::string general = "An error occured while extracting the specified files.";
  const std::string corrupted = "The archive file is corrupted. Try using the Fix option on it.";
  struct Case {
    const char* label;
    ArchiveState archive;
    std::string folder;
    std::string entry;
    int code;
    // Only the first box varies; the second is always kSecondMessage.
    std::string text;  // the first message
    MsgIcon icon;
  };
  const Case cases[] = {
      {"missing archive", ArchiveState::Missing, kFolder, "filevw70.ocx", 100, "Could not find the archive file.",
       MsgIcon::Critical},
      {"zero-byte archive", ArchiveState::ZeroBytes, kFolder, "filevw70.ocx", 110, corrupted, MsgIcon::Critical},
      {"truncated archive", ArchiveState::Truncated, kFolder, "filevw70.ocx", 110, corrupted, MsgIcon::Critical},
      {"bad CRC", ArchiveState::BadCrc, kFolder, "almacenado.dll", 110, corrupted, MsgIcon::Critical},
      {"damaged compressed data", ArchiveState::DamagedDeflate, kFolder, "grande.mdb", 110, corrupted,
       MsgIcon::Critical},
      // The headers lie about the size while the CRC matches: a few KiB declared for an entry
      // that inflates to far more, or more declared than the entry holds.
      {"size understated", ArchiveState::SizeUnderstated, kFolder, "grande.mdb", 110, corrupted, MsgIcon::Critical},
      {"size overstated", ArchiveState::SizeOverstated, kFolder, "grande.mdb", 110, corrupted, MsgIcon::Critical},
      {"archive without entries", ArchiveState::Empty, kFolder, "filevw70.ocx", 50, "The Zip file is empty.",
       MsgIcon::Exclamation},
      {"entry not in the archive", ArchiveState::Valid, kFolder, "noexiste.dll", deploy::kZipEntryMissing, general,
       MsgIcon::Critical},
      {"entry only in a sub-folder", ArchiveState::Valid, kFolder, "solo_en_sub.dll", deploy::kZipEntryMissing,
       general, MsgIcon::Critical},
      {"directory entry", ArchiveState::Valid, kFolder, "carpeta", deploy::kZipEntryMissing, general,
       MsgIcon::Critical},
      {"link entry", ArchiveState::Valid, kFolder, "enlace.dll", deploy::kZipEntryMissing, general,
       MsgIcon::Critical},
      {"name climbing out", ArchiveState::Valid, kFolder, "..\\filevw70.ocx", deploy::kZipEntryMissing, general,
       MsgIcon::Critical},
      {"name with a folder", ArchiveState::Valid, kFolder, "sub/filevw70.ocx", deploy::kZipEntryMissing, general,
       MsgIcon::Critical},
      {"name ..", ArchiveState::Valid, kFolder, "..", deploy::kZipEntryMissing, general, MsgIcon::Critical},
      {"a file where a parent folder must be", ArchiveState::Valid, kFolder + "\\bloqueo.txt\\Sub", "filevw70.ocx",
       510, "Problem creating destination directory while extracting.", MsgIcon::Critical},
      {"a file where the folder must be", ArchiveState::Valid, kFolder + "\\bloqueo.txt", "filevw70.ocx", 510,
       "Problem creating destination directory while extracting.", MsgIcon::Critical},
      {"a folder at the target's name", ArchiveState::Valid, kFolder, "ocupado.dll", 310,
       "Problem creating file while extracting.", MsgIcon::Critical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.MakeFolders("C:\\Paquete");
    // Old files under every entry name used, plus a file and a folder standing where a folder or a
    // file is needed, so each case can show nothing of them changed.
    m.WriteFile(kFolder + "\\filevw70.ocx", "contenido anterior");
    m.WriteFile(kFolder + "\\almacenado.dll", "contenido anterior");
    m.WriteFile(kFolder + "\\grande.mdb", "contenido anterior");
    m.WriteFile(kFolder + "\\bloqueo.txt", "no es una carpeta");
    m.MakeFolders(kFolder + "\\ocupado.dll");
    const std::string archive = m.HostPath(kArchive);
    switch (c.archive) {
      case ArchiveState::Missing:
        break;
      case ArchiveState::ZeroBytes:
        m.WriteFile(kArchive, "");
        break;
      case ArchiveState::Empty:  // only the end record
        // Only the end-of-central-directory record: its 4-byte signature and 18 zero bytes, 22
        // bytes in all.
        m.WriteFile(kArchive, std::string("PK\x05\x06") + std::string(18, '\0'));
        break;
      default:
        testkit::WriteArchive(archive, PackageEntries());
        break;
    }
    // The damage is applied after a valid archive is written, each to the entry its case extracts.
    if (c.archive == ArchiveState::Truncated) testkit::Truncate(archive, 0.6);
    if (c.archive == ArchiveState::BadCrc) testkit::DamageEntryData(archive, "almacenado.dll");
    if (c.archive == ArchiveState::DamagedDeflate) testkit::DamageEntryData(archive, "grande.mdb");
    if (c.archive == ArchiveState::SizeUnderstated) testkit::SetDeclaredSize(archive, "grande.mdb", 4096);
    if (c.archive == ArchiveState::SizeOverstated)
      testkit::SetDeclaredSize(archive, "grande.mdb", static_cast<std::uint32_t>(LargeContent().size() + 1));
    const auto before = HostFolderNames(m.HostPath(kFolder));
    // Checked too, so a failing case cannot leave a folder made above the target, as the
    // missing-folder cases could.
    const auto parent_before = HostFolderNames(m.HostPath("C:\\Programas"));

    // The code alone must show nothing, since the box count below is only the two from
    // ExtractEntry.
    EXPECT_EQ(deploy::ExtractEntryCode(t.ui, c.folder, kArchive, c.entry, true), c.code);
    deploy::ExtractEntry(t.ui, c.folder, kArchive, c.entry, true);

    const auto& boxes = t.front.boxes();
    EXPECT_EQ(boxes.size(), 2u);
    // Guarded so a wrong count reports once instead of reading past the end of boxes.
    if (boxes.size() == 2) {
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].icon, c.icon);
      EXPECT_EQ(boxes[1].text, kSecondMessage);
      EXPECT_EQ(boxes[1].icon, MsgIcon::Critical);
    }
    // The pointer is restored even when extraction fails.
    EXPECT_EQ(t.front.pointers(), (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default}));
    // The customer's files are as they were, and nothing was left beside them or above them.
    auto content = [&m](const std::string& name) {
      const std::string path = kFolder + "\\" + name;
      return m.Exists(path) ? m.ReadFile(path) : "(missing)";
    };
    EXPECT_EQ(content("filevw70.ocx"), "contenido anterior");
    EXPECT_EQ(content("almacenado.dll"), "contenido anterior");
    EXPECT_EQ(content("grande.mdb"), "contenido anterior");
    EXPECT_EQ(content("bloqueo.txt"), "no es una carpeta");
    EXPECT_TRUE(m.IsFolder(kFolder + "\\ocupado.dll"));
    EXPECT_EQ(HostFolderNames(m.HostPath(kFolder)), before);
    EXPECT_EQ(HostFolderNames(m.HostPath("C:\\Programas")), parent_before);
  }
}

}  // namespace

namespace {

std::string RegressArchive(const std::string& name) {
  // Reads a whole fixture from libzip's regression folder; an unreadable file gives empty bytes
  // and a reported failure.
  std::ifstream in(std::string(LIBZIP_REGRESS_FOLDER) + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) ADD_FAILURE() << "missing fixture " << name;
  return bytes;
}

// libzip's own archives whose entry has a local header that contradicts the central directory:
// each is damaged, whichever header a reader would believe, and nothing of it is placed.
TEST(ExtractEntry, EntriesWhoseHeadersDisagreeAreDamaged) {
  const std::string corrupted = "The archive file is corrupted. Try using the Fix option on it.";
  struct Case {
    const char* archive;
    const char* entry;
  };
  const Case cases[] = {
      {"incons-local-compression-method.zip", "a"}, {"incons-local-compsize-larger.zip", "a"},
      {"incons-local-compsize-smaller.zip", "aaaaaaaaa"}, {"incons-local-crc.zip", "a"},
      {"incons-local-filename-long.zip", "a"},      {"incons-local-filename-missing.zip", "a"},
      {"incons-local-filename-short.zip", "a"},     {"incons-local-filename.zip", "a"},
      {"incons-local-magic-bad.zip", "a"},          {"incons-local-size-larger.zip", "a"},
      {"incons-ef-local-size.zip", "a"},            {"incons-ef-local-id-size.zip", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.WriteFile(kArchive, RegressArchive(c.archive));
    // An old file under the entry's name and one unrelated file, both of which must survive
    // unchanged.
    m.WriteFile(kFolder + "\\" + c.entry, "contenido anterior");
    m.WriteFile(kFolder + "\\otro.dll", "contenido anterior");
    // A folder that does not exist, to show that a damaged entry makes no folder either.
    const std::string missing_folder = "C:\\Programas\\Nuevo";

    deploy::ExtractEntry(t.ui, kFolder, kArchive, c.entry, true);
    deploy::ExtractEntry(t.ui, missing_folder, kArchive, c.entry, true);

    // Two boxes per attempt, for both the existing and the missing folder.
    ASSERT_EQ(t.front.box_texts(), (std::vector<std::string>{corrupted, kSecondMessage, corrupted, kSecondMessage}));
    EXPECT_EQ(t.front.boxes()[0].icon, MsgIcon::Critical);
    EXPECT_EQ(m.ReadFile(kFolder + "\\" + c.entry), "contenido anterior");
    // No staged file or new name was left beside the old files.
    EXPECT_EQ(HostFolderNames(m.HostPath(kFolder)), (std::vector<std::string>{c.entry, "otro.dll"}));
    EXPECT_FALSE(m.Exists(missing_folder));
  }
}

// What ZIP allows still installs: extra fields that differ between the two headers, and a name
// stored twice, whose first entry is the one taken.
TEST(ExtractEntry, ArchivesThatAreSoundInstall) {
  struct Case {
    const char* archive;
    const char* entry;
    std::string content;
  };
  const Case cases[] = {
      {"incons-ef-local-id.zip", "a", "a"},
      {"filename_duplicate.zip", "test1", "test1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.WriteFile(kArchive, RegressArchive(c.archive));
    m.WriteFile(kFolder + "\\" + c.entry, "contenido anterior");
    deploy::ExtractEntry(t.ui, kFolder, kArchive, c.entry, true);
    // These must install without any box, the duplicate taking its first entry's content.
    EXPECT_TRUE(t.front.boxes().empty());
    EXPECT_EQ(m.ReadFile(kFolder + "\\" + c.entry), c.content);
  }
}

// Streamed entries, as streaming writers leave them: bit 3 set, the CRC and sizes in a data
// descriptor after the data, and the local header giving them as zeros, as all ones (with or
// without a ZIP64 record), or in full. Each installs; a local header or descriptor that
// disagrees with the central directory is damaged.
TEST(ExtractEntry, StreamedEntriesInstallUnlessTheirHeadersDisagree) {
  using testkit::StreamedEntry;
  using testkit::StreamedHeader;
  const std::string corrupted = "The archive file is corrupted. Try using the Fix option on it.";
  const std::string content = LargeContent();
  struct Case {
    const char* label;
    StreamedEntry entry;
    bool installs;
  };
  // Builds the large entry with the chosen local header; each case starts from it.
  auto entry = [&](StreamedHeader header) {
    StreamedEntry e;
    e.name = "grande.mdb";
    e.content = content;
    e.header = header;
    return e;
  };
  // Takes a copy, changes one field and returns the copy, so each case differs from its base in
  // that field alone.
  auto with = [](StreamedEntry e, auto change) {
    change(e);
    return e;
  };
  const Case cases[] = {
      {"zeros", entry(StreamedHeader::Zeros), true},
      {"all ones", entry(StreamedHeader::AllOnes), true},
      {"all ones, ZIP64 record of zeros", entry(StreamedHeader::AllOnesZip64Zeros), true},
      {"all ones, ZIP64 record with the sizes", entry(StreamedHeader::AllOnesZip64Sizes), true},
      {"given in full", entry(StreamedHeader::Given), true},
      {"descriptor without its signature", with(entry(StreamedHeader::Zeros), [](auto& e) { e.descriptor_signature = false; }), true},
      {"stored", with(entry(StreamedHeader::AllOnes), [](auto& e) { e.stored = true; }), true},
      {"another name", with(entry(StreamedHeader::Zeros), [](auto& e) { e.local_name = "grande.mdc"; }), false},
      {"another method", with(entry(StreamedHeader::AllOnesZip64Zeros), [](auto& e) { e.local_method = 0; }), false},
      {"header size", with(entry(StreamedHeader::Given), [](auto& e) { e.local_size_added = 1; }), false},
      {"ZIP64 record size", with(entry(StreamedHeader::AllOnesZip64Sizes), [](auto& e) { e.local_size_added = 1; }), false},
      {"descriptor CRC", with(entry(StreamedHeader::Zeros), [](auto& e) { e.descriptor_crc_flipped = 0x10; }), false},
      {"descriptor size", with(entry(StreamedHeader::AllOnesZip64Zeros), [](auto& e) { e.descriptor_size_added = 1; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testkit::TestMachine m;
    testkit::TestUi t;
    m.MakeFolders("C:\\Paquete");
    // A second entry after the first, so each case also shows that the entry behind a streamed one
    // is still found and read.
    StreamedEntry other = entry(StreamedHeader::AllOnes);
    other.name = "otro.dll";
    other.content = "otro";
    testkit::WriteStreamedArchive(m.HostPath(kArchive), {c.entry, other});
    // Old content under the target name, which must survive whenever the streamed entry is
    // refused.
    m.WriteFile(kFolder + "\\grande.mdb", "contenido anterior");

    deploy::ExtractEntry(t.ui, kFolder, kArchive, "grande.mdb", true);
    deploy::ExtractEntry(t.ui, kFolder, kArchive, "otro.dll", true);

    if (c.installs) {
      EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{});
      EXPECT_EQ(m.ReadFile(kFolder + "\\grande.mdb"), content);
    } else {
      // A refused entry shows the corrupted text and the message naming the archive, and leaves
      // the old content.
      EXPECT_EQ(t.front.box_texts(), (std::vector<std::string>{corrupted, kSecondMessage}));
      EXPECT_EQ(m.ReadFile(kFolder + "\\grande.mdb"), "contenido anterior");
    }
    // The second entry installs whether or not the first was refused.
    EXPECT_EQ(m.ReadFile(kFolder + "\\otro.dll"), "otro");
  }
}

// The last part of an archive split over disks is refused with the table's multiple-disk text.
TEST(ExtractEntry, MultiDiskArchiveShowsItsOwnRow) {
  testkit::TestMachine m;
  testkit::TestUi t;
  m.MakeFolders("C:\\Paquete");
  testkit::WriteArchive(m.HostPath(kArchive), PackageEntries());
  // Turns the written archive into the last part of a multi-disk set.
  testkit::MakeMultiDisk(m.HostPath(kArchive));
  m.WriteFile(kFolder + "\\filevw70.ocx", "contenido anterior");

  // The code alone, without a box, before ExtractEntry shows the two messages.
  EXPECT_EQ(deploy::ExtractEntryCode(t.ui, kFolder, kArchive, "filevw70.ocx", true), deploy::kZipMultiDisk);
  deploy::ExtractEntry(t.ui, kFolder, kArchive, "filevw70.ocx", true);

  EXPECT_EQ(t.front.box_texts(), (std::vector<std::string>{
                                     "Cannot work on multiple-disk archives when not in Multidisk mode.", kSecondMessage}));
  EXPECT_EQ(t.front.boxes()[0].icon, MsgIcon::Critical);
  EXPECT_EQ(m.ReadFile(kFolder + "\\filevw70.ocx"), "contenido anterior");
}

}  // namespace
