// Test helper: sets an environment variable for the life of the object, then puts back what was
// there. Header-only, for test executables with and without the GUI support library.
#pragma once

#include <QString>
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};
