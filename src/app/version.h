// The program's version, as the title, --version and the About box show it. CMake's project()
// sets it, for the package too.
#pragma once

inline constexpr char kKelvoranVersion[] = KELVORAN_VERSION;
