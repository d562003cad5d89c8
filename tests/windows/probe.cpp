// Proof that the host really runs this build's Windows programs: a known line and a known
// status. A Wine that cannot start the program's kind (32-bit without wine32) prints nothing and
// ends with status 0.
//
// With the argument `sistema` it also prints what this process sees of its system, which
// decides where the installer puts shared controls: the system folder, the WoW64 system folder,
// whether it runs under WoW64, and where a file written into the system folder really lands
// (the file, sonda-escritura.txt, is left there for the caller to find).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using RedirectionFn = BOOL(WINAPI*)(PVOID*);

void PrintSystem() {
  char system[MAX_PATH + 1] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  std::printf("carpeta del sistema: %s\n", n > 0 && n < MAX_PATH ? system : "(error)");

  char wow64[MAX_PATH + 1] = "";
  n = GetSystemWow64DirectoryA(wow64, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    std::printf("carpeta WoW64: %s\n", wow64);
  } else {
    std::printf("carpeta WoW64: ninguna (error %lu)\n", GetLastError());
    wow64[0] = '\0';
  }

  // Looked up at run time, as a program for every Windows release must.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto is_wow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow64_process = FALSE;
  if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64_process)) {
    std::printf("proceso WoW64: %s\n", wow64_process ? "si" : "no");
  } else {
    std::printf("proceso WoW64: sin respuesta\n");
  }

  const std::string written = std::string(system) + "\\sonda-escritura.txt";
  HANDLE file = CreateFileA(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("escritura en %s: error %lu\n", written.c_str(), GetLastError());
    return;
  }
  DWORD count = 0;
  WriteFile(file, "sonda\r\n", 7, &count, nullptr);
  CloseHandle(file);

  // Where the file really is: looked for with the WoW64 redirection off, in the real system
  // folder and in the WoW64 one.
  auto disable = reinterpret_cast<RedirectionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
  auto revert = reinterpret_cast<RedirectionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
  PVOID state = nullptr;
  const bool redirection_off = wow64_process && disable && revert && disable(&state);
  std::string found;
  for (const char* folder : {system, wow64}) {
    if (!*folder) continue;
    const std::string candidate = std::string(folder) + "\\sonda-escritura.txt";
    if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
      found += (found.empty() ? "" : " y ") + std::string(folder);
    }
  }
  if (redirection_off) revert(&state);
  std::printf("escritura en %s: queda en %s\n", written.c_str(), found.empty() ? "(ninguna)" : found.c_str());
}

// What of the Linux environment reached this process: DISPLAY, or any variable whose value is a
// Linux path (HOME, PWD, SHELL...). A Windows logon gives none. WINELOADER is Wine's own: it sets
// it in every process it starts, whatever environment it was given.
void PrintEnvironment() {
  int from_linux = 0;
  char* block = GetEnvironmentStringsA();
  for (const char* entry = block; entry && *entry; entry += std::strlen(entry) + 1) {
    const char* equals = std::strchr(entry + 1, '=');  // names of drive folders begin with '='
    if (!equals) continue;
    const std::string name(entry, equals);
    if (name == "WINELOADER") continue;
    if (name == "DISPLAY" || equals[1] == '/') {
      std::printf("variable de Linux: %s\n", name.c_str());
      ++from_linux;
    }
  }
  FreeEnvironmentStringsA(block);
  if (from_linux == 0) std::puts("entorno: de Windows");
}

}  // namespace

// Without arguments: only the line and the status. `sistema`: what it sees of its system.
// `entorno`: whether its environment is a Windows one.
int main(int argc, char** argv) {
  std::puts("sonda-windows: en marcha");
  if (argc > 1 && std::strcmp(argv[1], "sistema") == 0) PrintSystem();
  if (argc > 1 && std::strcmp(argv[1], "entorno") == 0) PrintEnvironment();
  std::fflush(stdout);
  return 37;
}
