// The update package this build carries, with its leading blank.
#pragma once

extern const char* const kBuildPackageName;
