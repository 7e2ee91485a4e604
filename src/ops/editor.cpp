// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/editor.h"

#include <optional>

#include "core/file_queries.h"
#include "core/texts.h"

namespace quip {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The shell's word splitting of a command line, without its expansions.
std::optional<std::vector<std::string>> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted empty argument counts: ed '' gives two
    // words, the second one empty.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            // A backslash at the very end adds nothing, but the word it began or continued still
            // counts.
            if (++i < text.size()) {
                word += text[i];
            }
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            word.append(text.substr(i + 1, end - i - 1));
            // Left on the closing quote, which the loop's own step passes. The word stays open, so
            // a'b c'd is the one word "ab cd".
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == '"') {
                    break;
                }
                // A backslash with nothing after it is kept as a character; the next round then
                // meets the end of the text and reports the open quote.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                word += text[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::vector<std::string> EditorCommand(std::string_view setting) {
    const std::string whole(setting);
    // Tested before any splitting: an existing /opt/my ed/run would otherwise become the two words
    // /opt/my and ed/run.
    if (FileExists(whole)) {
        return {whole};
    }
    return SplitWords(setting).value_or(std::vector<std::string>{});
}

bool LaunchProgram(Launcher& launcher, std::string_view program, std::string_view parameters,
                   std::string_view folder) {
    std::vector<std::string> command = EditorCommand(program);
    // An open quote and a setting of blanks both end here, so start always gets at least a program
    // word.
    if (command.empty()) {
        return false;
    }
    // Added after the split, so blanks and quotes in it stay as they are; an empty text still
    // becomes an argument.
    command.emplace_back(parameters);
    return launcher.start(command, std::string(folder));
}

void EditTagFile(const FileContext& context, Feedback& feedback, Launcher& launcher) {
    if (!context.tagFileSelected()) {
        feedback.message(MessageKind::Error, kNoTagFileSelected);
        return;
    }
    // The file is handed over even when it does not exist: the editor may create it.
    if (!LaunchProgram(launcher, context.settings().editorName, context.currentTagFile(), "")) {
        feedback.message(MessageKind::Error, "Unable To Start The External Editor!");
    }
}

}  // namespace quip
