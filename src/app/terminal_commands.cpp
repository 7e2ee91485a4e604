/*
 * Matches the first parameter against a few option names and, on a match, runs that command to its
 * end against the two streams the caller passes in. Help and version text is printed straight
 * away, while a pick first settles which file to read and how its lines end, then draws one line
 * from it. A command that ran ends in either Fail or Finish, so its status is 1 with a message on
 * err, or 0 once out has been flushed.
 */
#include "app/terminal_commands.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "app/settings.h"
#include "ops/pick.h"
#include "platform/errors.h"
#include "platform/profile.h"
#include "quipmill_version.h"

namespace quip {
namespace {

constexpr char kHelp[] =
    "Usage: quipmill [FILE]\n"
    "       quipmill /S | /D\n"
    "       quipmill --pick [FILE]\n"
    "       quipmill --help | --version\n"
    "\n"
    "Keeps a tagline file: one saying per line.\n"
    "\n"
    "  FILE           start the windows with FILE as the current tagline file\n"
    "  /S             sort the default tagline file (TagFile), then end\n"
    "  /D             sort, then de-dupe the default tagline file, then end\n"
    "  --pick [FILE]  print one tagline of FILE (or of the default tagline file)\n"
    "                 picked at random, and end\n"
    "  --help         print this help and end\n"
    "  --version      print the version and end\n"
    "\n"
    "Exit status: 0 when all went well, 1 when an error was reported.\n"
    "See quipmill(1) for the settings and the files.\n"
    "Keys of the window: see quipmill(1), KEYS.\n";

// Returns the exit status as well as printing, so that a caller can report and leave in one
// statement.
int Fail(std::FILE* err, const std::string& message) {
    std::fprintf(err, "quipmill: %s\n", message.c_str());
    return 1;
}

// What was written reached its file (a full disk or a closed pipe fail here).
int Finish(std::FILE* out, std::FILE* err) {
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        return Fail(err, std::string("cannot write the output: ") + std::strerror(errno));
    }
    return 0;
}

// args still holds "--pick" itself at index 0, so a size of 2 means a file was named and a size of
// 1 means the default is wanted.
int Pick(const std::vector<std::string>& args, const std::string& settingsFile, std::FILE* out,
         std::FILE* err) {
    if (args.size() > 2) {
        return Fail(err, "--pick takes one tagline file at most");
    }
    std::string tagFile;
    // A signature line is one tagline also from a file with LF line ends: each
    // file is read by the convention it holds (a file with CRs by the
    // program's own rules), unless the settings ask for LF.
    LineEnds lineEnds = LineEnds::Auto;
    const ProfileFile ini(settingsFile);
    // Unreadable settings are no error at this point: with a file named on the command line the
    // pick goes on with Auto. Only the default file needs the settings, and that branch checks the
    // status again.
    if (ini.readStatus() == kOk &&
        LineEndsFromText(ReadTextSetting(ini, "Preferences", "LineEnds")) == LineEnds::Lf) {
        lineEnds = LineEnds::Lf;
    }
    if (args.size() == 2) {
        tagFile = args[1];
    } else {
        if (const int status = ini.readStatus(); status != kOk) {
            return Fail(err, "cannot read " + settingsFile + ": " + IoErrorText(status));
        }
        tagFile = ReadTextSetting(ini, "Defaults", "TagFile");
        if (tagFile.empty()) {
            return Fail(
                err, "no tagline file: name one (--pick FILE), or as TagFile in " + settingsFile);
        }
    }
    // Only an empty FILE argument gets here (--pick ""), since an empty TagFile setting has
    // already returned above.
    if (tagFile.empty()) {
        return Fail(err, "no tagline file: the name given is empty");
    }
    std::optional<std::string> line;
    try {
        line = PickTagline(tagFile, std::random_device{}(), lineEnds);
    } catch (const QuipError& failure) {
        return Fail(err, tagFile + ": " + failure.what());
    }
    if (!line) {
        return Fail(err, tagFile + ": holds no tagline");
    }
    // The line's bytes as stored, in the file's own code page.
    line->push_back('\n');
    // Written by length, so a NUL byte inside the tagline does not cut it short. A failed write
    // leaves the stream's error flag set, which Finish tests.
    std::fwrite(line->data(), 1, line->size(), out);
    return Finish(out, err);
}

}  // namespace

bool IsTerminalCommand(std::string_view firstParameter) {
    return firstParameter == "--help" || firstParameter == "--version" ||
           firstParameter == "--pick";
}

std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const std::string& settingsFile, std::FILE* out,
                                      std::FILE* err) {
    // Tested before anything is written, so on nullopt both streams are untouched and the caller
    // can treat the parameters in another way.
    if (args.empty() || !IsTerminalCommand(args.front())) {
        return std::nullopt;
    }
    if (args.front() == "--pick") {
        return Pick(args, settingsFile, out, err);
    }
    if (args.front() == "--version") {
        std::fprintf(out, "quipmill %s\n", kVersion);
    } else {
        std::fputs(kHelp, out);
        std::fprintf(out, "\nSettings file: %s\n", settingsFile.c_str());
    }
    return Finish(out, err);
}

}  // namespace quip
