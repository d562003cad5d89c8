// What a program of the user would try on the installer's delivery while the installer waits at
// its first screen: open a file for writing, delete it, rename another file over it. Prints one
// line per attempt with Windows' answer ("hecho", or the error number and its name) and ends
// with status 0 only when every attempt was refused: opening and deleting with a sharing
// violation; a rename over the held file with a sharing violation or, as Windows answers for a
// target that another handle holds, access denied.
//   intenta_cambiar FILE OTHER     (OTHER: an existing file, renamed over FILE)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return wide;
}

bool Report(const char* attempt, bool done, DWORD also_refused = ERROR_SHARING_VIOLATION) {
  const DWORD error = done ? 0 : GetLastError();
  if (done) {
    std::printf("%s: hecho\n", attempt);
  } else {
    std::printf("%s: error %lu%s\n", attempt, error, error == ERROR_SHARING_VIOLATION ? " (infracción de uso compartido)" : "");
  }
  return !done && (error == ERROR_SHARING_VIOLATION || error == also_refused);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: intenta_cambiar FICHERO OTRO\n");
    return 2;
  }
  const std::wstring file = Wide(argv[1]);
  const std::wstring other = Wide(argv[2]);
  bool refused = true;

  HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  refused &= Report("abrir para escribir", writer != INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  refused &= Report("borrar", DeleteFileW(file.c_str()) != 0);
  refused &= Report("renombrar otro encima", MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != 0,
                    ERROR_ACCESS_DENIED);
  std::fflush(stdout);
  return refused ? 0 : 1;
}
