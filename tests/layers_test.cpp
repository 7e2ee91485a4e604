// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of src/ include one another only along the arrows of the
// table below, the screen-free ones include nothing of Qt, each folder adds
// its files to its own library, and no two source files include each other
// round a cycle. Run over the real tree, and over small planted trees to show
// that each rule bites.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Each folder of src/, the library its CMakeLists adds its files to, whether
// it may include Qt, the folders it may include besides itself, and the one
// header through which it reaches a folder where it may include only that.
// main.cpp, alone at the top, is the executable's.
struct Layer {
    std::string folder;
    std::string library;
    bool qt;
    std::set<std::string> uses;
    std::map<std::string, std::string> through = {};
};

const std::vector<Layer>& Layers() {
    static const std::vector<Layer> layers = {
        {"core", "quipmill_core", false, {}},
        {"ops", "quipmill_core", false, {"core"}},
        {"start", "quipmill_core", false, {"core"}},
        {"terminal", "quipmill_core", false, {"core", "ops", "start"}},
        {"windows", "quipmill_ui", true, {"core", "ops", "start"}},
        {"main.cpp",
         "quipmill",
         false,
         {"core", "start", "terminal", "windows"},
         {{"windows", "windows/program_windows.h"}}},
    };
    return layers;
}

const Layer* LayerOf(const std::string& folder) {
    for (const Layer& layer : Layers()) {
        if (layer.folder == folder) {
            return &layer;
        }
    }
    return nullptr;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The blanks at the start of text, taken off.
std::string_view WithoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The quoted and angled includes of a source file, each with its line number.
std::vector<std::pair<int, std::string>> IncludesOf(const fs::path& path) {
    std::vector<std::pair<int, std::string>> found;
    std::ifstream in(path);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string_view rest = WithoutBlanks(line);
        if (!rest.starts_with('#')) {
            continue;
        }
        rest = WithoutBlanks(rest.substr(1));
        if (!rest.starts_with("include")) {
            continue;
        }
        rest = WithoutBlanks(rest.substr(7));
        if (rest.empty() || (rest.front() != '<' && rest.front() != '"')) {
            continue;
        }
        const std::size_t close = rest.find(rest.front() == '<' ? '>' : '"', 1);
        if (close != std::string_view::npos && close > 1) {
            found.emplace_back(number, std::string(rest.substr(1, close - 1)));
        }
    }
    return found;
}

bool IsSource(const fs::path& path) {
    return path.extension() == ".h" || path.extension() == ".cpp";
}

// A source file's unit: its path under src/ without the extension, so a
// header and its .cpp are one node of the include graph.
std::string UnitOf(const std::string& relative) {
    return relative.substr(0, relative.rfind('.'));
}

// Finds a cycle through the units' includes, depth first; gives the units
// along it, the first again at the end, or nothing.
std::vector<std::string> FindCycle(const std::map<std::string, std::set<std::string>>& graph) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto&& self, const std::string& unit) -> bool {
        state[unit] = 1;
        path.push_back(unit);
        const auto edges = graph.find(unit);
        if (edges != graph.end()) {
            for (const std::string& next : edges->second) {
                if (state[next] == 1) {
                    cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && self(self, next)) {
                    return true;
                }
            }
        }
        path.pop_back();
        state[unit] = 2;
        return false;
    };
    for (const auto& [unit, edges] : graph) {
        if (state[unit] == 0 && visit(visit, unit)) {
            return cycle;
        }
    }
    return {};
}

// Every breach of the rules in the tree under src, one line each.
std::vector<std::string> LayerFaults(const fs::path& src) {
    std::vector<std::string> faults;
    std::set<std::string> units;
    std::map<std::string, std::set<std::string>> graph;
    std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || !IsSource(entry.path())) {
            continue;
        }
        const std::string relative = entry.path().lexically_relative(src).generic_string();
        units.insert(UnitOf(relative));
        files.emplace_back(relative, IncludesOf(entry.path()));
    }
    std::sort(files.begin(), files.end());
    for (const auto& [relative, includes] : files) {
        const auto slash = relative.find('/');
        const std::string folder =
            slash == std::string::npos ? relative : relative.substr(0, slash);
        const Layer* layer = LayerOf(folder);
        if (layer == nullptr) {
            faults.push_back(relative + ": in no layer (give its folder a row of arrows)");
            continue;
        }
        for (const auto& [number, include] : includes) {
            const std::string where = relative + ":" + std::to_string(number);
            const bool qt = include.starts_with('Q') || include.starts_with("ui_");
            if (qt && !layer->qt) {
                faults.push_back(where + ": includes <" + include + ">, and " + folder +
                                 " is screen-free");
            }
            const auto includeSlash = include.find('/');
            if (includeSlash == std::string::npos || !units.contains(UnitOf(include))) {
                continue;  // a system, library or generated header
            }
            const std::string to = include.substr(0, includeSlash);
            if (to != folder && !layer->uses.contains(to)) {
                faults.push_back(where + ": includes " + include + ", and " + folder +
                                 " may not include " + to);
            } else if (const auto only = layer->through.find(to);
                       only != layer->through.end() && include != only->second) {
                faults.push_back(where + ": includes " + include + ", and " + folder + " reaches " +
                                 to + " only through " + only->second);
            }
            if (UnitOf(include) != UnitOf(relative)) {
                graph[UnitOf(relative)].insert(UnitOf(include));
            }
        }
    }
    if (const std::vector<std::string> cycle = FindCycle(graph); !cycle.empty()) {
        std::string text = "files include one another round a cycle:";
        for (const std::string& unit : cycle) {
            text += " " + unit;
        }
        faults.push_back(text);
    }
    // Each folder's CMakeLists adds its files to its own library only.
    for (const Layer& layer : Layers()) {
        const fs::path lists = src / layer.folder / "CMakeLists.txt";
        if (!fs::exists(lists)) {
            continue;
        }
        const std::string text = Slurp(lists);
        constexpr std::string_view kAdds = "target_sources(";
        for (std::size_t at = text.find(kAdds); at != std::string::npos;
             at = text.find(kAdds, at + 1)) {
            const std::string_view rest =
                WithoutBlanks(std::string_view(text).substr(at + kAdds.size()));
            const std::string library(rest.substr(0, rest.find_first_of(" \t\r\n)")));
            if (library != layer.library) {
                faults.push_back(layer.folder + "/CMakeLists.txt adds files to " + library +
                                 ", not " + layer.library);
            }
        }
    }
    return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

