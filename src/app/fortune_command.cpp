// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fortune_command.h"

#include <optional>

#include "core/errors.h"
#include "core/profile.h"
#include "core/settings_file.h"
#include "ops/fortune.h"

namespace quip {
namespace {

int Fail(std::FILE* err, const std::string& message) {
    std::fprintf(err, "quipmill: %s\n", message.c_str());
    return 1;
}

}  // namespace

// args[0] is the command word, args[1] the file to write and args[2], when given, the tagline
// file. Gives 0 on success and 1 on any failure, with one message on err.
int RunFortuneCommand(const std::vector<std::string>& args, const std::string& settingsFile,
                      std::FILE* err) {
    if (args.size() < 2 || args[1].empty()) {
        return Fail(err,
                    "--fortune needs the name of the fortune file to write (--fortune OUT "
                    "[FILE])");
    }
    if (args.size() > 3) {
        return Fail(err, "--fortune takes one tagline file at most");
    }
    const ProfileFile ini(settingsFile);
    CodePage page;
    // As --pick: each file by the line ends it holds, unless the settings ask for LF.
    LineEnds lineEnds = LineEnds::Auto;
    // Settings that cannot be read are no failure yet: page and lineEnds keep their defaults, and
    // a run that names its tagline file goes on without them.
    if (ini.readStatus() == kOk) {
        // A code page name that is not recognised leaves the default page in place.
        if (const std::optional<CodePage> named =
                CodePage::Named(ReadTextSetting(ini, "Preferences", "CodePage"))) {
            page = *named;
        }
        if (LineEndsFromText(ReadTextSetting(ini, "Preferences", "LineEnds")) == LineEnds::Lf) {
            lineEnds = LineEnds::Lf;
        }
    }
    std::string tagFile;
    if (args.size() == 3) {
        tagFile = args[2];
    } else {
        // Here the settings must be readable, since the tagline file's name can come from nowhere
        // else.
        if (const int status = ini.readStatus(); status != kOk) {
            return Fail(err, "cannot read " + settingsFile + ": " + IoErrorText(status));
        }
        tagFile = ReadTextSetting(ini, "Defaults", "TagFile");
        if (tagFile.empty()) {
            return Fail(err, "no tagline file: name one (--fortune OUT FILE), or as TagFile in " +
                                 settingsFile);
        }
    }
    // Only an empty third argument gets this far, as an empty TagFile setting has already returned
    // above.
    if (tagFile.empty()) {
        return Fail(err, "no tagline file: the name given is empty");
    }
    try {
        WriteFortuneFile(tagFile, args[1], page, lineEnds);
    } catch (const IoError& failure) {
        // Reading the tagline file: the failure names no file of its own.
        return Fail(err, tagFile + ": " + failure.what());
    } catch (const QuipError& failure) {
        // This text is passed on as it stands, without the tagline file's name in front.
        return Fail(err, failure.what());
    }
    return 0;
}

}  // namespace quip
