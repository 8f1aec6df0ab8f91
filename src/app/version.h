// The program's version, as the title, --version and the About box show it.
#pragma once

inline constexpr char kKelvoranVersion[] = "1.02";
