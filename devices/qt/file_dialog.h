// The Open and Save As dialogs: Qt's own file dialog, given the path the
// program offers and giving back the bytes of the path chosen, never the
// bytes of its text (file_names.h).
#pragma once

#include "platform/device.h"

#include <QFileDialog>

#include <string>

namespace pm::qt {

class FileDialog : public QFileDialog {
public:
    FileDialog(const FileDialogRequest& request, QWidget* parent);

    // The path chosen, as bytes; valid once the dialog was accepted.
    const std::string& chosenPath() const { return chosen_; }

protected:
    void accept() override;

private:
    void fitToScreen();
    void refuseLongPath(std::size_t bytes);

    std::string offered_;
    std::size_t maxPathBytes_;
    std::string chosen_;
};

}  // namespace pm::qt
