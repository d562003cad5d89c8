// Stands in for a program or for the command interpreter that runs a batch file: appends how it
// was started to the record of the folder named by PRUEBA_REGISTRO_ARRANQUES, then runs for the
// time and ends with the code that the folder's behaviour list gives its program's name.
//   started as a program:       "C:\...\Setup.exe"                  -> record  C:\...\Setup.exe
//   started as the interpreter: "...\recorder.exe" /d /s /c ""C:\x.bat"" -> record  cmd /d /c C:\x.bat
// with its show mode and the names of the INSTALAR_ variables of its environment.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

std::vector<std::string> HowStarted() {
  std::string line = GetCommandLineA();
  std::string program;
  std::size_t rest;
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    rest = close == std::string::npos ? line.size() : close + 1;
  } else {
    rest = line.find(' ');
    program = line.substr(0, rest);
    if (rest == std::string::npos) rest = line.size();
  }
  std::string tail = line.substr(rest);
  while (!tail.empty() && tail.front() == ' ') tail.erase(0, 1);
  std::string upper = Upper(tail);
  for (const char* option : {"/D /S /C ", "/S /C ", "/C "}) {
    if (upper.rfind(option, 0) == 0) {
      std::string command = tail.substr(std::string(option).size());
      // /s: the interpreter takes off the outer pair of quotes; what stays is the quoted path.
      if (std::string(option) != "/C ") command = Unquoted(command);
      if (std::string(option) == "/D /S /C ") return {"cmd", "/d", "/c", Unquoted(command)};
      return {"cmd", "/c", Unquoted(command)};
    }
  }
  std::vector<std::string> args{program};
  if (!tail.empty()) args.push_back(tail);
  return args;
}

std::string ReadAll(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string content;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
  CloseHandle(file);
  return content;
}

}  // namespace

// Other-program modes of the kit: "--abrir <file> <event>" holds the file open, sharing only
// reading, and sets the event once it does; "--esperar <seconds>" (after the record) waits.
int HoldOpen(const std::string& path, const std::string& event_name) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, event_name.c_str());
  if (!event) return 3;
  SetEvent(event);
  Sleep(INFINITE);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--abrir") return HoldOpen(argv[2], argv[3]);
  double wait_seconds = 0;
  if (argc == 3 && std::string(argv[1]) == "--esperar") wait_seconds = std::atof(argv[2]);
  char folder[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA("PRUEBA_REGISTRO_ARRANQUES", folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) {
    if (wait_seconds > 0) Sleep(static_cast<DWORD>(wait_seconds * 1000));
    return 0;
  }
  const std::string record_folder(folder, n);
  const std::vector<std::string> args = HowStarted();
  // As a program of the package would: a DLL of its own, looked for where Windows looks first,
  // in the program's folder (missing, unless someone left one there).
  if (args.front() != "cmd") LoadLibraryA("componente_plantado.dll");

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  std::string settings;
  if (char* strings = GetEnvironmentStringsA()) {
    for (const char* entry = strings; *entry; entry += std::char_traits<char>::length(entry) + 1) {
      std::string text = entry;
      if (Upper(text).rfind("INSTALAR_", 0) != 0) continue;
      if (!settings.empty()) settings += ';';
      settings += text.substr(0, text.find('='));
    }
    FreeEnvironmentStringsA(strings);
  }

  // pid, show mode, the INSTALAR_ variables, then how it was started.
  std::string record = std::to_string(GetCurrentProcessId()) + "\t" + std::to_string(show) + "\t" + settings;
  for (const auto& arg : args) record += "\t" + arg;
  record += "\n";
  // One write in append mode: records of programs running side by side never mix.
  HANDLE log = CreateFileA((record_folder + "\\arranques.txt").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(log);
  }

  std::string name = args.back();
  if (auto slash = name.find_last_of("\\/"); slash != std::string::npos) name = name.substr(slash + 1);
  name = Upper(name);
  double seconds = 0;
  int code = 0;
  // Lines "NAME<tab>seconds<tab>code"; a later line for the same name wins.
  const std::string behaviours = ReadAll(record_folder + "\\comportamientos.txt");
  for (std::size_t begin = 0, end; (end = behaviours.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = behaviours.substr(begin, end - begin);
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    if (line.substr(0, tab1) != name) continue;
    seconds = std::atof(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str());
    code = std::atoi(line.substr(tab2 + 1).c_str());
  }
  if (wait_seconds > seconds) seconds = wait_seconds;
  if (seconds > 0) Sleep(static_cast<DWORD>(seconds * 1000));
  return code;
}
