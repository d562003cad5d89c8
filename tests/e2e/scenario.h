// The machine and delivery that scripts/escenario/ describes once, for the demo and the Windows
// and delivery scripts: read here through bash, so that its text stays the only description.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Scenario {
  struct Setting {
    std::string key;    // below HKCU\Software\VB and VBA Program Settings ("LUNDRA\BDD")
    std::string value;  // "RUTABDDEMPRESA"
    std::string data;   // "C:\Programas\Vimo\BDD"
  };
  std::vector<std::string> setup_lst;  // the update descriptor's lines, in order
  std::vector<Setting> settings;       // the product's settings, as its own setup writes them
  std::string public_address;          // what the maker's web server answers
  std::string support;                 // the mailbox the report goes to
  std::string package_folder;          // the package's own folder ("C:\Programas\Instalar\...")
};

// Read once; a scenario bash cannot read ends the tests with the reason.
const Scenario& TheScenario();

}  // namespace e2e
