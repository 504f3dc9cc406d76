#include "devices/qt/file_dialog.h"

#include "devices/qt/file_names.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace pm::qt {
namespace {

// Room for the names and for the size and date of each file in whole: at
// Qt's own size of 624 x 412 the columns cut "300.0 MiB" to "300...MiB".
constexpr QSize PREFERRED_SIZE(900, 560);
const QString ALL_FILES = QStringLiteral("All Files (*)");

}  // namespace

FileDialog::FileDialog(const FileDialogRequest& request, QWidget* parent)
    : QFileDialog(parent), offered_(request.initialFile), maxPathBytes_(request.maxPathBytes)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(request.saveAs ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(request.saveAs ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo initial(displayPath(request.initialFile));
    if (initial.fileName().contains(QLatin1Char('*')) || initial.fileName().contains(QLatin1Char('?'))) {
        setDirectory(initial.path());
        // Both dialogs name the filter that takes every file alike.
        setNameFilter(initial.fileName() == QStringLiteral("*") ? ALL_FILES : initial.fileName());
    } else if (!request.initialFile.empty()) {
        setDirectory(initial.path());
        selectFile(initial.fileName());
    }
    fitToScreen();
    if (auto* files = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void FileDialog::fitToScreen()
{
    QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    const QSize room = shown ? shown->availableGeometry().size() * 9 / 10 : PREFERRED_SIZE;
    resize(PREFERRED_SIZE.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
}

// A path longer than the program's record holds is refused where it is
// chosen: the dialog says so and stays open, so the path is never cut.
void FileDialog::refuseLongPath(std::size_t bytes)
{
    // Shown without a loop of its own, so the program's loop goes on.
    auto* refusal = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    tr("This path is %1 bytes long; at most %2 fit.\n"
                                       "Please choose a shorter one.")
                                        .arg(bytes)
                                        .arg(maxPathBytes_),
                                    QMessageBox::Ok, this);
    refusal->setAttribute(Qt::WA_DeleteOnClose);
    // Without a window manager nobody else gives the dialog its keyboard
    // back.
    connect(refusal, &QDialog::finished, this, [this] { activateWindow(); });
    refusal->open();
}

void FileDialog::accept()
{
    const QStringList files = selectedFiles();
    chosen_ = files.isEmpty() ? std::string() : chosenPathBytes(files.front(), offered_);
    if (chosen_.size() > maxPathBytes_) {
        refuseLongPath(chosen_.size());
        return;
    }
    QFileDialog::accept();
}

}  // namespace pm::qt
