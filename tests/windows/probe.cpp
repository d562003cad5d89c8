// Proof that the host really runs this build's Windows programs: a known line and a known
// status. A Wine that cannot start the program's kind (32-bit without wine32) prints nothing and
// ends with status 0.
#include <cstdio>

int main() {
  std::puts("sonda-windows: en marcha");
  return 37;
}
