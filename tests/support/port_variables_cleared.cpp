// SPDX-License-Identifier: MIT
// Compiled into every test program: before any test runs, the port variables of the shell that
// started it (ZENTRIK_COM1 for an adapter, as the README suggests, or ZENTRIK_PORT) are
// cleared, so that a test and every program it starts see only the ones the test sets itself.
// Without this a user's own ZENTRIK_COM1 changes what "com1" means to the tests of the names.

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#define ZENTRIK_ENVIRONMENT _environ
#else
extern char** environ;
#define ZENTRIK_ENVIRONMENT environ
#endif

namespace {

// The names the programs read: ZENTRIK_PORT, and ZENTRIK_COM followed by a port number.
bool IsPortVariable(const std::string& name) {
    const std::string com = "ZENTRIK_COM";
    if (name == "ZENTRIK_PORT") {
        return true;
    }
    if (name.size() <= com.size() || name.compare(0, com.size(), com) != 0) {
        return false;
    }
    for (size_t i = com.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

void Clear(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

// Names first, then clearing: clearing changes the table being read.
const bool kPortVariablesCleared = [] {
    std::vector<std::string> names;
    for (char** entry = ZENTRIK_ENVIRONMENT; *entry != nullptr; ++entry) {
        const std::string assignment = *entry;
        const std::string name = assignment.substr(0, assignment.find('='));
        if (IsPortVariable(name)) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        Clear(name);
    }
    return true;
}();

}  // namespace
