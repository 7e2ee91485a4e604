#include "ops/editor.h"

#include "core/texts.h"

namespace quip {

bool LaunchProgram(Launcher& launcher, std::string_view program, std::string_view parameters,
                   std::string_view folder) {
    if (program.empty()) {
        return false;
    }
    return launcher.start(std::string(program), std::string(parameters), std::string(folder));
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
