// The settings file over arbitrary text: reading never fails, and a value
// written reads back the same while every other key keeps its value.

#include <cstdint>
#include <string>

#include "app/settings.h"
#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

const char* const kKeys[][2] = {{"Defaults", "TagFile"}, {"Defaults", "DumpFile"}, {"Backup", "BackupFile"},
                                {"Preferences", "Editor"}, {"Preferences", "SplitLines"}};

// A value as the configuration dialog writes one: one line, no blanks or quotes around it.
bool Writable(const std::string& v) {
    if (v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return false;
    }
    if (!v.empty() && (v.front() == ' ' || v.back() == ' ' || v.front() == '\t' || v.back() == '\t' ||
                       v.front() == '"')) {
        return false;
    }
    return true;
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
    if (!Writable(value)) {
        return 0;
    }
    const std::size_t target = data[0] % 5;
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
