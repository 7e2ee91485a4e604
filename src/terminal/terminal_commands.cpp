// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_commands.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "core/errors.h"
#include "core/localecharset.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/scope_exit.h"
#include "core/settings_file.h"
#include "ops/pick.h"
#include "ops/pick_cycle.h"
#include "quipmill_version.h"
#include "start/program_location.h"
#include "terminal/fortune_command.h"
#include "terminal/terminal_settings.h"

namespace quip {
namespace {

// Printed by --help and by --pick --help. The options listed here are the ones ParsePick and
// RunTerminalCommand test for, and the exit statuses are those their returns give, so a change
// there needs one here.
constexpr char kHelp[] =
    "Usage: quipmill [FILE]\n"
    "       quipmill /S | /D\n"
    "       quipmill --pick [--cycle] [--raw] [--max-length N] [--match TEXT] [--] [FILE...]\n"
    "       quipmill --fortune OUT [FILE]\n"
    "       quipmill --help | --version\n"
    "\n"
    "Keeps a tagline file: one saying per line.\n"
    "\n"
    "  FILE             start the windows with FILE as the current tagline file\n"
    "  /S               sort the default tagline file (TagFile), then end\n"
    "  /D               sort, then de-dupe the default tagline file, then end\n"
    "  --pick [FILE...] print one tagline picked at random from the FILEs (or from\n"
    "                   the default tagline file), each tagline of them all as\n"
    "                   likely as another, in the locale's character set, and end\n"
    "    --cycle        no tagline twice until every one has come once\n"
    "    --raw          the tagline's bytes as the file holds them\n"
    "    --max-length N only taglines of at most N characters\n"
    "    --match TEXT   only taglines the search finds for TEXT\n"
    "    --             what follows is a FILE, even when it begins with -\n"
    "  --fortune OUT [FILE]\n"
    "                   write FILE (or the default tagline file) as the fortune\n"
    "                   file OUT with its index OUT.dat (UTF-8), and end\n"
    "  --help           print this help and end\n"
    "  --version        print the version and end\n"
    "\n"
    "Exit status: 0 when all went well, 1 when an error was reported, 2 for\n"
    "parameters that are not understood.\n"
    "See quipmill(1) for the settings and the files.\n"
    "Keys of the window: see quipmill(1), KEYS.\n";

// Status 2 sets parameters that are not understood apart from errors met while running, as the
// help text tells callers.
int Usage(std::FILE* err, const std::string& message) {
    std::fprintf(err, "quipmill: %s (see quipmill --help)\n", message.c_str());
    return 2;
}

// What was written reached its file (a full disk or a closed pipe fail here).
int Finish(std::FILE* out, std::FILE* err) {
    // The writes before this call do not check their own results. The flush brings out what is
    // still buffered, and the stream's error flag keeps an earlier failure that the flush alone
    // would not show.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        return FailLine(err, std::string("cannot write the output: ") + std::strerror(errno));
    }
    return 0;
}

// What ParsePick fills in and Pick works from. The two optional fields tell a filter that was not
// given from one given as 0 or as an empty text, which still counts as a filter.
struct PickRequest {
    bool cycle = false;
    bool raw = false;
    std::optional<std::size_t> maxLength;
    std::optional<std::string> match;  // in the locale's character set
    std::vector<std::string> files;
};

// The parameters after --pick; a usage error's text when they are not right.
std::optional<std::string> ParsePick(const std::vector<std::string>& args, PickRequest& request,
                                     bool& help) {
    // Turns false at "--" and stays so: from there on each word is a file, even "--raw".
    bool options = true;
    // Starts at 1, as args[0] is --pick itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word are shorter than two characters and so count as files; Pick
        // refuses the empty one later. Options and files may be mixed in any order.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            request.files.push_back(arg);
            continue;
        }
        // --name VALUE or --name=VALUE.
        const std::size_t equals = arg.find('=');
        // Without a "=" the position is npos, and the name is the whole word.
        const std::string name = arg.substr(0, equals);
        // To be called once, and only for an option that takes a value: in the form with a space
        // it moves i on, so that the loop does not read the value as a file or an option.
        // "--match=a=b" gives "a=b", as the first "=" is the one that splits.
        auto value = [&]() -> std::optional<std::string> {
            if (equals != std::string::npos) {
                return arg.substr(equals + 1);
            }
            if (i + 1 < args.size()) {
                return args[++i];
            }
            return std::nullopt;
        };
        // The options without a value are compared with the whole word, so "--raw=1" matches none
        // of them and ends as an unknown option.
        if (arg == "--") {
            options = false;
        } else if (arg == "--cycle") {
            request.cycle = true;
        } else if (arg == "--raw") {
            request.raw = true;
        } else if (arg == "--help") {
            // Parsing goes on after this, so a wrong option later in the line is still reported
            // instead of the help.
            help = true;
        } else if (name == "--max-length") {
            const auto text = value();
            std::size_t n = 0;
            // The digits must reach the end of the text: "60x" stops at the x and is refused, as
            // are a sign, a blank and an empty value.
            if (!text || text->empty() ||
                std::from_chars(text->data(), text->data() + text->size(), n).ptr !=
                    text->data() + text->size()) {
                return "--max-length needs a number of characters";
            }
            request.maxLength = n;
        } else if (name == "--match") {
            const auto text = value();
            if (!text) {
                return "--match needs a text";
            }
            request.match = *text;
        } else {
            return "unknown option " + arg + " for --pick";
        }
    }
    // No text means no error; the request is then complete.
    return std::nullopt;
}

