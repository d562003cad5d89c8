// Starts a Windows program as Windows starts it: with the environment a logon gives the user
// (built by the system from the registry and the user's profile), never the environment of the
// process that asked. Under Wine every program otherwise inherits the Linux environment (DISPLAY,
// HOME, the Linux PATH), which no customer's machine has. The test's own settings, the
// INSTALAR_* variables, are passed on; nothing else is.
//
//   entorno_windows PROGRAM [ARGUMENTS...]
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

bool IsSetting(const std::wstring& entry) { return _wcsnicmp(entry.c_str(), L"INSTALAR_", 9) == 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"Uso: entorno_windows PROGRAMA [ARGUMENTOS...]\n");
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
    if (!IsSetting(entry)) entries.push_back(entry);
  DestroyEnvironmentBlock(logon);
  CloseHandle(token);
  wchar_t* mine = GetEnvironmentStringsW();
  for (const auto& entry : Entries(mine))
    if (IsSetting(entry)) entries.push_back(entry);
  FreeEnvironmentStringsW(mine);

  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  block += L'\0';

  std::wstring command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? L" " : L"") + Quoted(argv[i]);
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
  if (!CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr, &startup, &process)) {
    std::fwprintf(stderr, L"entorno_windows: no se puede iniciar %ls (error %lu)\n", argv[1], GetLastError());
    return kCannotStart;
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