TEST(Layers, TheProgramKeepsToItsArrows) {
    const std::vector<std::string> faults = LayerFaults(QUIPMILL_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// A small tree that keeps the rules, then one breach planted at a time: each
// is found, and named.
TEST(Layers, EveryPlantedBreachIsFound) {
    struct Plant {
        const char* name;
        const char* file;
        const char* text;
        const char* expected;  // a part of the one fault it makes
    };
    const Plant plants[] = {
        {"an arrow the table lacks", "ops/sort.cpp", "#include \"windows/main_window.h\"\n",
         "ops/sort.cpp:3: includes windows/main_window.h, and ops may not include windows"},
        {"an arrow upwards", "core/other.cpp", "#include \"ops/sort.h\"\n",
         "core may not include ops"},
        {"Qt in a screen-free folder", "terminal/pick.cpp", "#include <QString>\n",
         "terminal/pick.cpp:3: includes <QString>, and terminal is screen-free"},
        {"a form in a screen-free folder", "start/place.cpp", "#include \"ui_main_window.h\"\n",
         "is screen-free"},
        {"a cycle inside a folder", "ops/merge.cpp", "#include \"ops/sort.h\"\n", "cycle: ops/"},
        {"a folder without arrows", "extra/thing.cpp", "", "extra/thing.cpp: in no layer"},
        {"main() past its one window header", "main.cpp", "#include \"windows/search.h\"\n",
         "main.cpp reaches windows only through windows/program_windows.h"},
        {"files added to another library", "ops/CMakeLists.txt",
         "target_sources(quipmill_ui PRIVATE sort.cpp)\n", "adds files to quipmill_ui"},
    };
    const std::map<std::string, std::string> tree = {
        {"core/files.h", ""},
        {"core/files.cpp", "#include \"core/files.h\"\n#include <string>\n"},
        {"ops/sort.h", "#include \"core/files.h\"\n"},
        {"ops/sort.cpp", "#include \"ops/sort.h\"\n#include \"ops/merge.h\"\n"},
        {"ops/merge.h", ""},
        {"ops/merge.cpp", "#include \"ops/merge.h\"\n"},
        {"ops/CMakeLists.txt", "target_sources(quipmill_core PRIVATE sort.cpp)\n"},
        {"start/place.cpp", "#include \"core/files.h\"\n"},
        {"terminal/pick.cpp", "#include \"ops/sort.h\"\n#include \"start/place.h\"\n"},
        {"windows/main_window.h", "#include <QWidget>\n#include \"ui_main_window.h\"\n"},
        {"windows/main_window.cpp", "#include \"windows/main_window.h\"\n"},
        {"windows/program_windows.cpp", "#include \"windows/main_window.h\"\n"},
        {"windows/search.cpp", ""},
        {"main.cpp", "#include \"windows/program_windows.h\"\n#include \"terminal/pick.h\"\n"},
    };
    auto lay = [](const fs::path& root, const std::string& name, const std::string& text,
                  bool append) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, append ? std::ios::app : std::ios::trunc) << text;
    };
    {
        TempDir dir;
        for (const auto& [name, text] : tree) {
            lay(dir.path(), name, text, false);
        }
        EXPECT_TRUE(LayerFaults(dir.path()).empty()) << Joined(LayerFaults(dir.path()));
    }
    for (const Plant& plant : plants) {
        TempDir dir;
        for (const auto& [name, text] : tree) {
            lay(dir.path(), name, text, false);
        }
        lay(dir.path(), plant.file, plant.text, true);
        const std::vector<std::string> faults = LayerFaults(dir.path());
        ASSERT_EQ(faults.size(), 1u) << plant.name << Joined(faults);
        EXPECT_NE(faults.front().find(plant.expected), std::string::npos)
            << plant.name << ": " << faults.front();
    }
}

}  // namespace
