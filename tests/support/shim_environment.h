// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A shim loaded with LD_PRELOAD into the programs a test starts, with the
// variables that aim it: set in this process's environment for a scope (a
// program started from here takes them from its start), and what was there
// before put back at its end.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ShimEnvironment {
public:
    ShimEnvironment(const std::string& shim,
                    const std::vector<std::pair<std::string, std::string>>& variables) {
        set("LD_PRELOAD", shim);
        for (const auto& [name, value] : variables) {
            set(name, value);
        }
        // A sanitized build: the shim comes before the sanitizer's runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        set("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                (asan != nullptr && *asan != '\0' ? ":" : "") +
                                "verify_asan_link_order=0");
    }
    ~ShimEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    ShimEnvironment(const ShimEnvironment&) = delete;
    ShimEnvironment& operator=(const ShimEnvironment&) = delete;

private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

#ifdef OTHER_WRITER_PRELOAD
#include <sys/types.h>

#include <filesystem>

// Starts a program (start() starts it and gives its process) with the writer
// shim of support/other_writer_preload.cpp set to hold it, stopped, the at-th
// time (from 0) the moment ("load", "check", "rename") comes for file; the
// test sees it held with WaitUntilHeld (child_process.h).
template <typename Start>
pid_t StartHeld(const std::string& file, const char* moment, int at, Start start) {
    // The shim knows its file by the name the program resolves it to.
    const ShimEnvironment shim(
        OTHER_WRITER_PRELOAD,
        {{"QUIPMILL_TEST_WRITER_FILE", std::filesystem::canonical(file).string()},
         {"QUIPMILL_TEST_WRITER_MOMENT", moment},
         {"QUIPMILL_TEST_WRITER_KIND", "hold"},
         {"QUIPMILL_TEST_WRITER_AT", std::to_string(at)}});
    return start();
}
#endif
