// paquete: the maker's tool to list, check and build the archive of an update package.
#include <iostream>
#include <string>
#include <vector>

#include "tools/paquete/package_tool.h"

int main(int argc, char** argv) {
  return paquete::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
