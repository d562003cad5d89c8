/*
 * Runs bash to source the scenario script and print each of its fields as "name<tab>value" lines,
 * then parses that output into a Scenario. TheScenario builds it once on first call and hands out
 * the same object afterwards. Any output bash cannot give, a line without a tab, a malformed
 * setting or a missing required field aborts the test process with the reason on stderr.
 */
#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "child.h"

namespace e2e {
namespace {

// Each value on a line of its own after its field's name and a tab.
constexpr const char* kPrint = R"(source "$1" || exit 1
printf 'setup\t%s\n' "${scenario_setup_lst[@]}"
printf 'setting\t%s\n' "${scenario_settings[@]}"
printf 'address\t%s\n' "$scenario_public_address"
printf 'support\t%s\n' "$scenario_support"
printf 'package_folder\t%s\n' "$scenario_package_folder")";

// Aborts rather than throwing, so a scenario error stops the whole test run wherever it is first
// hit.
[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "scripts/escenario: %s\n", why.c_str());
  std::abort();
}

// For example, "Programas/Instalar" becomes "C:\Programas\Instalar".
std::string WindowsFolderOnC(std::string below_c) {
  for (char& c : below_c) if (c == '/') c = '\\';
  return "C:\\" + below_c;
}

Scenario Read() {
  const std::string file = std::string(INSTALAR_SOURCE_DIR) + "/scripts/escenario/actualizacion.sh";
  // With bash -c, "escenario" fills $0, so the script path arrives as the $1 that kPrint sources.
  const std::optional<std::string> out = Capture({"bash", "-c", kPrint, "escenario", file});
  if (!out) Fail("bash cannot read " + file);
  Scenario scenario;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) Fail("unexpected line: " + line);
    const std::string field = line.substr(0, tab), value = line.substr(tab + 1);
    // Lines whose field name matches none of these branches are skipped.
    if (field == "setup") {
      scenario.setup_lst.push_back(value);
    } else if (field == "setting") {
      // Splits at the first two bars only, so the data keeps any later ones: "a|b|c|d" gives key
      // "a", value "b" and data "c|d".
      const std::size_t first = value.find('|'), second = value.find('|', first + 1);
      if (second == std::string::npos) Fail("a setting is not key|value|data: " + value);
      scenario.settings.push_back({value.substr(0, first), value.substr(first + 1, second - first - 1),
                                   value.substr(second + 1)});
    } else if (field == "address") {
      scenario.public_address = value;
    } else if (field == "support") {
      scenario.support = value;
    } else if (field == "package_folder") {
      scenario.package_folder = WindowsFolderOnC(value);
    }
  }
  // Only these three are required; public_address and package_folder may stay empty.
  if (scenario.setup_lst.empty() || scenario.settings.empty() || scenario.support.empty())
    Fail("incomplete in " + file);
  return scenario;
}

}  // namespace

const Scenario& TheScenario() {
  // Read runs once, on the first call; C++ initialises a function-local static only once, even
  // when first calls come from several threads.
  static const Scenario scenario = Read();
  return scenario;
}

}  // namespace e2e