// Writes the line's text in the output's character set, a piece at a time so
// that a long line is never held twice over.
void WriteConverted(std::string_view line, const CodePage& codePage, const Charset& charset,
                    std::FILE* out) {
    constexpr std::size_t kPiece = 64 * 1024;
    while (!line.empty()) {
        std::size_t piece = std::min(line.size(), kPiece);
        if (codePage.isUtf8()) {
            // Never through a character: back to the start of the one cut.
            std::size_t back = piece;
            // Looks at the first byte after the cut: a continuation byte (10xxxxxx) there means
            // that the cut falls inside a character. If a three-byte character starts at 65535,
            // the piece shrinks from 65536 to 65535 bytes and the character opens the next piece.
            // A character has at most four bytes, so the search goes back no further than that; in
            // a longer run of continuation bytes, which is no valid UTF-8, the cut stays where it
            // was.
            while (back < line.size() && back > piece - 4 && back > 0 &&
                   (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80) {
                --back;
            }
            if (back > 0 && (static_cast<unsigned char>(line[back]) & 0xC0) != 0x80) {
                piece = back;
            }
        }
        const std::string bytes = charset.encode(codePage.decode(line.substr(0, piece)));
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        line.remove_prefix(piece);
    }
}

std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed;
        // 0xE9 gives "e9".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Runs --pick in two passes over the files: the first chooses a tagline and remembers where it is,
// the second reads that tagline again and writes it. The parameters, the settings and the file
// names are all checked before the first pass, so a mistake there costs no reading and leaves the
// output empty.
int Pick(const std::vector<std::string>& args, const TerminalPlaces& places, std::FILE* out,
         std::FILE* err) {
    PickRequest request;
    bool help = false;
    if (const auto usage = ParsePick(args, request, help)) {
        return Usage(err, *usage);
    }
    if (help) {
        std::fputs(kHelp, out);
        return Finish(out, err);
    }
    const std::string& settingsFile = places.settingsFile;
    const ProfileFile ini(settingsFile);
    PickRules rules;
    // A signature line is one tagline also from a file with LF line ends.
    const TerminalSettings settings = ReadTerminalSettings(ini);
    rules.lineEnds = settings.lineEnds;
    rules.codePage = settings.codePage;
    const std::string& codePageName = settings.codePageName;
    if (!settings.unknownCodePage.empty()) {
        // As the windows do: Windows-1252 in its place.
        std::fprintf(err,
                     "quipmill: warning: CodePage=%s in %s is no code page; Windows-1252 "
                     "is used\n",
                     ShownSettingValue(settings.unknownCodePage).c_str(), settingsFile.c_str());
    }
    // Only without a FILE is the default tagline file asked for, so a missing default does not
    // stop a pick from named files.
    if (request.files.empty()) {
        std::string failure;
        const std::string tagFile = DefaultTagFile(ini, settingsFile, "--pick FILE", failure);
        if (!failure.empty()) {
            return FailLine(err, failure);
        }
        request.files.push_back(tagFile);
    }
    // Checks the default file's name too, as it has joined the list by now.
    for (const std::string& file : request.files) {
        if (file.empty()) {
            return FailLine(err, "no tagline file: the name given is empty");
        }
    }
    std::optional<Charset> charset = Charset::Named(places.charset);
    // A locale character set that is not known falls back to US-ASCII, so that the match text can
    // be decoded and the line encoded below.
    if (!charset) {
        charset = Charset::Named("US-ASCII");
    }
    rules.maxLength = request.maxLength;
    if (request.match) {
        // Typed in the locale's character set; a text the code page cannot
        // hold is found in no line, as in the search window.
        rules.match =
            rules.codePage.encodeExactly(charset->decode(*request.match)).value_or(std::string());
    }
    // For the message about an empty result only: one file is called by its name, several are "the
    // files", and the verb further down follows suit.
    const std::string names =
        request.files.size() == 1 ? request.files.front() : std::string("the files");
    // Two draws make up the 64 bits, one for the upper half and one for the lower.
    const std::uint64_t seed =
        (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    try {
        // Shared by the plain pick and by the fallback of --cycle. The counts and the index are
        // filled in by the call but not needed here.
        auto pickAtRandom = [&] {
            std::vector<std::uint64_t> counts;
            std::uint64_t index = 0;
            return PickAndCount(request.files, rules, seed, counts, index);
        };
        std::optional<PickedTagline> picked;
        if (request.cycle) {
            // Tested only for --cycle: a plain pick keeps no state and works without a home
            // folder.
            if (places.stateFolder.empty()) {
                return FailLine(err, "no folder for the cycle's state: HOME is not set");
            }
            // Spells out the rules that decide which taglines take part. The code page name and
            // the match text are written in hex, so blanks or words such as "length" inside them
            // cannot blur the fields, and "-" stands for a filter not given. With code page UTF-8,
            // at most 60 characters and the match "ab", the text ends in "page 5554462d38 length
            // 60 match 6162".
            const std::string ruleText =
                "ends " + std::to_string(static_cast<int>(rules.lineEnds)) + " page " +
                HexOf(codePageName) + " length " +
                (rules.maxLength ? std::to_string(*rules.maxLength) : "-") + " match " +
                (rules.match ? HexOf(*rules.match) : "-");
            // Catches only the refusal of the state; errors in the tagline files pass on to the
            // handlers of the outer try.
            try {
                picked = PickInCycle(request.files, rules, ruleText, places.stateFolder, seed);
            } catch (const CycleStateRefused& refused) {
                // A signature all the same: this pick is a cycle of its own.
                std::fprintf(err, "quipmill: warning: %s; picked as without --cycle\n",
                             refused.what());
                picked = pickAtRandom();
            }
        } else {
            picked = pickAtRandom();
        }
        // No pick is an error with its own line, not empty output, and the text tells whether
        // filters were in force.
        if (!picked) {
            const bool filtered = rules.maxLength || rules.match;
            return FailLine(err,
                            names + (request.files.size() == 1 ? ": holds" : " hold") +
                                (filtered ? " no tagline that passes the filters" : " no tagline"));
        }
        // Written while it is read: a long line is never held twice.
        const bool written = WithTagline(request.files, rules, *picked, [&](std::string_view line) {
            if (request.raw) {
                // The line's bytes as stored, in the file's own code page.
                std::fwrite(line.data(), 1, line.size(), out);
            } else {
                WriteConverted(line, rules.codePage, *charset, out);
            }
        });
        // The tagline chosen in the first pass was not found again in the second, so the file is
        // named as changing.
        if (!written) {
            return FailLine(err, request.files[picked->file] + ": changes while it is read");
        }
    } catch (const PickFileError& failure) {
        // This failure carries the path of its file, which matters when several were given.
        return FailLine(err, failure.path() + ": " + failure.what());
    } catch (const QuipError& failure) {
        return FailLine(err, failure.what());
    } catch (const std::bad_alloc&) {
        return FailLine(err, "Not enough memory");
    }
    // Ends the line after raw bytes as well as after converted text. Failures of the writes so far
    // come to light in Finish.
    std::fputc('\n', out);
    return Finish(out, err);
}

// Picks the folder for the state of --cycle. A portable copy uses the settings file's own folder:
// "/a/b.ini" gives "/a/", and a name without a slash gives ".". An installed copy uses quipmill
// under XDG_STATE_HOME when that is an absolute path, else under .local/state in the home folder.
// The result is empty when there is no home either, which Pick reports if a cycle is asked for.
std::string StateFolderFor(const std::string& settingsFile) {
    const UserFolders user = UserFoldersFromEnvironment();
    if (!LocateProgram(ExecutableFolder(), user).installed) {
        const std::size_t slash = settingsFile.rfind('/');
        return slash == std::string::npos ? std::string(".") : settingsFile.substr(0, slash + 1);
    }
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return JoinPath(state, "quipmill");
    }
    return user.home.empty() ? std::string() : JoinPath(user.home, ".local/state/quipmill");
}

}  // namespace

