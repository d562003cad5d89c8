// A build that carries the digests of its delivery installs from that archive and Setup.lst
// only: any other is refused at start-up, before anything on the machine changes.
#include <zip.h>

#include "kit/folder_snapshot.h"
#include "kit/host.h"
#include "kit/package_archive.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

constexpr const char* kPackage = " Corvena_DllsBriolux";
const std::string kArchive = std::string(kInstallerFolder) + "\\Fic_Corvena_DllsBriolux.ZIP";
const std::string kSetup = std::string(kInstallerFolder) + "\\Setup.lst";

std::string Refusal(const std::string& path) {
  return "El fichero " + CRLF + CRLF + path + CRLF + CRLF +
         "no es el que corresponde a esta instalación: está dañado o ha sido cambiado." + CRLF + CRLF +
         "No se ha cambiado nada en el equipo. La instalación no puede continuar.";
}

enum class Change { None, Byte, OtherPackage, AppendedEntry, Truncated, Descriptor };

class Delivery : public ShellTest {
 protected:
  // The maker's delivery beside the installer, and the digests its build took.
  shell::DeliveryDigests Deliver() {
    VimoInstalled();
    testkit::WritePackageArchive(kPackage, machine.HostPath(kArchive));
    machine.WriteFile(kSetup, kDescriptor);
    return {platform::Sha256OfFile(kArchive), platform::Sha256OfFile(kSetup)};
  }

  void Apply(Change change) {
    const std::string host = machine.HostPath(kArchive);
    std::string bytes = machine.ReadFile(kArchive);
    switch (change) {
      case Change::None:
        break;
      case Change::Byte:
        bytes[bytes.size() / 3] ^= 0x01;
        machine.WriteFile(kArchive, bytes);
        break;
      case Change::OtherPackage:
        testkit::WritePackageArchive(" Corvena_Utilidades", host);
        break;
      case Change::AppendedEntry: {
        int error = 0;
        zip_t* zip = zip_open(host.c_str(), 0, &error);
        ASSERT_NE(zip, nullptr);
        static const char kExtra[] = "@echo otro programa";
        zip_source_t* source = zip_source_buffer(zip, kExtra, sizeof kExtra - 1, 0);
        ASSERT_GE(zip_file_add(zip, "extra.bat", source, 0), 0);
        ASSERT_EQ(zip_close(zip), 0);
        break;
      }
      case Change::Truncated:
        machine.WriteFile(kArchive, bytes.substr(0, bytes.size() - 100));
        break;
      case Change::Descriptor:
        machine.WriteFile(kSetup, "[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n253\r\n[REVISION]\r\n1\r\n[FECHA VERSION]\r\n19/01/2025\r\n");
        break;
    }
  }

  // The single-instance lock lives outside the machine, so that the whole prefix can be compared.
  testkit::ScopedEnv runtime{"XDG_RUNTIME_DIR", testkit::MakeTempFolder("instalar-run")};
};

TEST_F(Delivery, OnlyItsOwnArchiveAndDescriptorAreAccepted) {
  struct Case {
    const char* name;
    Change change;
    std::string refused;  // the file named, empty when the delivery is accepted
  };
  const Case cases[] = {
      {"its own delivery", Change::None, ""},
      {"a changed byte in the archive", Change::Byte, kArchive},
      {"the archive of another package", Change::OtherPackage, kArchive},
      {"an entry appended to the archive", Change::AppendedEntry, kArchive},
      {"a truncated copy of the archive", Change::Truncated, kArchive},
      {"a changed Setup.lst", Change::Descriptor, kSetup},
  };
  const shell::DeliveryDigests digests = Deliver();
  const std::string archive = machine.ReadFile(kArchive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine.WriteFile(kArchive, archive);
    machine.WriteFile(kSetup, kDescriptor);
    Apply(c.change);
    const auto before = testkit::FolderSnapshot(machine.prefix());
    t.front.ClearRecords();
    installer = std::make_unique<shell::Installer>(t.ui, clock, desktop, kPackage, digests);

    const std::optional<int> end = Start();

    if (c.refused.empty()) {
      EXPECT_EQ(end, std::nullopt);
      EXPECT_TRUE(t.front.boxes().empty());
      EXPECT_EQ(installer->State().UpdateTitle, "INSTALACION VIMO v2.5.2 (3) del 19/01/2025");
    } else {
      // The status of every other refusal at start-up; the descriptor was not even read.
      EXPECT_EQ(end, ui::kExitAfterMessage);
      ASSERT_EQ(t.front.box_texts(), std::vector<std::string>{Refusal(c.refused)});
      EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::Critical);
      EXPECT_EQ(installer->State().UpdateTitle, "");
    }
    installer.reset();  // lets go of the single-instance lock, which lies in the machine
    EXPECT_EQ(testkit::FolderSnapshot(machine.prefix()), before);
  }
}

