// The archive of an update package as the maker delivers it: built with the package tool's own
// code from one stand-in file per manifest entry. Users link paquete_core.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/host.h"
#include "scripts/manifest.h"
#include "tools/paquete/package_tool.h"

namespace testkit {

// What the stand-in file of an archive entry holds.
inline std::string PackageEntryContent(const std::string& entry) { return "contenido de " + entry + "\r\n"; }

// Writes an archive of manifest entries at a host path, built with the package tool's own code
// (an archive there already is replaced); the entries named in `leave_out` are not in it.
// `content` gives what each entry holds.
inline void WriteManifestArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& host_path,
                                 const std::set<std::string>& leave_out,
                                 const std::function<std::string(const std::string& entry)>& content) {
  namespace fs = std::filesystem;
  const fs::path sources = MakeTempFolder("instalar-ficheros");
  std::vector<scripts::ManifestEntry> entries;
  for (const auto& item : manifest) {
    if (leave_out.count(item.entry)) continue;
    entries.push_back(item);
    std::ofstream(sources / item.source, std::ios::binary) << content(item.entry);
  }
  const paquete::BuildResult built = paquete::CreateArchive(entries, sources.string(), host_path, true);
  std::error_code ignored;
  fs::remove_all(sources, ignored);
  if (built.status != paquete::BuildResult::Status::Created) {
    throw std::runtime_error("the package tool did not build " + host_path + ": " + built.error);
  }
}

// Writes the archive of `package` at a host path; the entries named in `leave_out` are not in it.
// `content` gives what each entry holds.
inline void WritePackageArchive(const std::string& package, const std::string& host_path,
                                const std::set<std::string>& leave_out = {},
                                std::string (*content)(const std::string& entry) = PackageEntryContent) {
  const auto manifest = scripts::PackageManifest(package);
  if (!manifest) throw std::runtime_error("no script for the package '" + package + "'");
  WriteManifestArchive(*manifest, host_path, leave_out, content);
}

}  // namespace testkit