// Exact comparison, letter case included, unlike the /S and /D switches.
bool IsTerminalCommand(std::string_view firstParameter) {
    return firstParameter == "--help" || firstParameter == "--version" ||
           firstParameter == "--pick" || firstParameter == "--fortune";
}

std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const std::string& settingsFile, std::FILE* out,
                                      std::FILE* err) {
    // Tested before the folders and the locale are looked up, so a start that is no terminal
    // command skips that work. No value, as distinct from status 0, tells the caller that nothing
    // was run.
    if (args.empty() || !IsTerminalCommand(args.front())) {
        return std::nullopt;
    }
    return RunTerminalCommand(args, {settingsFile, StateFolderFor(settingsFile), LocaleCharset()},
                              out, err);
}

std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const TerminalPlaces& places, std::FILE* out,
                                      std::FILE* err) {
    // Tested again because this overload can be called directly; the code below relies on a first
    // parameter being there and being one of the four.
    if (args.empty() || !IsTerminalCommand(args.front())) {
        return std::nullopt;
    }
    // A write past a file size limit (ulimit -f) fails with EFBIG and is
    // reported, instead of ending the program with SIGXFSZ.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &before);
    // Puts the former handling back on every way out, also after RunFortuneCommand, which sets the
    // signal to be ignored itself and leaves it so. It must be declared after the variable it
    // reads.
    ScopeExit restore([&before] { ::sigaction(SIGXFSZ, &before, nullptr); });
    if (args.front() == "--fortune") {
        return RunFortuneCommand(args, places.settingsFile, err);
    }
    if (args.front() == "--pick") {
        return Pick(args, places, out, err);
    }
    if (args.front() == "--version") {
        std::fprintf(out,
                     "quipmill %s\n"
                     "License GPLv3+: GNU GPL version 3 or later "
                     "<https://gnu.org/licenses/gpl.html>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n",
                     kVersion);
    } else {
        // Only --help is left here, since the test at the top lets no other word through; a name
        // added to IsTerminalCommand needs its own branch above, or it prints the help.
        std::fputs(kHelp, out);
        std::fprintf(out, "\nSettings file: %s\n", places.settingsFile.c_str());
    }
    return Finish(out, err);
}

}  // namespace quip
