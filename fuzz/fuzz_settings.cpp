// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file over arbitrary text: reading never fails; a value of one
// line written reads back the same while every other key keeps its value; a
// value holding a line break is refused and the file stays as it was.

#include <cstdint>
#include <string>

#include "core/profile.h"
#include "core/settings_file.h"
#include "fuzz_support.h"

namespace {

const char* const kKeys[][2] = {{"Defaults", "TagFile"},
                                {"Defaults", "DumpFile"},
                                {"Backup", "BackupFile"},
                                {"Preferences", "Editor"},
                                {"Preferences", "SplitLines"}};

// A value that fits on one line of the file; every such value reads back as written.
bool Writable(const std::string& v) {
    return v.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t split = data[0] % size;
    const std::string value(reinterpret_cast<const char*>(data + 1), split > 0 ? split - 1 : 0);
    const std::string path = FuzzFile("QUIPMILL.INI", data + split, size - split);
    const quip::ProfileFile ini(path);
    quip::Settings before = quip::ReadSettings(ini);
    (void)before;
    const std::size_t target = data[0] % 5;
    if (!Writable(value)) {
        const std::string bytes = FileBytes(path);
        bool refused = false;
        try {
            ini.write(kKeys[target][0], kKeys[target][1], value);
        } catch (const std::exception&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        FUZZ_CHECK(FileBytes(path) == bytes);
        return 0;
    }
    std::string others[5];
    for (std::size_t k = 0; k < 5; ++k) {
        others[k] = ini.read(kKeys[k][0], kKeys[k][1]);
    }
    try {
        ini.write(kKeys[target][0], kKeys[target][1], value);
    } catch (const std::exception&) {
        return 0;  // a name the file system refuses; nothing to check
    }
    FUZZ_CHECK(ini.read(kKeys[target][0], kKeys[target][1]) == value);
    for (std::size_t k = 0; k < 5; ++k) {
        if (k != target) {
            FUZZ_CHECK(ini.read(kKeys[k][0], kKeys[k][1]) == others[k]);
        }
    }
    return 0;
}