// What a killed run left is undone only by a delivery that passed its checks: a changed one ends
// the program with the machine as it found it.
TEST_F(Delivery, AnUnfinishedInstallIsUndoneOnlyAfterTheDeliveryIsChecked) {
  const shell::DeliveryDigests digests = Deliver();
  const std::string archive = machine.ReadFile(kArchive);
  machine.WriteFile("C:\\Programas\\Vimo\\DATOS.MDB", "anterior");
  machine.WriteFile(std::string(kInstallerFolder) + "\\NUEVO.DAT", "nuevo");
  platform::BeginJournal("C:\\Programas\\Vimo");
  platform::CopyFileReplacing(std::string(kInstallerFolder) + "\\NUEVO.DAT", "C:\\Programas\\Vimo\\DATOS.MDB");
  platform::journal::Abandon();

  Apply(Change::Byte);
  installer = std::make_unique<shell::Installer>(t.ui, clock, desktop, kPackage, digests);
  EXPECT_EQ(Start(), ui::kExitAfterMessage);
  EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{Refusal(kArchive)});
  EXPECT_EQ(machine.ReadFile("C:\\Programas\\Vimo\\DATOS.MDB"), "nuevo");
  installer.reset();

  machine.WriteFile(kArchive, archive);
  t.front.ClearRecords();
  installer = std::make_unique<shell::Installer>(t.ui, clock, desktop, kPackage, digests);
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_EQ(t.front.box_texts().size(), 1u);
  EXPECT_EQ(machine.ReadFile("C:\\Programas\\Vimo\\DATOS.MDB"), "anterior");
}

// Reading a large archive takes a while: the title line says how far the check has gone, and
// the window keeps being drawn meanwhile.
TEST_F(Delivery, LargeArchiveShowsHowFarTheCheckHasGone) {
  VimoInstalled();
  const std::string host = machine.HostPath(kArchive);
  testkit::WritePackageArchive(kPackage, host);
  int error = 0;
  zip_t* zip = zip_open(host.c_str(), 0, &error);
  ASSERT_NE(zip, nullptr);
  const std::string filler(40 << 20, 'x');
  const zip_int64_t index = zip_file_add(zip, "relleno.bin", zip_source_buffer(zip, filler.data(), filler.size(), 0), 0);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
  ASSERT_EQ(zip_close(zip), 0);
  machine.WriteFile(kSetup, kDescriptor);
  std::vector<std::string> titles;  // the title line at each turn of the message loop
  t.front.on_pump = [&] { titles.push_back(t.ui.main.LbTituloSuperior.Caption()); };
  installer = std::make_unique<shell::Installer>(
      t.ui, clock, desktop, kPackage, shell::DeliveryDigests{platform::Sha256OfFile(kArchive), platform::Sha256OfFile(kSetup)});

  EXPECT_EQ(Start(), std::nullopt);
  ASSERT_GT(titles.size(), 10u);
  EXPECT_EQ(titles.back(), "COMPROBANDO EL PAQUETE 100 %");
  EXPECT_EQ(t.ui.main.LbTituloSuperior.Caption(), "INSTALACION VIMO v2.5.2 (3) del 19/01/2025");
}

// A build without digests takes whatever archive lies beside it, as before.
TEST_F(Delivery, WithoutDigestsNothingIsCompared) {
  Deliver();
  Apply(Change::OtherPackage);
  Apply(Change::Descriptor);
  installer = std::make_unique<shell::Installer>(t.ui, clock, desktop, kPackage);
  EXPECT_EQ(Start(), std::nullopt);
  EXPECT_TRUE(t.front.boxes().empty());
  EXPECT_EQ(installer->State().UpdateTitle, "INSTALACION VIMO v2.5.3 (1) del 19/01/2025");
}

}  // namespace
}  // namespace shelltest
