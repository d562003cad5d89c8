// Starts a Windows program as Windows starts it: with the environment a logon gives the user
// (built by the system from the registry and the user's profile), never the environment of the
// process that asked. Under Wine every program otherwise inherits the Linux environment (DISPLAY,
// HOME, the Linux PATH), which no customer's machine has.
// The run's INSTALAR_* variables are the machine's settings, as an administrator writes them:
// they become the values of HKLM\SOFTWARE\Corvena\Instalar, and a value there that the run does
// not set is removed. The tests' own INSTALAR_PRUEBA_* variables are passed on in the
// environment and leave the key alone. --entorno NAME=VALUE puts a variable in the program's
// environment only, as a caller of the elevated program could.
//
//   entorno_windows [--entorno NAME=VALUE]... PROGRAM [ARGUMENTS...]
//
// The program's standard handles are this one's; the status is the program's, or 125 when it
// could not be started.
#include <windows.h>
#include <userenv.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kCannotStart = 125;

// One argument quoted as the C runtime splits a command line.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// "NAME=value" entries of an environment block.
std::vector<std::wstring> Entries(const wchar_t* block) {
  std::vector<std::wstring> entries;
  for (const wchar_t* p = block; p && *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
  return entries;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return _wcsnicmp(text.c_str(), prefix, std::wcslen(prefix)) == 0;
}
bool IsTestSetting(const std::wstring& entry) { return StartsWith(entry, L"INSTALAR_PRUEBA_"); }
bool IsMachineSetting(const std::wstring& entry) { return StartsWith(entry, L"INSTALAR_") && !IsTestSetting(entry); }

// The machine's settings made exactly the run's: each INSTALAR_ variable (tests' own excepted)
// written as a value of the settings key, every other such value removed.
bool WriteMachineSettings(const std::vector<std::wstring>& entries) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvena\\Instalar", 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::vector<std::wstring> names;
  bool written = true;
  for (const auto& entry : entries) {
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos || !IsMachineSetting(entry)) continue;
    names.push_back(entry.substr(0, equals));
    const std::wstring value = entry.substr(equals + 1);
    written &= RegSetValueExW(key, names.back().c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  std::vector<std::wstring> stale;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring found(name, length);
    bool kept = !IsMachineSetting(found);
    for (const auto& n : names) kept = kept || _wcsicmp(n.c_str(), found.c_str()) == 0;
    if (!kept) stale.push_back(found);
  }
  for (const auto& n : stale) {
    const LONG deleted = RegDeleteValueW(key, n.c_str());
    written &= deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;  // or another start's
  }
  RegCloseKey(key);
  return written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> callers;  // --entorno: the program's environment only
  int first = 1;
  while (first + 1 < argc && std::wcscmp(argv[first], L"--entorno") == 0) {
    callers.emplace_back(argv[first + 1]);
    first += 2;
  }
  if (first >= argc) {
    std::fwprintf(stderr, L"Uso: entorno_windows [--entorno NOMBRE=VALOR]... PROGRAMA [ARGUMENTOS...]\n");
    return kCannotStart;
  }
  HANDLE token = nullptr;
  void* logon = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token) ||
      !CreateEnvironmentBlock(&logon, token, FALSE)) {
    std::fwprintf(stderr, L"entorno_windows: no se obtiene el entorno del usuario (error %lu)\n", GetLastError());
    return kCannotStart;
  }
  std::vector<std::wstring> entries;
  for (const auto& entry : Entries(static_cast<const wchar_t*>(logon)))
    if (!StartsWith(entry, L"INSTALAR_")) entries.push_back(entry);
  DestroyEnvironmentBlock(logon);
  CloseHandle(token);
  wchar_t* mine = GetEnvironmentStringsW();
  const std::vector<std::wstring> run = Entries(mine);
  FreeEnvironmentStringsW(mine);
  if (!WriteMachineSettings(run)) {
    std::fwprintf(stderr, L"entorno_windows: no se pueden escribir los ajustes del equipo (error %lu)\n", GetLastError());
    return kCannotStart;
  }
  for (const auto& entry : run)
    if (IsTestSetting(entry)) entries.push_back(entry);
  for (const auto& entry : callers) {
    const std::wstring name = entry.substr(0, entry.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& e) { return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
    entries.push_back(entry);
  }

  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  block += L'\0';

  std::wstring command_line;
  for (int i = first; i < argc; ++i) command_line += (i > first ? L" " : L"") + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The program ends with this one: a test that stops the launcher stops the program it started
  // (a program left running would hold the installer's single-instance mutex).
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  PROCESS_INFORMATION process{};
  // Wine now and then refuses a start with an internal error (1359) while its server is busy
  // starting others; the same start a moment later goes through.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr, &startup, &process))
      break;
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5) {
      std::fwprintf(stderr, L"entorno_windows: no se puede iniciar %ls (error %lu)\n", argv[first], error);
      return kCannotStart;
    }
    Sleep(200 * attempt);
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kCannotStart;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
