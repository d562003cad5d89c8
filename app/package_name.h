// The update package this build carries, with its leading blank, and the SHA-256 digests (64
// lower-case hexadecimal digits, or empty when the build has none) of the archive and Setup.lst
// it was delivered with.
#pragma once

extern const char* const kBuildPackageName;
extern const char* const kBuildArchiveSha256;
extern const char* const kBuildDescriptorSha256;
